//===- tests/ExportsTest.cpp - What the module library shows the loader ----------===//
#include "tests/support/ElfDynamic.h"
#include "tests/support/MemoryCounters.h"
#include "tools/loader/EntryNames.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace NTestSupport {
namespace {

class ExportsTest : public testing::Test {
protected:
  static void SetUpTestSuite() { s_info = ReadDynamicInfo(EDITOR_MODULE_LIBRARY_PATH); }
  static SDynamicInfo s_info;
};
SDynamicInfo ExportsTest::s_info;

std::set<std::string> RequiredEntries() {
  std::set<std::string> names = {NModuleLoader::GET_EDITOR_MODULE0.szMangled,
                                 NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR.szMangled,
                                 NModuleLoader::REGISTER_MAP_EDITOR_TYPE_DELAYED.szMangled};
  for (const auto &hook : NModuleLoader::HOOKS)
    names.insert(hook.szMangled);
  return names;
}

// The type information of the exported classes may be shown too: a host may need it.
bool IsExportedTypeInformation(const std::string &name) {
  for (const char *szClass :
       {"16CEditorModuleRTS", "13IEditorModule", "24IEditorModuleRegistrator"})
    for (const char *szKind : {"_ZTI", "_ZTS", "_ZTV"})
      if (name == std::string(szKind) + szClass)
        return true;
  return false;
}

// What an instrumented build adds for its own runtime: ODR indicators, and the type
// information of function types that the function-call check compares.
bool IsSanitizerSymbol(const std::string &name) {
  return IsSanitizedBuild() &&
         (name.starts_with("__odr_asan") || name.starts_with("_ZTIF") || name.starts_with("_ZTSF"));
}

TEST_F(ExportsTest, EveryEntryIsExportedAsAFunctionByItsMangledName) {
  for (const std::string &name : RequiredEntries()) {
    const auto it = std::find_if(s_info.symbols.begin(), s_info.symbols.end(),
                                 [&](const SDynamicSymbol &symbol) { return symbol.name == name; });
    ASSERT_NE(it, s_info.symbols.end()) << name << " is not in the dynamic symbol table";
    EXPECT_TRUE(it->bDefined) << name;
    EXPECT_EQ(it->nType, STT_FUNC) << name;
    EXPECT_EQ(it->nBinding, STB_GLOBAL) << name;
  }
}

TEST_F(ExportsTest, NothingElseIsExported) {
  const std::set<std::string> required = RequiredEntries();
  for (const std::string &name : DefinedNames(s_info))
    EXPECT_TRUE(required.contains(name) || IsExportedTypeInformation(name) ||
                IsSanitizerSymbol(name))
        << name << " is exported but is no entry: internals and inline code must stay hidden";
}

TEST_F(ExportsTest, NoSymbolIsUniqueSoTheLibraryCanBeUnmapped) {
  for (const SDynamicSymbol &symbol : s_info.symbols)
    EXPECT_NE(symbol.nBinding, STB_GNU_UNIQUE)
        << symbol.name << " is STB_GNU_UNIQUE: glibc would never unmap the library";
}

TEST_F(ExportsTest, TheLibraryFindsItsDependenciesBesideItself) {
  EXPECT_EQ(s_info.runpath, "$ORIGIN");
}

} // namespace
} // namespace NTestSupport
