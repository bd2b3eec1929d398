//===- tests/AssertSitesTest.cpp - Each module's axis check answers to its own flag ===//
//
// An editor or a provider that compiles Misc/Geom.h holds its own copy of CQuat::FromAngleAxis
// and of its check's bIgnore flag, under the same names as the module library's. Each case runs
// a child editor, assert-sites-host, that sets some of the flags and then runs every copy's check
// on an axis that fails it: a flag must silence its own module's check and no other.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ChildProcess.h"
#include "tools/loader/EntryNames.h"
#include "tools/probe/Unix/ElfImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

// Which flags are set, and what each module's check then does.
struct SSitesCase {
  const char *szName;
  const char *szHost;
  bool bPreloadProvider;
  std::vector<std::string> ignored;
  std::string expected; // One line per site: library, host, then provider if preloaded.

  friend void PrintTo(const SSitesCase &sitesCase, std::ostream *pStream) {
    *pStream << sitesCase.szName;
  }
};

class AssertSitesTest : public testing::TestWithParam<SSitesCase> {};

TEST_P(AssertSitesTest, EachFlagSilencesOnlyItsOwnModulesCheck) {
  const SSitesCase &sitesCase = GetParam();
  std::vector<std::string> args = {sitesCase.szHost};
  if (sitesCase.bPreloadProvider)
    args.insert(args.end(), {"--preload", ASSERT_SITE_PROVIDER_PATH});
  for (const std::string &site : sitesCase.ignored)
    args.insert(args.end(), {"--ignore", site});
  const SChildResult result = RunChild(args);
  EXPECT_TRUE(result.bExited) << "signal " << result.nSignal;
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.out, sitesCase.expected)
      << "a check answered to another module's flag, or to none";
}

constexpr const char *EXPORTING_ALL = ASSERT_SITES_HOST_PATH;
constexpr const char *REPORTER_ONLY = ASSERT_SITES_HOST_REPORTER_ONLY_PATH;

INSTANTIATE_TEST_SUITE_P(
    SetUps, AssertSitesTest,
    testing::Values(
        // (a) The editor's own copies come first in the loader's search.
        SSitesCase{"HostExportingAll_NoFlag",
                   EXPORTING_ALL,
                   false,
                   {},
                   "library\treported\nhost\treported\n"},
        SSitesCase{"HostExportingAll_LibraryFlag",
                   EXPORTING_ALL,
                   false,
                   {"library"},
                   "library\tsilent\nhost\treported\n"},
        SSitesCase{"HostExportingAll_HostFlag",
                   EXPORTING_ALL,
                   false,
                   {"host"},
                   "library\treported\nhost\tsilent\n"},
        // (b) A provider loaded RTLD_GLOBAL before the module library: its copies come first.
        SSitesCase{"ProviderPreloaded_NoFlag",
                   REPORTER_ONLY,
                   true,
                   {},
                   "library\treported\nhost\treported\nprovider\treported\n"},
        SSitesCase{"ProviderPreloaded_LibraryFlag",
                   REPORTER_ONLY,
                   true,
                   {"library"},
                   "library\tsilent\nhost\treported\nprovider\treported\n"},
        SSitesCase{"ProviderPreloaded_ProviderFlag",
                   REPORTER_ONLY,
                   true,
                   {"provider"},
                   "library\treported\nhost\treported\nprovider\tsilent\n"},
        // Both at once.
        SSitesCase{"Both_HostFlag",
                   EXPORTING_ALL,
                   true,
                   {"host"},
                   "library\treported\nhost\tsilent\nprovider\treported\n"},
        SSitesCase{"Both_LibraryAndProviderFlags",
                   EXPORTING_ALL,
                   true,
                   {"library", "provider"},
                   "library\tsilent\nhost\treported\nprovider\tsilent\n"}),
    [](const auto &info) { return info.param.szName; });

// The set-ups are what they claim: which binaries show the loader a flag of their own.
TEST(AssertSitesSetUpTest, OnlyTheModulesMeantToExportACopyOfTheFlagDoSo) {
  const struct {
    const char *szPath;
    bool bExportsFlag;
  } BINARIES[] = {{EXPORTING_ALL, true}, {REPORTER_ONLY, false}, {ASSERT_SITE_PROVIDER_PATH, true}};
  for (const auto &binary : BINARIES) {
    const std::vector<NProbe::SElfSymbol> symbols =
        NProbe::CElfImage::OfFile(binary.szPath).Symbols();
    const bool bExportsFlag =
        std::any_of(symbols.begin(), symbols.end(), [](const NProbe::SElfSymbol &symbol) {
          return symbol.bDefined && symbol.name == NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled;
        });
    EXPECT_EQ(bExportsFlag, binary.bExportsFlag) << binary.szPath;
  }
}

} // namespace
} // namespace NPlatformTest
