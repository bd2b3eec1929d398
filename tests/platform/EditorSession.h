//===- tests/platform/EditorSession.h - The module library and a provider, loaded -*- C++ -*-===//
#pragma once

#include "registrator/IEditorModuleRegistrator.h"

#include <memory>

namespace NPlatformTest {

/// One editor session: the example provider and the module library, loaded as the editor loads
/// them (by full path, the provider first, its dependencies found beside it), with the entries
/// bound by the names the editor binds on this platform. The provider records its types while
/// it loads.
class CEditorSession {
public:
  /// Loads both; throws std::runtime_error naming what could not be loaded or bound.
  CEditorSession();
  /// Unloads what is still loaded.
  ~CEditorSession();
  CEditorSession(const CEditorSession &) = delete;
  CEditorSession &operator=(const CEditorSession &) = delete;

  /// The module library's registrator.
  const IEditorModuleRegistrator &Registrator() const;
  /// Calls the module library's RegisterMapEditorTypeDelayed.
  void Record(const nstl::basic_string<char> &key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory) const;

  /// Drops the session's handles on both libraries, the module library's first; true if then
  /// neither is left in the process.
  bool Unload();

private:
  struct SLibraries;
  std::unique_ptr<SLibraries> m_pLibraries;
};

} // namespace NPlatformTest
