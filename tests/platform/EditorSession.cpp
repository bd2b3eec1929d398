//===- tests/platform/EditorSession.cpp - The session through tools/loader ---===//
#include "tests/platform/EditorSession.h"

#include "tests/platform/Paths.h"
#include "tools/loader/ModuleLibrary.h"

namespace NPlatformTest {

using NModuleLoader::CModuleLibrary;

namespace {
struct SCloseHandle {
  void operator()(void *pHandle) const { NModuleLoader::CloseSharedLibrary(pHandle); }
};
} // namespace

// Members go in reverse order: the module's handle first, then the provider's, which holds the
// module too.
struct CEditorSession::SLibraries {
  // Members initialise in declaration order, so the provider is open before the module library. If
  // opening the module library throws, this handle's destructor still closes the provider.
  std::unique_ptr<void, SCloseHandle> pProvider{
      NModuleLoader::OpenSharedLibrary(ExampleTypesPath())};
  std::unique_ptr<CModuleLibrary> pModule = CModuleLibrary::Open(ModuleLibraryPath());
};

CEditorSession::CEditorSession() : m_pLibraries(std::make_unique<SLibraries>()) {}

// Defaulted here, where SLibraries is complete, because unique_ptr needs the full type to delete
// it.
CEditorSession::~CEditorSession() = default;

const IEditorModuleRegistrator &CEditorSession::Registrator() const {
  return *m_pLibraries->pModule->GetEditorModuleRegistrator();
}

void CEditorSession::Record(const nstl::basic_string<char> &key,
                            const nstl::basic_string<char> &typeName, ObjectFactory factory) const {
  m_pLibraries->pModule->RegisterMapEditorTypeDelayed(key, typeName, factory);
}

bool CEditorSession::Unload() {
  // Leaves the pointer null, so Registrator and Record must not be called afterwards. A second
  // Unload, or the destructor, then has nothing left to close.
  m_pLibraries.reset();
  return !CModuleLibrary::IsMapped(ModuleLibraryPath()) &&
         !CModuleLibrary::IsMapped(ExampleTypesPath());
}

} // namespace NPlatformTest
