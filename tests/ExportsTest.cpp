//===- tests/ExportsTest.cpp - What the module library shows the loader ----------===//
#include "tests/support/MemoryCounters.h"
#include "tools/loader/EntryNames.h"
#include "tools/probe/Unix/ElfImage.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace NTestSupport {
namespace {

// The library file is read once for the suite, and the tests then only read the two static
// members, so their order does not matter.
class ExportsTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The image is local and gone when this function returns; the tests work on the symbols and
    // the run path assigned from it.
    const NProbe::CElfImage library = NProbe::CElfImage::OfFile(EDITOR_MODULE_LIBRARY_PATH);
    s_symbols = library.Symbols();
    s_runpath = library.Runpath();
  }
  static std::vector<NProbe::SElfSymbol> s_symbols;
  static std::string s_runpath;
};
std::vector<NProbe::SElfSymbol> ExportsTest::s_symbols;
std::string ExportsTest::s_runpath;

// The required functions of the loader's table, the hooks among them: the names it gives them
// must be the compiler's, which the library exports.
std::set<std::string> RequiredEntries() {
  std::set<std::string> names;
  // Data entries and optional ones are left out, since the tests expect a global function for each
  // name in this set.
  for (const NModuleLoader::SEntryName *pEntry : NModuleLoader::ALL_ENTRIES)
    if (pEntry->bRequired && !pEntry->bData)
      names.insert(pEntry->szMangled);
  return names;
}

// The type information of the exported classes may be shown too: a host may need it.
bool IsExportedTypeInformation(const std::string &name) {
  // The digits are the Itanium length prefix of the class name, 16 for CEditorModuleRTS. With the
  // prefixes for type information, its name string and the virtual table, three classes give nine
  // accepted names, such as _ZTI16CEditorModuleRTS.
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
  // In a plain build these names are not excused, so NothingElseIsExported reports them.
  return IsSanitizedBuild() &&
         (name.starts_with("__odr_asan") || name.starts_with("_ZTIF") || name.starts_with("_ZTSF"));
}

TEST_F(ExportsTest, EveryEntryIsExportedAsAFunctionByItsMangledName) {
  for (const std::string &name : RequiredEntries()) {
    // The search takes a symbol by name even if it is an undefined reference; the bDefined check
    // below tells the two apart.
    const auto it =
        std::find_if(s_symbols.begin(), s_symbols.end(),
                     [&](const NProbe::SElfSymbol &symbol) { return symbol.name == name; });
    // This must be an ASSERT: the lines below dereference the iterator.
    ASSERT_NE(it, s_symbols.end()) << name << " is not in the dynamic symbol table";
    EXPECT_TRUE(it->bDefined) << name;
    EXPECT_EQ(it->nType, STT_FUNC) << name;
    EXPECT_EQ(it->nBinding, STB_GLOBAL) << name;
  }
}

// Undefined references of the same name are passed over. The result points into `symbols`, so it
// holds while that vector is unchanged; it is null if there is no definition.
const NProbe::SElfSymbol *FindDefined(const std::vector<NProbe::SElfSymbol> &symbols,
                                      const char *szName) {
  for (const NProbe::SElfSymbol &symbol : symbols)
    if (symbol.bDefined && symbol.name == szName)
      return &symbol;
  return nullptr;
}

TEST_F(ExportsTest, TheAxisCheckFlagIsExportedAsAWeakObjectWithItsFunction) {
  const NProbe::SElfSymbol *pFlag =
      FindDefined(s_symbols, NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled);
  ASSERT_NE(pFlag, nullptr) << "the library does not export the axis check's bIgnore flag";
  EXPECT_EQ(pFlag->nType, STT_OBJECT);
  EXPECT_EQ(pFlag->nBinding, STB_WEAK) << "a unique or global flag would change how it binds";
  EXPECT_EQ(pFlag->nVisibility, STV_DEFAULT);

  const NProbe::SElfSymbol *pFunction =
      FindDefined(s_symbols, NModuleLoader::FROM_ANGLE_AXIS.szMangled);
  ASSERT_NE(pFunction, nullptr) << "the library does not emit CQuat::FromAngleAxis";
  EXPECT_EQ(pFunction->nType, STT_FUNC);
}

TEST_F(ExportsTest, NothingElseIsExported) {
  // An entry that the table marks as data or optional is not in this set. If the library is to
  // export another of that kind, its name must be added here like the two below.
  std::set<std::string> allowed = RequiredEntries();
  allowed.insert(NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled);
  allowed.insert(NModuleLoader::FROM_ANGLE_AXIS.szMangled);
  for (const NProbe::SElfSymbol &symbol : s_symbols) {
    // Undefined symbols are what the library imports, so they are not judged.
    if (symbol.bDefined) {
      EXPECT_TRUE(allowed.contains(symbol.name) || IsExportedTypeInformation(symbol.name) ||
                  IsSanitizerSymbol(symbol.name))
          << symbol.name
          << " is exported but is no entry: internals and inline code must stay hidden";
    }
  }
}

TEST_F(ExportsTest, NoSymbolIsUniqueSoTheLibraryCanBeUnmapped) {
  // Undefined symbols are checked here as well as defined ones.
  for (const NProbe::SElfSymbol &symbol : s_symbols)
    EXPECT_NE(symbol.nBinding, STB_GNU_UNIQUE)
        << symbol.name << " is STB_GNU_UNIQUE: glibc would never unmap the library";
}

TEST_F(ExportsTest, TheLibraryFindsItsDependenciesBesideItself) {
  // The loader replaces $ORIGIN with the library's own directory. The comparison is exact, so a
  // further directory, such as one of the build tree, fails the test.
  EXPECT_EQ(s_runpath, "$ORIGIN");
}

} // namespace
} // namespace NTestSupport
