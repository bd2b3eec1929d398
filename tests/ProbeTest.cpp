//===- tests/ProbeTest.cpp - editor-module-probe, run as a user would ------------===//
#include "tests/support/ChildProcess.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/HookCalls.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace NTestSupport {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

SChildResult RunProbe(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv);
}

// The probe on the module library with the example provider, under all three of its keys.
std::vector<std::string> ExampleArgs(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--preload", EXAMPLE_TYPES_PATH, "--key", "Units",
                                   "--key",     "Buildings",        "--key", "Decorations",
                                   "--unload"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(EDITOR_MODULE_LIBRARY_PATH);
  return args;
}

json ParseReport(const SChildResult &result) {
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  try {
    return json::parse(result.out);
  } catch (const json::exception &error) {
    ADD_FAILURE() << "the report is not JSON: " << error.what() << "\n" << result.out;
    return json::object();
  }
}

std::vector<std::string> HookNames(std::vector<std::size_t> slots) {
  std::vector<std::string> names;
  for (std::size_t nSlot : slots)
    names.push_back(NModuleLoader::HOOK_CALLS[nSlot].szName);
  return names;
}

TEST(ProbeTest, TheTextReportShowsBindingsHooksTypesAndTheUnload) {
  const SChildResult result = RunProbe(ExampleArgs());
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const NModuleLoader::SEntryName *pEntry : NModuleLoader::ALL_ENTRIES)
    EXPECT_THAT(result.out, HasSubstr(std::string("  ") + pEntry->szMangled + "  "));
  std::size_t nPrevious = 0;
  for (const NModuleLoader::SHookCall &hook : NModuleLoader::HOOK_CALLS) {
    const std::size_t nAt = result.out.find(std::string("  ") + hook.szName + ": returned\n");
    ASSERT_NE(nAt, std::string::npos) << hook.szName << " was not called";
    EXPECT_GT(nAt, nPrevious) << hook.szName << " out of slot order";
    nPrevious = nAt;
  }
  EXPECT_THAT(result.out, HasSubstr("types under \"Units\": 3\n"
                                    "  \"CTank\"  factory\n"
                                    "  \"CInfantry\"  factory\n"
                                    "  \"CUnitBase\"  null factory\n"));
  EXPECT_THAT(result.out, HasSubstr("types under \"Decorations\": 1\n  \"CTree\"  factory\n"));
  EXPECT_THAT(result.out, HasSubstr("unloaded: the module library was unmapped\n"));
}

TEST(ProbeTest, TheJsonReportHoldsTheSameFacts) {
  const json report = ParseReport(RunProbe(ExampleArgs({"--json"})));
  EXPECT_EQ(report["library"], EDITOR_MODULE_LIBRARY_PATH);
  EXPECT_EQ(report["preloaded"], json::array({EXAMPLE_TYPES_PATH}));
  ASSERT_EQ(report["bindings"].size(), NModuleLoader::ALL_ENTRIES.size());
  for (std::size_t i = 0; i < NModuleLoader::ALL_ENTRIES.size(); ++i)
    EXPECT_EQ(report["bindings"][i]["symbol"], NModuleLoader::ALL_ENTRIES[i]->szMangled);
  EXPECT_EQ(report["hooks"], json(HookNames({0, 1, 2, 3, 4, 5, 6, 7, 8})));

  ASSERT_EQ(report["keys"].size(), 3u);
  const json &units = report["keys"][0];
  EXPECT_EQ(units["key"], "Units");
  EXPECT_EQ(units["types"], json::parse(R"([{"name": "CTank", "factory": true},
                                            {"name": "CInfantry", "factory": true},
                                            {"name": "CUnitBase", "factory": false}])"));
  EXPECT_EQ(report["keys"][1]["types"].size(), 2u);
  EXPECT_EQ(report["unloaded"], true);
}

TEST(ProbeTest, WithoutUnloadNothingIsSaidAboutIt) {
  const SChildResult result = RunProbe({"--hooks", "none", EDITOR_MODULE_LIBRARY_PATH});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_THAT(result.out, testing::Not(HasSubstr("unloaded")));
  EXPECT_EQ(ParseReport(RunProbe({"--json", EDITOR_MODULE_LIBRARY_PATH}))["unloaded"], nullptr);
}

struct SHookOrderCase {
  const char *szName;
  const char *szOrder;
  std::vector<std::size_t> slots;

