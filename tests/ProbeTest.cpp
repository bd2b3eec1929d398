//===- tests/ProbeTest.cpp - editor-module-probe, run as a user would ------------===//
//
// One source for both platforms: what the probe says means the same on each, and the platform
// runs it and names its libraries (tests/platform/ProbeRun.h). What only one platform has lies
// in ProbeUnixTest.cpp or tests/windows/probe/.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"
#include "tests/support/ProbeBrokenLibraryTest.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/HookCalls.h"
#include "tools/loader/SharedLibrary.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace NPlatformTest {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// The probe on the module library with the example provider, under all three of its keys.
std::vector<std::string> ExampleArgs(std::vector<std::string> extra = {}) {
  // The order of the keys here is the order of the "keys" array in the JSON report, where the
  // tests read index 0 as "Units" and index 1 as "Buildings".
  std::vector<std::string> args = {"--preload", ExampleTypesPath(), "--key", "Units",
                                   "--key",     "Buildings",        "--key", "Decorations",
                                   "--unload"};
  // Extra options go before the library, which stays the last argument.
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(ModuleLibraryPath());
  return args;
}

// For runs that must pass: any exit status but 0, or a single byte on standard error, is a failure
// here. The checks are EXPECT_ and not ASSERT_, since an ASSERT_ can only return from a function
// without a result.
json ParseReport(const SProbeRun &result) {
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  try {
    return json::parse(result.out);
  } catch (const json::exception &error) {
    // ADD_FAILURE records the failure and goes on, with the raw output in the message, so that the
    // exception does not hide what the probe printed.
    ADD_FAILURE() << "the report is not JSON: " << error.what() << "\n" << result.out;
    return json::object();
  }
}

// The order in which an editor calls the hooks, the probe's default, as slots.
const std::vector<std::size_t> LIFECYCLE(NModuleLoader::LIFECYCLE_SLOTS.begin(),
                                         NModuleLoader::LIFECYCLE_SLOTS.end());

// Turns slots into the names that the reports use. Order and repeats are kept: {2, 0, 2} gives
// ModuleCreate, ModuleStartup, ModuleCreate. Each slot is used as an index into HOOK_CALLS with no
// range check here.
std::vector<std::string> HookNames(std::vector<std::size_t> slots) {
  std::vector<std::string> names;
  for (std::size_t nSlot : slots)
    names.push_back(NModuleLoader::HOOK_CALLS[nSlot].szName);
  return names;
}

TEST(ProbeTest, TheTextReportShowsBindingsHooksTypesAndTheUnload) {
  const SProbeRun result = RunProbe(ExampleArgs());
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Each entry has a line of its own: two spaces, the exported name, two spaces, the declaration.
  // The newline in the pattern makes sure that nothing follows the declaration.
  for (const NModuleLoader::SEntryName *pEntry : NModuleLoader::ALL_ENTRIES)
    EXPECT_THAT(result.out, HasSubstr(std::string("  ") + NModuleLoader::ExportedName(*pEntry) +
                                      "  " + pEntry->szDeclaration + "\n"));
  // Every search starts at the beginning of the report and finds a hook's first line, so rising
  // positions prove the order. A hook that stood twice in LIFECYCLE would be found at the same
  // place again and fail the strict comparison.
  std::size_t nPrevious = 0;
  for (const std::string &hook : HookNames(LIFECYCLE)) {
    const std::size_t nAt = result.out.find("  " + hook + ": returned\n");
    // ASSERT_ and not EXPECT_: npos is the largest value there is, and kept in nPrevious it would
    // make every later hook look out of order.
    ASSERT_NE(nAt, std::string::npos) << hook << " was not called";
    EXPECT_GT(nAt, nPrevious) << hook << " out of lifecycle order";
    nPrevious = nAt;
  }
  // One pattern over four lines, so it pins the count, the order of the types and that no other
  // line comes between them. "CUnitBase" stands for a type that is listed though it has no
  // factory.
  EXPECT_THAT(result.out, HasSubstr("types under \"Units\": 3\n"
                                    "  \"CTank\"  factory\n"
                                    "  \"CInfantry\"  factory\n"
                                    "  \"CUnitBase\"  null factory\n"));
  EXPECT_THAT(result.out, HasSubstr("types under \"Decorations\": 1\n  \"CTree\"  factory\n"));
  EXPECT_THAT(result.out, HasSubstr("unloaded: the module library was unmapped\n"));
  // The names come from the platform, so a check that is missing from the report fails here just
  // as one that did not pass.
  for (const std::string &check : PlatformCheckNames())
    EXPECT_THAT(result.out, HasSubstr("  " + check + ": passed: "));
}

// The parameter holds the arguments added to the command line: none, or "--in-process". Both runs
// are held to the same expectations, so the way the stages are isolated must not show in the
// report.
class ProbeJsonTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProbeJsonTest, TheJsonReportHoldsTheSameFacts) {
  std::vector<std::string> extra = GetParam();
  extra.push_back("--json");
  const json report = ParseReport(RunProbe(ExampleArgs(extra)));
  EXPECT_EQ(report["library"], ModuleLibraryPath());
  EXPECT_EQ(report["preloaded"], json::array({ExampleTypesPath()}));
  // The sizes are asserted before the loop because `report` is const: reading an element past the
  // end of a const JSON array is undefined, not a null.
  ASSERT_EQ(report["bindings"].size(), NModuleLoader::ALL_ENTRIES.size());
  for (std::size_t i = 0; i < NModuleLoader::ALL_ENTRIES.size(); ++i) {
    EXPECT_EQ(report["bindings"][i]["symbol"],
              NModuleLoader::ExportedName(*NModuleLoader::ALL_ENTRIES[i]));
    EXPECT_EQ(report["bindings"][i]["declaration"], NModuleLoader::ALL_ENTRIES[i]->szDeclaration);
  }
  // The vector becomes a JSON array, so one comparison covers the names, their order and their
  // number.
  EXPECT_EQ(report["hooks"], json(HookNames(LIFECYCLE)));

