//===- bench/SessionProvider.cpp - A provider that records its types while it loads ---===//
//
// What an editor's provider does at load: for each type, its key and name as host strings, handed
// to RegisterMapEditorTypeDelayed. Linked against the module library, the Abseil store's library,
// or (with NullRecording.cpp) the empty library, whose provider makes the same strings and keeps
// nothing.
//
//===----------------------------------------------------------------------------===//
#include "bench/SessionShape.h"
#include "registrator/IEditorModuleRegistrator.h"

namespace {

CObjectBase *MakeNothing() {
  return nullptr;
}

struct SRecordTypes {
  SRecordTypes() {
    for (std::size_t n = 0; n < NSession::TYPES; ++n)
      RegisterMapEditorTypeDelayed(NSession::Key(NSession::KeyOf(n)), NSession::TypeName(n),
                                   &MakeNothing);
  }
} g_recordTypes;

} // namespace