  friend void PrintTo(const SHookOrderCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeHookOrderTest : public testing::TestWithParam<SHookOrderCase> {};

TEST_P(ProbeHookOrderTest, CallsTheHooksInTheOrderAskedFor) {
  const json report =
      ParseReport(RunProbe({"--json", "--hooks", GetParam().szOrder, EDITOR_MODULE_LIBRARY_PATH}));
  EXPECT_EQ(report["hooks"], json(HookNames(GetParam().slots)));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ProbeHookOrderTest,
    testing::Values(SHookOrderCase{"Slots", "slots", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                    SHookOrderCase{"Reverse", "reverse", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                    SHookOrderCase{"None", "none", {}},
                    SHookOrderCase{"Named", "ModuleCreate,ModuleStartup,ModuleCreate", {2, 0, 2}}),
    [](const auto &info) { return info.param.szName; });

TEST(ProbeTest, NamesOfArbitraryBytesAreEscapedInBothReports) {
  const std::vector<std::string> args = {
      "--preload", ODD_NAMES_PROVIDER_PATH,   "--key", "Odd", "--key",
      "\xff",      EDITOR_MODULE_LIBRARY_PATH};
  std::vector<std::string> jsonArgs = args;
  jsonArgs.insert(jsonArgs.begin(), "--json");
  const json report = ParseReport(RunProbe(jsonArgs));
  ASSERT_EQ(report["keys"].size(), 2u);
  const json &odd = report["keys"][0]["types"];
  ASSERT_EQ(odd.size(), 5u);
  EXPECT_EQ(odd[0]["name"], R"(say "hi"\)");
  EXPECT_EQ(odd[1]["name"], "tab\tnew\nline\x01");
  EXPECT_EQ(odd[2]["name"], "caf\xc3\xa9");
  EXPECT_FALSE(odd[2].contains("nameHex")) << "well-formed UTF-8 needs no hexadecimal copy";
  EXPECT_EQ(odd[3]["name"], "bad\xef\xbf\xbd\xef\xbf\xbd") << "each stray byte becomes U+FFFD";
  EXPECT_EQ(odd[3]["nameHex"], "626164fffe");
  EXPECT_EQ(odd[4]["name"], std::string("nul\0byte", 8));
  const json &invalidKey = report["keys"][1];
  EXPECT_EQ(invalidKey["key"], "\xef\xbf\xbd");
  EXPECT_EQ(invalidKey["keyHex"], "ff");
  EXPECT_EQ(invalidKey["types"][0]["name"], "CUnderAKeyThatIsNotUtf8");

  const SChildResult text = RunProbe(args);
  EXPECT_THAT(text.out, HasSubstr(R"(  "say \x22hi\x22\x5c"  null factory)"));
  EXPECT_THAT(text.out, HasSubstr(R"(  "bad\xff\xfe"  null factory)"));
  EXPECT_THAT(text.out, HasSubstr(R"(types under "\xff": 1)"));
}

TEST(ProbeTest, HelpDescribesEveryOptionAndTheExitStatuses) {
  const SChildResult result = RunProbe({"--help"});
  EXPECT_EQ(result.nExitStatus, 0);
  for (const char *szText : {"--preload", "--hooks", "--key", "--json", "--unload", "--help",
                             "--version", "exit status", "U+FFFD"})
    EXPECT_THAT(result.out, HasSubstr(szText));
}

TEST(ProbeTest, VersionIsThePackagesOnOneLine) {
  const SChildResult result = RunProbe({"--version"});
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.out, "editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// Bad inputs: one line on standard error, nothing on standard output, a documented status.
struct SErrorCase {
  const char *szName;
  std::vector<std::string> args;
  int nExitStatus;
  std::vector<std::string> messageParts;

  friend void PrintTo(const SErrorCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeErrorTest : public testing::TestWithParam<SErrorCase> {};

TEST_P(ProbeErrorTest, FailsWithOneClearLineAndItsStatus) {
  const SErrorCase &c = GetParam();
  const SChildResult result = RunProbe(c.args);
  ASSERT_TRUE(result.bExited) << "the probe died of signal " << result.nSignal;
  EXPECT_EQ(result.nExitStatus, c.nExitStatus) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
  for (const std::string &part : c.messageParts)
    EXPECT_THAT(result.err, HasSubstr(part));
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, ProbeErrorTest,
    testing::Values(
        SErrorCase{"MissingFile", {"/nonexistent/libNothing.so"}, 1, {"no such file"}},
        SErrorCase{"TextFile",
                   {EDITOR_SOURCE_DIR "/README.md"},
                   1,
                   {"not a loadable library", "invalid ELF header"}},
        SErrorCase{"LibraryWithoutEntries",
                   {"libm.so.6"},
                   3,
                   {"lacks the entry IEditorModule* GetEditorModule0() (_Z16GetEditorModule0v)",
                    "and 13 more"}},
        SErrorCase{"MissingPreload",
                   {"--preload", "/nonexistent/libTypes.so", EDITOR_MODULE_LIBRARY_PATH},
                   1,
                   {"/nonexistent/libTypes.so: no such file"}},
        SErrorCase{"UnknownOption", {"--frobnicate", "x.so"}, 2, {"unknown option --frobnicate"}},
        SErrorCase{"NoLibrary", {"--json"}, 2, {"no LIBRARY"}},
        SErrorCase{"TwoLibraries", {"a.so", "b.so"}, 2, {"more than one LIBRARY"}},
        SErrorCase{"OptionWithoutValue", {"x.so", "--key"}, 2, {"--key needs a value"}},
        SErrorCase{"UnknownHook", {"--hooks", "ModuleStartup,Nope", "x.so"}, 2, {"\"Nope\""}}),
    [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NTestSupport
