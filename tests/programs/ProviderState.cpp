//===- tests/programs/ProviderState.cpp - A provider's state in an inline function ---===//
//
// Linked into a provider built without editor_library()'s flags: exported, the static local is
// a unique symbol (STB_GNU_UNIQUE) with g++, which keeps the provider loaded for ever; the build
// marks the clang one never to be unloaded, as clang makes no unique symbols.
//
//===----------------------------------------------------------------------------===//

inline int &LoadCount() {
  static int s_nLoads = 0;
  return s_nLoads;
}

[[maybe_unused]] static const int g_nLoads = ++LoadCount();
