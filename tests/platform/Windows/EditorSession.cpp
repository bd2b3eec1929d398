//===- tests/platform/Windows/EditorSession.cpp - The session through LoadLibraryEx ---===//
#include "tests/platform/EditorSession.h"

#include "tests/windows/support/ModuleDll.h"

namespace NPlatformTest {

using NWindowsTest::CEditorModuleDll;
using NWindowsTest::CModuleDll;

struct CEditorSession::SLibraries {
  static constexpr const char *PROVIDER = "ExampleTypes.dll";
  CModuleDll provider{PROVIDER};
  CEditorModuleDll module;
};

CEditorSession::CEditorSession() : m_pLibraries(std::make_unique<SLibraries>()) {}

CEditorSession::~CEditorSession() = default;

const IEditorModuleRegistrator &CEditorSession::Registrator() const {
  return *m_pLibraries->module.GetEditorModuleRegistrator();
}

void CEditorSession::Record(const nstl::basic_string<char> &key,
                            const nstl::basic_string<char> &typeName, ObjectFactory factory) const {
  m_pLibraries->module.Register()(key, typeName, factory);
}

bool CEditorSession::Unload() {
  // Members go in reverse order: the module's handle first, then the provider's, which holds
  // the module too.
  m_pLibraries.reset();
  return !CModuleDll::IsLoaded(CEditorModuleDll::FILE_NAME) &&
         !CModuleDll::IsLoaded(SLibraries::PROVIDER);
}

} // namespace NPlatformTest