  ASSERT_EQ(report["keys"].size(), 3u);
  const json &units = report["keys"][0];
  EXPECT_EQ(units["key"], "Units");
  // Arrays compare in order and objects by all their members, whatever the members' order. A
  // further member, such as the "nameHex" that ill-formed names get, would make this fail.
  EXPECT_EQ(units["types"], json::parse(R"([{"name": "CTank", "factory": true},
                                            {"name": "CInfantry", "factory": true},
                                            {"name": "CUnitBase", "factory": false}])"));
  EXPECT_EQ(report["keys"][1]["types"].size(), 2u);
  // True because ExampleArgs passes --unload; without that option the value is null.
  EXPECT_EQ(report["unloaded"], true);
  // The streamed report["error"] is evaluated only if the expectation fails, which is when the key
  // exists; on a good report it is not looked up.
  EXPECT_FALSE(report.contains("error")) << report["error"];
  EXPECT_EQ(report["stages"].back(), "unload");
  const std::vector<std::string> checkNames = PlatformCheckNames();
  ASSERT_EQ(report["checks"].size(), checkNames.size());
  // Compared index by index: the report gives the checks in the order of PlatformCheckNames().
  for (std::size_t i = 0; i < checkNames.size(); ++i) {
    EXPECT_EQ(report["checks"][i]["name"], checkNames[i]);
    EXPECT_EQ(report["checks"][i]["passed"], true) << report["checks"][i]["detail"];
  }
}

INSTANTIATE_TEST_SUITE_P(Isolation, ProbeJsonTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--in-process"}),
                         [](const auto &info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "--in-process" cannot serve as its own. The empty vector is the
                           // case without an extra argument.
                           return info.param.empty() ? "InChildProcesses" : "InProcess";
                         });

// Every option that takes a value is given here as one word with "=", where most other tests give
// the value as the next word. The "--" before the library must be dropped and not taken for an
// operand.
TEST(ProbeTest, OptionsTakeTheirValueAfterAnEqualsSignAndOperandsFollowADoubleDash) {
  const json report =
      ParseReport(RunProbe({"--json", "--key=Units", "--hooks=none", "--check=entries",
                            "--preload=" + ExampleTypesPath(), "--", ModuleLibraryPath()}));
  ASSERT_EQ(report["keys"].size(), 1u);
  EXPECT_EQ(report["keys"][0]["types"].size(), 3u);
  // With no hooks asked for the key is still there, as an empty array.
  EXPECT_EQ(report["hooks"], json::array());
  ASSERT_EQ(report["checks"].size(), 1u) << "--check runs the checks named, and only those";
  EXPECT_EQ(report["checks"][0]["name"], "entries");
}

// The text form is taken apart first and then serves as the expectation for the JSON form, so the
// two can't drift apart in names, order or wording.
TEST(ProbeTest, ListChecksNamesEveryCheckInBothForms) {
  const SProbeRun result = RunProbe({"--list-checks"});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  std::vector<std::string> names;
  std::vector<std::string> descriptions;
  // Steps from one line start to the next, one past the newline. With "a  b\nc  d\n" nAt is 0,
  // then 5, then 10, which is the size, and the loop ends.
  for (std::size_t nAt = 0; nAt < result.out.size(); nAt = result.out.find('\n', nAt) + 1) {
    const std::string line = result.out.substr(nAt, result.out.find('\n', nAt) - nAt);
    // The name ends at the first space of the line.
    names.push_back(line.substr(0, line.find(' ')));
    // The description starts right after the first two spaces. Padding the names into a column
    // would leave spaces at its front, and the comparison with the JSON description below would
    // fail.
    descriptions.push_back(line.substr(line.find("  ") + 2));
  }
  EXPECT_THAT(names, testing::ElementsAreArray(PlatformCheckNames()));

  const json list = ParseReport(RunProbe({"--list-checks", "--json"}));
  // Asserted first, since `list` is const and the lines below index into it.
  ASSERT_TRUE(list["checks"].is_array()) << "--json lists the checks as JSON:\n" << list;
  ASSERT_EQ(list["checks"].size(), names.size()) << list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(list["checks"][i]["name"], names[i]) << "the JSON list names the checks in order";
    EXPECT_EQ(list["checks"][i]["description"], descriptions[i])
        << "the JSON list describes " << names[i] << " as the text does";
  }
}

// Two runs, one for each form. The text leaves the subject out; the JSON report keeps the key
// "unloaded" and gives it the value null, so a reader can tell "not asked for" from true.
TEST(ProbeTest, WithoutUnloadNothingIsSaidAboutIt) {
  const SProbeRun result = RunProbe({"--hooks", "none", ModuleLibraryPath()});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_THAT(result.out, testing::Not(HasSubstr("unloaded")));
  EXPECT_EQ(ParseReport(RunProbe({"--json", ModuleLibraryPath()}))["unloaded"], nullptr);
}

// One value of --hooks and the calls that it must lead to.
struct SHookOrderCase {
  const char *szName;
  // Passed to --hooks as it stands: a word for a whole order, or hook names with commas between
  // them.
  const char *szOrder;
  // The hooks expected in the report, as indices into HOOK_CALLS; empty if none is to be called.
  std::vector<std::size_t> slots;

