//===- bench/NullRecording.cpp - A recording entry that keeps nothing -------------===//
//
// The floor provider's own RegisterMapEditorTypeDelayed, bound inside it: the provider's start-up
// makes its strings and calls it, and no store takes them.
//
//===----------------------------------------------------------------------------===//
#include "registrator/IEditorModuleRegistrator.h"

void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                  const nstl::basic_string<char> &typeName,
                                  CObjectBase *(*factory)()) {
  // The strings reach a call that the optimiser cannot see through, as they reach a store's.
  asm volatile("" : : "r"(&key), "r"(&typeName), "r"(factory) : "memory");
}