  // GoogleTest finds this by the type of its argument and prints the case's name in messages, in
  // place of a dump of the struct's bytes.
  friend void PrintTo(const SHookOrderCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeHookOrderTest : public testing::TestWithParam<SHookOrderCase> {};

// Only the order of the calls is compared. ParseReport also demands that the run passes, so the
// module library has to bear each of these orders, even the reverse one.
TEST_P(ProbeHookOrderTest, CallsTheHooksInTheOrderAskedFor) {
  const json report =
      ParseReport(RunProbe({"--json", "--hooks", GetParam().szOrder, ModuleLibraryPath()}));
  EXPECT_EQ(report["hooks"], json(HookNames(GetParam().slots)));
}

// The rows spell out the nine slots 0 to 8, so a change to the number of hooks that "slots" and
// "reverse" call belongs here too. "Named" shows that a hook may be given twice and is then called
// twice: ModuleCreate is slot 2 and ModuleStartup slot 0, which gives {2, 0, 2}.
INSTANTIATE_TEST_SUITE_P(
    Orders, ProbeHookOrderTest,
    testing::Values(SHookOrderCase{"Slots", "slots", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                    SHookOrderCase{"Reverse", "reverse", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                    SHookOrderCase{"None", "none", {}},
                    SHookOrderCase{"Named", "ModuleCreate,ModuleStartup,ModuleCreate", {2, 0, 2}}),
    [](const auto &info) { return info.param.szName; });

// The two reports treat the same bytes differently. JSON keeps well-formed UTF-8 as it is and
// replaces stray bytes, with the exact bytes in "nameHex"; the text report writes quotes,
// backslashes and all bytes beyond ASCII as \x and two digits.
TEST(ProbeTest, NamesOfArbitraryBytesAreEscapedInBothReports) {
  const std::vector<std::string> args = {"--preload", OddNamesProviderPath(), "--key", "Odd",
                                         ModuleLibraryPath()};
  std::vector<std::string> jsonArgs = args;
  // The option goes in front of a copy, so that `args` can serve the text run below unchanged.
  jsonArgs.insert(jsonArgs.begin(), "--json");
  const json report = ParseReport(RunProbe(jsonArgs));
  ASSERT_EQ(report["keys"].size(), 1u);
  const json &odd = report["keys"][0]["types"];
  // The types are read by index, in the order in which the provider lists them.
  ASSERT_EQ(odd.size(), 5u);
  // A raw string: the name ends in one backslash, and its quotes are part of it.
  EXPECT_EQ(odd[0]["name"], R"(say "hi"\)");
  // Control characters must come back from the parser as they went in, so the report has to escape
  // them in its JSON.
  EXPECT_EQ(odd[1]["name"], "tab\tnew\nline\x01");
  EXPECT_EQ(odd[2]["name"], "caf\xc3\xa9");
  EXPECT_FALSE(odd[2].contains("nameHex")) << "well-formed UTF-8 needs no hexadecimal copy";
  // U+FFFD is EF BF BD in UTF-8, so the two stray bytes FF and FE become six bytes here, not one
  // mark for both.
  EXPECT_EQ(odd[3]["name"], "bad\xef\xbf\xbd\xef\xbf\xbd") << "each stray byte becomes U+FFFD";
  // The whole name byte by byte and not just the stray part: 62 61 64 is "bad", then ff and fe.
  EXPECT_EQ(odd[3]["nameHex"], "626164fffe");
  // The length is given because a string made from the literal alone would end at the NUL. Three
  // letters, the NUL and four letters make 8.
  EXPECT_EQ(odd[4]["name"], std::string("nul\0byte", 8));

  const SProbeRun text = RunProbe(args);
  // Raw strings again: the report holds a backslash, an x and two digits as four characters of
  // plain ASCII.
  EXPECT_THAT(text.out, HasSubstr(R"(  "say \x22hi\x22\x5c"  null factory)"));
  EXPECT_THAT(text.out, HasSubstr(R"(  "bad\xff\xfe"  null factory)"));
  // The text report escapes even well-formed UTF-8, where the JSON report leaves it alone.
  EXPECT_THAT(text.out, HasSubstr(R"(  "caf\xc3\xa9"  null factory)"));
}

TEST(ProbeTest, HelpDescribesEveryOptionAndTheExitStatuses) {
  const SProbeRun result = RunProbe({"--help"});
  EXPECT_EQ(result.nExitStatus, 0);
  // The parts with spaces around them, such as "  --key K  ", tie an option to the name of its
  // value and to the layout; the bare option names would be found anywhere in the help.
  for (const char *szText : {"--preload",
                             "--hooks",
                             "--key",
                             "--json",
                             "--unload",
                             "-h,--help",
                             "--version",
                             "--timeout",
                             "--check",
                             "--list-checks",
                             "--in-process",
                             "lifecycle",
                             "Exit status",
                             "crashed or hung",
                             "U+FFFD",
                             "bare name",
                             "Usage: editor-module-probe [OPTIONS] LIBRARY\n",
                             "  --key K  ",
                             "  --preload LIB  ",
                             "--key A --key B"})
    EXPECT_THAT(result.out, HasSubstr(szText));
  EXPECT_THAT(result.out, testing::Not(HasSubstr(" ...")))
      << "an option takes one value each time it is given, and the help must not offer more";
}

TEST(ProbeTest, VersionIsThePackagesOnOneLine) {
  const SProbeRun result = RunProbe({"--version"});
  EXPECT_EQ(result.nExitStatus, 0);
  // The version is a macro joined to its neighbours when the test is compiled, so it has to be a
  // string literal. The comparison is of the whole output, which leaves no room for a second line.
  EXPECT_EQ(result.out, "editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// Bad command lines: one line on standard error, a documented status, and nothing on standard
// output but, if --json was asked for, a JSON object with the error.
struct SErrorCase {
  const char *szName;
  // The full command line after the program's name. The libraries named in it need not exist: each
  // case must fail before a library matters.
  std::vector<std::string> args;
  int nExitStatus;
  // Each part must occur in the one line on standard error; their order is not checked.
  std::vector<std::string> messageParts;

  friend void PrintTo(const SErrorCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeErrorTest : public testing::TestWithParam<SErrorCase> {};

// The line on standard error is demanded with --json too: the JSON object on standard output comes
// in addition to it, not in its place.
TEST_P(ProbeErrorTest, FailsWithOneClearLineAndItsStatus) {
  const SErrorCase &c = GetParam();
  const SProbeRun result = RunProbe(c.args);
  // Asserted first: a probe that a signal ended has no exit status of its own to compare, and
  // `ending` tells what happened to it.
  ASSERT_TRUE(result.bExited) << "the probe " << result.ending;
  EXPECT_EQ(result.nExitStatus, c.nExitStatus) << result.err;
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
    json report;
    ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
    // The status stands in the object as well, so a reader of the JSON need not keep the process's
    // exit status.
    EXPECT_EQ(report["error"]["status"], c.nExitStatus);
    EXPECT_EQ(report["error"]["stage"], nullptr) << "no stage ran";
  } else {
    EXPECT_EQ(result.out, "");
  }
  // Counting newlines shows both that there is a line and that it is the only one; a message
  // without its newline counts 0 and fails too.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
  for (const std::string &part : c.messageParts)
    EXPECT_THAT(result.err, HasSubstr(part));
}

// The range of --timeout is tried from both sides. 0 lies just below 1, and 99999999999 does not
// fit in 32 bits, yet must be refused with the digits as typed and not as some wrapped number. In
// "TwoValuesForAKey" --key takes "Units" alone, so "Buildings" and "x.so" are both operands, and
// the message has to hint at the right form.
INSTANTIATE_TEST_SUITE_P(
    BadInputs, ProbeErrorTest,
    testing::Values(
        SErrorCase{"UnknownOption", {"--frobnicate", "x.so"}, 2, {"unknown option --frobnicate"}},
        SErrorCase{"EmptyPath", {"--", ""}, 2, {"an empty path names no library"}},
        SErrorCase{"UnknownCheck", {"--check", "nope", "x.so"}, 2, {"--check", "nope"}},
        SErrorCase{"TimeLimitOutOfRange",
                   {"--timeout=0", "x.so"},
                   2,
                   {"--timeout: 0 is not in the range 1 to 3600"}},
        SErrorCase{"TimeLimitTooLargeForANumber",
                   {"--timeout", "99999999999", "x.so"},
                   2,
                   {"--timeout: 99999999999 is not in the range 1 to 3600"}},
        SErrorCase{"TimeLimitNotANumber",
                   {"--timeout", "ten", "x.so"},
                   2,
                   {"--timeout: \"ten\" is not a whole number of seconds"}},
        SErrorCase{"NoLibrary", {"--json"}, 2, {"no LIBRARY"}},
        SErrorCase{"UnknownOptionInJson",
                   {"--json", "--frobnicate", "x.so"},
                   2,
                   {"unknown option --frobnicate"}},
        SErrorCase{"TwoLibraries", {"a.so", "b.so"}, 2, {"more than one LIBRARY"}},
        SErrorCase{"TwoValuesForAKey",
                   {"--key", "Units", "Buildings", "x.so"},
                   2,
                   {"more than one LIBRARY given: \"Buildings\", \"x.so\"", "--key A --key B"}},
        SErrorCase{"OptionWithoutValue", {"x.so", "--key"}, 2, {"--key needs a value, K"}},
        SErrorCase{"TimeLimitWithoutValue",
                   {"x.so", "--timeout"},
                   2,
                   {"--timeout needs a value, SECONDS"}},
        SErrorCase{"UnknownHook", {"--hooks", "ModuleStartup,Nope", "x.so"}, 2, {"\"Nope\""}}),
    [](const auto &info) { return info.param.szName; });

// A library that writes to standard output or standard error: each stage's output, and nothing
// else, under that stage in both reports; the probe's own lines unmixed.
struct SOutputCase {
  const char *szName;
  const char *szFault; // Of tests/programs/BrokenModule.cpp.
  // Placed before the library on the command line by OutputArgs.
  std::vector<std::string> extraArgs;
  int nExitStatus;
  std::vector<std::string> errorParts; // Of the one line on standard error, if it failed.
  // The stages that wrote, in order, and what each wrote.
  std::vector<std::pair<std::string, std::string>> outputs;
  // The report's lines that each stage's output follows, in the text report.
  std::vector<std::string> lineBefore;

  friend void PrintTo(const SOutputCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeOutputTest : public testing::TestWithParam<SOutputCase> {};

// The library is last, and the tests rely on that: they take args.back() for the path that the
// reports must name. Anything added later has to go in front, as --json does.
std::vector<std::string> OutputArgs(const SOutputCase &c) {
  std::vector<std::string> args = c.extraArgs;
  args.push_back(BrokenModulePath(c.szFault));
  return args;
}

// Shared by the tests of both forms. An ASSERT_ that fails in here leaves this function only; the
// calling test goes on.
void ExpectOneLineOnStandardError(const SOutputCase &c, const SProbeRun &result) {
  ASSERT_TRUE(result.bExited) << "the probe " << result.ending;
  EXPECT_EQ(result.nExitStatus, c.nExitStatus) << result.err;
  // A run that passes must leave standard error empty. What the library wrote there belongs in the
  // report.
  if (c.nExitStatus == 0) {
    EXPECT_EQ(result.err, "") << "the library's output reached the probe's standard error";
    return;
  }
  // A failed run has exactly one line, the probe's own. A second one would be the library's, let
  // through.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
      << "the library's output reached the probe's standard error:\n"
      << result.err;
  EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
  for (const std::string &part : c.errorParts)
    EXPECT_THAT(result.err, HasSubstr(part));
}

TEST_P(ProbeOutputTest, JsonReportHoldsEachStagesOutput) {
  const SOutputCase &c = GetParam();
  std::vector<std::string> args = OutputArgs(c);
  args.insert(args.begin(), "--json");
  const SProbeRun result = RunProbe(args);
  ExpectOneLineOnStandardError(c, result);
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
  // Asserted before the loop, so that an additional stage with output fails as clearly as a
  // missing one.
  ASSERT_EQ(report["output"].size(), c.outputs.size()) << report["output"];
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    const json &output = report["output"][i];
    EXPECT_EQ(output["stage"], c.outputs[i].first);
    EXPECT_EQ(output["library"], args.back()) << "the module library's code wrote it";
    const std::string text = c.outputs[i].second;
    // The byte FF never occurs in well-formed UTF-8, so it marks the texts that can't be given
    // exactly as a JSON string. It is the only such byte that this test looks for.
    const bool bUtf8 = text.find('\xff') == std::string::npos;
    if (bUtf8) {
      EXPECT_EQ(output["output"], text);
      EXPECT_FALSE(output.contains("outputHex")) << output;
    } else {
      std::string hex;
      // Two digits for each byte, the high half first: 'B' is 0x42 and gives "42". The byte has to
      // be unsigned, since FF as a signed char is -1 and its shifted value would index before the
      // table.
      for (unsigned char byte : text)
        hex += "0123456789abcdef"[byte >> 4] + std::string(1, "0123456789abcdef"[byte & 15]);
      EXPECT_EQ(output["outputHex"], hex) << "the exact bytes of output that is not UTF-8";
    }
  }
}

// Builds the block that the report should hold for each stage and looks for it whole, so a line of
// the probe's in the middle of the library's output fails the test.
TEST_P(ProbeOutputTest, TextReportShowsOutputUnderItsStage) {
  const SOutputCase &c = GetParam();
  const std::vector<std::string> args = OutputArgs(c);
  const SProbeRun result = RunProbe(args);
  ExpectOneLineOnStandardError(c, result);
  // Each search starts where the block before it ended, which proves the order of the stages.
  std::size_t nAt = 0;
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    std::string quoted = "  output of " + args.back() + ":\n";
    const std::string &text = c.outputs[i].second;
    // Every text in the table ends in a newline, and the loop depends on that: the step from the
    // last one lands on text.size() and ends it.
    for (std::size_t nLine = 0; nLine < text.size(); nLine = text.find('\n', nLine) + 1) {
      std::string line = text.substr(nLine, text.find('\n', nLine) - nLine);
      // Replaces the one byte by the four characters that the report shows for it. Only the first
      // FF of a line is replaced, so a case should have no more than one on a line.
      if (const std::size_t nByte = line.find('\xff'); nByte != std::string::npos)
        line.replace(nByte, 1, "\\xff");
      quoted += "    | " + line + "\n";
    }
    // The stage's own line and the output are joined before the search, so the output must follow
    // that line at once.
    const std::string expected = c.lineBefore[i] + "\n" + quoted;
    const std::size_t nFound = result.out.find(expected, nAt);
    ASSERT_NE(nFound, std::string::npos)
        << "no output of " << c.outputs[i].first << " under its line:\n"
        << expected << "in:\n"
        << result.out;
    nAt = nFound + expected.size();
  }
  // "BrokenModule:" has 13 characters, and compare() at the start of each line finds output that
  // was passed on raw. Quoted output starts with "    | " and does not match.
  for (std::size_t nLine = 0; nLine < result.out.size(); nLine = result.out.find('\n', nLine) + 1)
    if (result.out.compare(nLine, 13, "BrokenModule:") == 0)
      ADD_FAILURE() << "a line of the library's among the probe's own:\n" << result.out;
}

// In the first case three stages write, each under its own line, and --check keeps the run to one
// check. In the second the library ends the process while it loads; both of its lines must still
// reach the report, under the line that says "failed", as no stage ended that they could stand
// under.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ProbeOutputTest,
    testing::Values(
        SOutputCase{"PrintsAtLoadInAHookAndAtUnload",
                    "PRINTS",
                    {"--unload", "--check", "entries"},
                    0,
                    {},
                    {{"load", "BrokenModule: loaded\n"},
                     {"hook ModuleCreate", "BrokenModule: creating \xff\n"},
                     {"unload", "BrokenModule: unloaded\n"}},
                    {"module library: " + BrokenModulePath("PRINTS"), "  ModuleCreate: returned",
                     "unloaded: the module library was unmapped"}},
        SOutputCase{"EndsTheProcessAtLoad",
                    "LOAD_EXIT",
                    {},
                    6,
                    {"load: the library ended the process with status 1, before any stage ended"},
                    {{"load", "BrokenModule: this runtime cannot start here\n"
                              "BrokenModule: giving up\n"}},
                    {"failed: load: the library ended the process with status 1, before any "
                     "stage ended"}}),
    [](const auto &info) { return info.param.szName; });

// A preload is judged as the module library is, by every check that applies to it, and each of
// its findings names it.
class ProbePreloadTest : public testing::TestWithParam<SPreloadFixture> {};

TEST_P(ProbePreloadTest, JudgesThePreloadAndNamesIt) {
  const SPreloadFixture &c = GetParam();
  const SProbeRun result = RunProbe({"--json", "--preload", c.path, ModuleLibraryPath()});
  // 5 is the status for failed checks when all stages ran; a fixture without expected failures
  // must pass with 0.
  EXPECT_EQ(result.nExitStatus, c.failures.empty() ? 0 : 5) << result.err;
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
  std::set<std::string> judging; // The checks that judge each library.
  for (const json &check : report["checks"]) {
    const std::string name = check["name"];
    // `failures` maps the name of a check to the words its detail must hold, so a check that is
    // not in the map has to pass.
    const bool bFails = c.failures.contains(name);
    EXPECT_EQ(check["passed"], !bFails) << name << ": " << check["detail"];
    // A check with no list of libraries gives a verdict on the run alone, so there is nothing to
    // compare for each library.
    if (check["libraries"].empty())
      continue;
    judging.insert(name);
    // The module library comes first and the preload second, and both are read by index below.
    ASSERT_EQ(check["libraries"].size(), 2u) << name << " judges each library:\n" << check;
    const json &module = check["libraries"][0];
    EXPECT_EQ(module["library"], ModuleLibraryPath());
    EXPECT_EQ(module["preload"], false);
    if (name != "unload") { // A preload that stays holds the module library it depends on.
      EXPECT_EQ(module["passed"], true) << name << ": " << module["detail"];
    }
    const json &preload = check["libraries"][1];
    EXPECT_EQ(preload["library"], c.path);
    EXPECT_EQ(preload["preload"], true);
    EXPECT_EQ(preload["passed"], !bFails) << name << ": " << preload["detail"];
    if (!bFails)
      continue;
    EXPECT_THAT(check["detail"].get<std::string>(), HasSubstr("preload " + c.path + ": "))
        << name << " names the preload that fails it";
    // at() cannot throw here, as bFails is true only if the map holds the name.
    for (const std::string &part : c.failures.at(name))
      EXPECT_THAT(preload["detail"].get<std::string>(), HasSubstr(part)) << name;
  }
  // Without this the loop above would also pass if no check listed any library at all.
  for (const char *szCheck : {"exports", "unload", "allocation", "own-flag"})
    EXPECT_TRUE(judging.contains(szCheck)) << szCheck << " judges no preload";
}

TEST_P(ProbePreloadTest, TextReportNamesThePreloadInFailedChecks) {
  const SPreloadFixture &c = GetParam();
  const SProbeRun result = RunProbe({"--preload", c.path, ModuleLibraryPath()});
  EXPECT_EQ(result.nExitStatus, c.failures.empty() ? 0 : 5) << result.err;
  // A fixture with no expected failures is only checked for its exit status here.
  for (const auto &[check, parts] : c.failures) {
    const std::string intro = "  " + check + ": FAILED: ";
    const std::size_t nAt = result.out.find(intro);
    ASSERT_NE(nAt, std::string::npos) << check << " did not fail:\n" << result.out;
    // Cut to the one line, so that words from another check's line can't satisfy the patterns
    // below.
    const std::string line = result.out.substr(nAt, result.out.find('\n', nAt) - nAt);
    EXPECT_THAT(line, HasSubstr("preload " + c.path + ": "));
    for (const std::string &part : parts)
      EXPECT_THAT(line, HasSubstr(part));
  }
}

INSTANTIATE_TEST_SUITE_P(Providers, ProbePreloadTest, testing::ValuesIn(PreloadFixtures()),
                         [](const auto &info) { return info.param.szName; });

// Checks that `result` is a run that failed with `nExitStatus`, with one line on standard error
// that holds every one of `errorParts`.
void ExpectFailure(const SProbeRun &result, int nExitStatus,
                   const std::vector<std::string> &errorParts) {
  // All the checks here are EXPECT_, so one run shows everything that is wrong with it, the
  // probe's standard error included.
  EXPECT_TRUE(result.bExited) << "the probe " << result.ending;
  EXPECT_EQ(result.nExitStatus, nExitStatus) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
  for (const std::string &part : errorParts)
    EXPECT_THAT(result.err, HasSubstr(part));
}

// Checks that the JSON `report` is whole, with the run's `nExitStatus`, and names `failedStage`
// in its "error", if a stage failed, with the same status.
void ExpectJsonVerdict(const json &report, int nExitStatus, const std::string &failedStage) {
  // The status must stand at the top of the report whether a stage failed or only checks did.
  EXPECT_EQ(report["status"], nExitStatus) << "a whole report holds the run's status";
  // With no failed stage there must be no "error" at all, even if checks failed and the status is
  // not 0.
  if (failedStage.empty()) {
    EXPECT_FALSE(report.contains("error")) << report["error"];
    return;
  }
  // Asserted because `report` is const here, and looking up a missing key in a const object is
  // undefined.
  ASSERT_TRUE(report.contains("error")) << report;
  EXPECT_EQ(report["error"]["stage"], failedStage);
  EXPECT_EQ(report["error"]["status"], nExitStatus);
}

// The words of this platform, of the two.
std::string PlatformWords(const char *szLinux, const char *szWindows) {
#if defined(_WIN32)
  // The cast to void uses the other platform's words, so the compiler does not warn of an unused
  // parameter.
  static_cast<void>(szLinux);
  return szWindows;
#else
  static_cast<void>(szWindows);
  return szLinux;
#endif
}

// A library that fights back: a thread that outlives it, a process it starts, a signal meant for
// the probe, the channel it shares with the probe. What it does happens in a hook of
// tests/programs/BrokenModule.cpp, built from one source on both platforms.
struct SHostileCase {
  const char *szName;
  const char *szFault;
  int nExitStatus;
  std::string failedStage;             // Empty if every stage ran.
  std::vector<std::string> errorParts; // Of the line on standard error and of "error".
  std::set<std::string> failedChecks;  // Every other check ran and passed.
  // It need not be one of `failedChecks`: a check that passes can be looked at as well, as
  // "ForkedCopyGoesOn" does with "processes".
  std::string judgingCheck;            // The check whose detail holds `detailParts`.
  std::vector<std::string> detailParts = {};
  bool bSignalsItsGroup = false; // Run in a session of its own: the test must survive it.

  friend void PrintTo(const SHostileCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

// The two tests differ only in the form of the report that they read. RunCase holds what must be
// true of both.
class ProbeHostileLibraryTest : public testing::TestWithParam<SHostileCase> {
protected:
  // Runs the probe on the case with `extra` arguments, and checks what both forms show: the exit
  // status, the one line on standard error, and that no process of the run is left.
  SProbeRun RunCase(std::vector<std::string> extra) const {
    const SHostileCase &c = GetParam();
    extra.push_back(BrokenModulePath(c.szFault));
    const SProbeRun result = RunProbe(extra, c.bSignalsItsGroup);
    ExpectFailure(result, c.nExitStatus, c.errorParts);
    EXPECT_THAT(result.leftBehind, testing::IsEmpty()) << "the probe left processes running";
    return result;
  }
};

TEST_P(ProbeHostileLibraryTest, JsonReportNamesTheStageTheErrorAndTheChecks) {
  const SHostileCase &c = GetParam();
  const SProbeRun result = RunCase({"--json"});
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
  ExpectJsonVerdict(report, c.nExitStatus, c.failedStage);
  // A failed ASSERT_ in ExpectJsonVerdict ends that function and not this test, so the key is
  // looked for again before it is read.
  if (!c.failedStage.empty() && report.contains("error")) {
    for (const std::string &part : c.errorParts)
      EXPECT_THAT(report["error"]["message"].get<std::string>(), HasSubstr(part));
  }
  std::set<std::string> failed;
  for (const json &check : report["checks"]) {
    if (check["passed"] == false)
      failed.insert(check["name"].get<std::string>());
    if (check["name"] != c.judgingCheck)
      continue;
    for (const std::string &part : c.detailParts)
      EXPECT_THAT(check["detail"].get<std::string>(), HasSubstr(part)) << c.judgingCheck;
  }
  // The sets must be equal: a check that fails without being named in the case is as wrong as one
  // that should have failed and passed.
  EXPECT_EQ(failed, c.failedChecks) << report["checks"];
  // A failed stage must not cut the list short; the checks run and are reported even after a hook
  // has ended its process.
  EXPECT_EQ(report["checks"].size(), PlatformCheckNames().size()) << "every check ran";
}

TEST_P(ProbeHostileLibraryTest, TextReportEndsWithItsVerdict) {
  const SHostileCase &c = GetParam();
  const SProbeRun result = RunCase({});
  if (!c.failedStage.empty()) {
    // Drops the program's name but keeps the newline at the end, so the report must hold the whole
    // message and end its line at the same place.
    const std::string message = result.err.substr(std::string("editor-module-probe: ").size());
    EXPECT_THAT(result.out, HasSubstr("failed: " + message)) << "the report says what stopped it";
  }
  for (const std::string &check : c.failedChecks)
    EXPECT_THAT(result.out, HasSubstr("  " + check + ": FAILED: "));
  // The verdict is the last line of the report, so output that was cut off can be told from a
  // whole one.
  EXPECT_THAT(result.out, testing::EndsWith("\nverdict: failed with exit status " +
                                            std::to_string(c.nExitStatus) + "\n"));
}

// The end of a message about a failure in ModuleCreate. It names the last stage that ended, and in
// the default order that is ModuleStartup.
const std::string AFTER_STARTUP = ", after hook ModuleStartup";

// The cases of this platform: what only Linux has (fork, daemon(), process groups, file
// descriptors) only there.
std::vector<SHostileCase> HostileCases() {
  // A failed stage outweighs failed checks: "ThreadFaultingAfterTheHooks" fails the check
  // "threads" and the stage "linger" and gives 6, while "ThreadLeftRunning" fails only the check
  // and gives 5. A library that breaks its run in ModuleCreate also fails "objects", "threads" and
  // "processes".
  std::vector<SHostileCase> cases = {
      SHostileCase{
          "ThreadLeftRunning",
          "THREAD_LEFT",
          5,
          "",
          {"1 of the checks failed: threads"},
          {"threads"},
          "threads",
          {"1 thread still running after the unload, started by ", "BrokenModule_THREAD_LEFT"}},
      SHostileCase{
          "ThreadFaultingAfterTheHooks",
          "THREAD_FAULT",
          6,
          "linger",
          {"linger: the library crashed: ", PlatformWords("SIGSEGV", "EXCEPTION_ACCESS_VIOLATION"),
           ", after hook ModuleShutdown"},
          {"threads"},
          "threads",
          {"1 thread still running after the unload, started by ", "BrokenModule_THREAD_FAULT"}},
      SHostileCase{"ProcessLeftRunning",
                   "PROCESS_LEFT",
                   5,
                   "",
                   {"1 of the checks failed: processes"},
                   {"processes"},
                   "processes",
                   {"left a process running: ", PlatformWords("(editor-module-p)", "(cmd.exe)"),
                    "the probe ended them"}},
      SHostileCase{"SignalsItsParent",
                   "SIGNALS_PARENT",
                   6,
                   "hook ModuleCreate",
                   {PlatformWords("hook ModuleCreate: the library sent SIGTERM to the probe",
                                  "hook ModuleCreate: the library terminated its parent process "
                                  "with status 0 (a stand-in for the probe)") +
                    AFTER_STARTUP},
                   {"objects", "threads", "processes"},
                   "objects",
                   {PlatformWords("the library sent SIGTERM to the probe",
                                  "the library terminated its parent process with status 0 (a "
                                  "stand-in for the probe)")},
                   true}};
#if !defined(_WIN32)
  // "ForkedCopyGoesOn" is the exception among these: the stage fails with 6, yet no check does,
  // and "processes" must say that nothing was left running. Its message is given in two parts
  // because the copy's process number between them changes with each run.
  cases.insert(
      cases.end(),
      {SHostileCase{"SignalsItsProcessGroup",
                    "SIGNALS_GROUP",
                    6,
                    "hook ModuleCreate",
                    {"hook ModuleCreate: the library sent SIGKILL to the probe's process group" +
                     AFTER_STARTUP},
                    {"objects", "threads", "processes"},
                    "threads",
                    {"the library sent SIGKILL to the probe's process group"},
                    true},
       SHostileCase{
           "GoesOnAsADaemon",
           "DAEMON",
           6,
           "hook ModuleCreate",
           {"hook ModuleCreate: the library ended the process with status 0" + AFTER_STARTUP},
           {"objects", "threads", "processes"},
           "processes",
           {"the library ended the process with status 0"}},
       SHostileCase{"ForkedCopyGoesOn",
                    "FORK_RETURNS",
                    6,
                    "hook ModuleCreate",
                    {"hook ModuleCreate: the library forked, and the copy, process ",
                     ", went on as the probe's and wrote to its channel"},
                    {},
                    "processes",
                    {"no process that the libraries' code started was left running"}},
       SHostileCase{"ClosesEveryFile",
                    "CLOSES_FILES",
                    6,
                    "hook ModuleCreate",
                    {"hook ModuleCreate: the library closed the probe's channel" + AFTER_STARTUP},
                    {"objects", "threads", "processes"},
                    "objects",
                    {"the library closed the probe's channel"}}});
#endif
  return cases;
}

// The cases are made by a function, so the platform's own can be added under #if; a macro's
// arguments are no place for such a directive.
INSTANTIATE_TEST_SUITE_P(Libraries, ProbeHostileLibraryTest, testing::ValuesIn(HostileCases()),
                         [](const auto &info) { return info.param.szName; });

TEST(ProbeTest, ATimeLimitOfOneSecondEndsAHangingRunWithinSeconds) {
  // The stages and the three checks that call the hooks hang, a second each: a probe that waits
  // its default of ten seconds for any of them takes longer than the bound.
  const auto start = std::chrono::steady_clock::now();
  const SProbeRun result = RunProbe({"--timeout", "1", BrokenModulePath("HOOK_HANG")});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.nExitStatus, 6) << result.err;
  EXPECT_THAT(result.err, HasSubstr("no answer within 1 s"));
  // Four waits of a second come to about 4 s, which leaves some 5 s for starting processes on a
  // slow machine. A single wait of the default ten seconds already goes over the 9.
  EXPECT_LT(elapsed, std::chrono::seconds(9)) << "--timeout 1 was not honoured";
}

// Runs the probe on the case, with --json if `bJson`, and checks the exit status and the one
// line on standard error.
SProbeRun RunCase(const SBrokenCase &c, bool bJson) {
  std::vector<std::string> args = c.args;
  // In front of everything else, so the case's own arguments keep their order.
  if (bJson)
    args.insert(args.begin(), "--json");
  const SProbeRun result = RunProbe(args);
  ExpectFailure(result, c.nExitStatus, c.errorParts);
  return result;
}

} // namespace

TEST_P(ProbeBrokenLibraryTest, JsonReportNamesTheFailedStageAndChecks) {
  const SBrokenCase &c = GetParam();
  // GTEST_SKIP returns from the test, so the probe is not even started for such a case.
  if (!c.bUnderSanitizers && IsSanitizedBuild())
    GTEST_SKIP() << "the sanitizers' allocator replaces the one this case is about";
  const SProbeRun result = RunCase(c, true);
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
  ExpectJsonVerdict(report, c.nExitStatus, c.failedStage);
  // No stage ended, so the list must be empty. It has a branch of its own because back() on an
  // empty array is undefined.
  if (c.lastStage.empty()) {
    EXPECT_EQ(report["stages"], json::array());
  } else {
    EXPECT_EQ(report["stages"].back(), c.lastStage) << report["stages"];
  }
  std::set<std::string> failed;
  // The detail of the first check that failed, in the report's order. `detailParts` is held
  // against this one alone, even if a case fails several checks.
  std::string firstDetail;
  for (const json &check : report["checks"]) {
    if (check["passed"] == true)
      continue;
    failed.insert(check["name"].get<std::string>());
    if (firstDetail.empty())
      firstDetail = check["detail"];
  }
  // Exact equality again, so a fault may not make other checks fail than those the case names.
  EXPECT_EQ(failed, c.failedChecks) << report["checks"];
  for (const std::string &part : c.detailParts)
    EXPECT_THAT(firstDetail, HasSubstr(part));
}

TEST_P(ProbeBrokenLibraryTest, TextReportKeepsTheLinesBeforeTheFailure) {
  const SBrokenCase &c = GetParam();
  if (!c.bUnderSanitizers && IsSanitizedBuild())
    GTEST_SKIP() << "the sanitizers' allocator replaces the one this case is about";
  const SProbeRun result = RunCase(c, false);
  // substr(5) drops "hook " from the stage's name: "hook ModuleCreate" must appear as "
  // ModuleCreate: returned".
  if (c.lastStage.starts_with("hook ")) {
    EXPECT_THAT(result.out, HasSubstr("  " + c.lastStage.substr(5) + ": returned\n"));
  }
  // The hook that failed may be named as the failure, but never as one that returned.
  if (c.failedStage.starts_with("hook ")) {
    EXPECT_THAT(result.out, testing::Not(HasSubstr("  " + c.failedStage.substr(5) + ": returned")));
  }
  // With no stage ended, the failure is the first thing in the report, with no heading or binding
  // before it.
  if (c.lastStage.empty()) {
    EXPECT_THAT(result.out, testing::StartsWith("failed: ")) << "nothing else ended";
  }
  // The newline stays on the message, so the report's line must end where the one on standard
  // error does.
  if (!c.failedStage.empty()) {
    const std::string message = result.err.substr(std::string("editor-module-probe: ").size());
    EXPECT_THAT(result.out, HasSubstr("failed: " + message)) << "the report says what stopped it";
  }
  for (const std::string &check : c.failedChecks)
    EXPECT_THAT(result.out, HasSubstr("  " + check + ": FAILED: "));
  if (c.failedChecks.contains("preloads")) {
    // An empty key is not all there is to say: the line names the copy the providers fill.
    const std::string intro =
        "types under \"Units\": 0 (the preloaded providers record theirs into ";
    // The line is intro, path and end. The position is asserted first, as substr() throws if it is
    // given npos.
    const std::size_t nAt = result.out.find(intro);
    ASSERT_NE(nAt, std::string::npos) << result.out;
    const std::string line = result.out.substr(nAt, result.out.find('\n', nAt) - nAt);
    const std::string end = ", not into this library)";
    // Asserted because the length below is an unsigned subtraction: only a line that holds both
    // the intro and this end leaves exactly the path between them.
    ASSERT_THAT(line, testing::EndsWith(end));
    // The copy by the loader's name for it, which may be a link such as the SONAME's.
    const std::string copy = line.substr(intro.size(), line.size() - intro.size() - end.size());
    // equivalent() compares the files and not the spelling of their paths.
    EXPECT_TRUE(std::filesystem::equivalent(copy, ModuleLibraryPath())) << line;
  }
}

} // namespace NPlatformTest
