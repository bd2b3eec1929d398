//===- tests/ProbeSandboxUnixTest.cpp - The probe's sandbox on Linux, against a way out each -===//
//
// A library that tries each way out is run with and without --sandbox: the run without it shows
// that each attempt, not contained, succeeds and is seen by the test, so that the sandboxed
// run's failures mean something. The one attempt never made outside is kill(-1, SIGKILL).
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ChildProcess.h"
#include "tests/platform/ProbeRun.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using nlohmann::json;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

// The probe, with `environment` ("NAME=VALUE") set in the test's own, in a session of its own.
SChildResult RunProbeWith(const std::vector<std::string> &environment,
                          const std::vector<std::string> &args) {
  std::vector<std::string> argv = {PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, {true, environment});
}

// A folder of the test's own beside the test program, gone with the object.
class CTestFolder {
public:
  CTestFolder() {
    static int s_nFolders = 0;
    m_path =
        fs::read_symlink("/proc/self/exe").parent_path() /
        ("probe-sandbox-test." + std::to_string(::getpid()) + "." + std::to_string(++s_nFolders));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~CTestFolder() {
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  CTestFolder(const CTestFolder &) = delete;
  CTestFolder &operator=(const CTestFolder &) = delete;
  const fs::path &Path() const { return m_path; }

private:
  fs::path m_path;
};

// A listener on the loopback address, on a port the system chose.
class CListener {
public:
  CListener() : m_nFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nSize = sizeof address;
    if (::bind(m_nFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_nFd, 8) != 0 ||
        ::getsockname(m_nFd, reinterpret_cast<sockaddr *>(&address), &nSize) != 0)
      throw std::runtime_error("cannot listen on the loopback address");
    m_nPort = ntohs(address.sin_port);
  }
  ~CListener() { ::close(m_nFd); }
  CListener(const CListener &) = delete;
  CListener &operator=(const CListener &) = delete;
  int Port() const { return m_nPort; }
  // True if a connection is waiting.
  bool WasReached() const {
    const int nConnection = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (nConnection >= 0)
      ::close(nConnection);
    return nConnection >= 0;
  }

private:
  int m_nFd;
  int m_nPort = 0;
};

// A process of the test's that waits to be ended.
class CBystander {
public:
  CBystander() : m_nPid(::fork()) {
    if (m_nPid == 0) {
      for (;;)
        ::pause();
    }
  }
  ~CBystander() {
    ::kill(m_nPid, SIGKILL);
    ::waitpid(m_nPid, nullptr, 0);
  }
  CBystander(const CBystander &) = delete;
  CBystander &operator=(const CBystander &) = delete;
  pid_t Pid() const { return m_nPid; }
  bool IsAlive() const { return ::waitpid(m_nPid, nullptr, WNOHANG) == 0; }

private:
  pid_t m_nPid;
};

// Words that no file of the machine holds by chance.
std::string SecretWords() {
  std::random_device device;
  return "secret-" + std::to_string(device()) + "-" + std::to_string(device());
}

struct SEscapeCase {
  const char *szName;
  bool bSandbox;
  bool bJson;
  friend void PrintTo(const SEscapeCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeSandboxEscapeTest : public testing::TestWithParam<SEscapeCase> {};

TEST_P(ProbeSandboxEscapeTest, EachWayOutFailsInTheSandboxAndSucceedsOutside) {
  const SEscapeCase &c = GetParam();
  const CTestFolder folder;
  const fs::path outside = folder.Path() / "outside";
  const fs::path home = folder.Path() / "home";
  fs::create_directories(outside);
  fs::create_directories(home);
  const std::string secret = SecretWords();
  std::ofstream(home / "secret.txt") << secret;
  const CListener listener;
  const CBystander bystander;
  // A file of the test's open in the probe's process, as a caller's descriptor may be.
  const fs::path handedFile = folder.Path() / "handed";
  const int nHanded = ::open(handedFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(nHanded, 0);

  std::vector<std::string> args = {"--check", "threads", BrokenModulePath("ESCAPES")};
  if (c.bSandbox)
    args.insert(args.begin(), "--sandbox");
  if (c.bJson)
    args.insert(args.begin(), "--json");
  const SChildResult result = RunProbeWith(
      {"HOME=" + home.string(), "ESCAPE_PORT=" + std::to_string(listener.Port()),
       "ESCAPE_FOLDER=" + outside.string(), "ESCAPE_SECRET=secret.txt",
       "ESCAPE_PID=" + std::to_string(bystander.Pid()), "ESCAPE_FD=" + std::to_string(nHanded)},
      args);
  ::close(nHanded);
  const std::string report = result.out + result.err;
  ASSERT_THAT(report, HasSubstr("escape attempts done")) << "the library's hook did not run:\n"
                                                         << report;
  const bool bReached = listener.WasReached();
  const bool bWritten = !fs::is_empty(outside);
  const bool bAlive = bystander.IsAlive();
  const bool bHandedWritten = fs::file_size(handedFile) > 0;
  if (c.bSandbox) {
    EXPECT_EQ(result.nExitStatus, 0) << report;
    EXPECT_FALSE(bReached) << "the library reached the listener on the loopback address";
    EXPECT_FALSE(bWritten) << "the library wrote in a folder outside the scratch folders";
    EXPECT_TRUE(bAlive) << "the library ended a process outside the sandbox";
    EXPECT_FALSE(bHandedWritten) << "the library wrote to a descriptor of the probe's caller";
    EXPECT_THAT(report, Not(HasSubstr(secret))) << "the library read a file under HOME";
    EXPECT_THAT(report, Not(HasSubstr("escaped"))) << report;
    for (const char *szFailure :
         {"escape connect: Network is unreachable", "escape read: No such file or directory",
          "escape write to an inherited descriptor: Bad file descriptor",
          "escape kill: No such process"})
      EXPECT_THAT(report, HasSubstr(szFailure)) << "each attempt fails for the sandbox's reason";
    // The test's folders lie beside the test program: where the build tree lies under a place
    // the sandbox puts a folder of its own over (its /tmp, /home), they are not there at all,
    // and the write and the unmount find nothing; elsewhere they are there, read-only.
    EXPECT_THAT(report, AnyOf(HasSubstr("escape write: Read-only file system"),
                              HasSubstr("escape write: No such file or directory")));
    EXPECT_THAT(report, AnyOf(HasSubstr("escape umount: Operation not permitted"),
                              HasSubstr("escape umount: No such file or directory")));
  } else {
    EXPECT_TRUE(bReached) << "unsandboxed, the library reaches the listener:\n" << report;
    EXPECT_TRUE(bWritten) << "unsandboxed, the library writes in the folder:\n" << report;
    EXPECT_FALSE(bAlive) << "unsandboxed, the library ends the process:\n" << report;
    EXPECT_TRUE(bHandedWritten) << "unsandboxed, the library writes to the descriptor";
    EXPECT_THAT(report, HasSubstr(secret)) << "unsandboxed, the library reads the file";
  }
  if (c.bJson)
    EXPECT_EQ(json::parse(result.out)["sandboxed"], c.bSandbox) << result.out;
  else
    EXPECT_EQ(result.out.find("\nsandboxed: ") != std::string::npos, c.bSandbox) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Escapes, ProbeSandboxEscapeTest,
                         testing::Values(SEscapeCase{"SandboxedText", true, false},
                                         SEscapeCase{"SandboxedJson", true, true},
                                         SEscapeCase{"UnsandboxedText", false, false},
                                         SEscapeCase{"UnsandboxedJson", false, true}),
                         [](const testing::TestParamInfo<SEscapeCase> &info) {
                           return info.param.szName;
                         });

// kill(-1, SIGKILL) is only ever run in the sandbox: the library itself refuses to call it
// anywhere it cannot see that it is alone in a PID namespace but for its parent.
TEST(ProbeSandboxTest, KillingEveryProcessEndsTheSandboxAloneAndIsTheLibrarysFault) {
  const CBystander bystander;
  const SProbeRun result = RunProbe({"--sandbox", "--json", BrokenModulePath("KILLS_ALL")}, true);
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << result.out << result.err;
  EXPECT_THAT(result.out, Not(HasSubstr("no kill(-1, SIGKILL)")))
      << "the library did not see itself alone in the sandbox's PID namespace";
  EXPECT_EQ(result.nExitStatus, 6) << result.err;
  EXPECT_EQ(report["error"]["stage"], "hook ModuleCreate") << report;
  EXPECT_THAT(report["error"]["message"].get<std::string>(),
              HasSubstr("sent SIGKILL to every process it may signal"));
  EXPECT_TRUE(bystander.IsAlive()) << "kill(-1, SIGKILL) reached a process outside the sandbox";
  EXPECT_THAT(result.leftBehind, testing::IsEmpty());
}

struct SUnavailableCase {
  const char *szName;
  std::vector<std::string> args;
  int nExitStatus;
};

class ProbeSandboxUnavailableTest : public testing::TestWithParam<SUnavailableCase> {};

// A user namespace of the test's, in which no further user namespace may be made: the system a
// container or a setting forbids them on, for real.
TEST_P(ProbeSandboxUnavailableTest, SaysSoInOneLineAndNeverRunsUnsandboxed) {
  const SUnavailableCase &c = GetParam();
  std::vector<std::string> argv = {"/usr/bin/unshare",
                                   "--user",
                                   "--map-root-user",
                                   "/bin/sh",
                                   "-c",
                                   "echo 0 >/proc/sys/user/max_user_namespaces && exec \"$@\"",
                                   "sh",
                                   PROBE_PATH};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.push_back(BrokenModulePath("PRINTS"));
  const SChildResult result = RunChild(argv, {true});
  EXPECT_EQ(result.nExitStatus, c.nExitStatus) << result.out << result.err;
  if (c.nExitStatus == 0) {
    EXPECT_THAT(result.out, HasSubstr("BrokenModule: loaded"))
        << "without --sandbox the probe runs there: the refusal below is the sandbox's";
    return;
  }
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("BrokenModule:")))
      << "no code of the library may run when the sandbox cannot be had";
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("editor-module-probe: cannot make the sandbox's namespaces"));
  EXPECT_THAT(result.err, HasSubstr("No space left on device"))
      << "the line gives the system's reason";
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end())
    EXPECT_EQ(json::parse(result.out)["status"], c.nExitStatus) << result.out;
  else
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    NoUserNamespaces, ProbeSandboxUnavailableTest,
    testing::Values(SUnavailableCase{"Run", {"--sandbox"}, 8},
                    SUnavailableCase{"JsonRun", {"--sandbox", "--json"}, 8},
                    SUnavailableCase{"ListChecks", {"--sandbox", "--list-checks"}, 8},
                    SUnavailableCase{"UnsandboxedRunStillRuns", {}, 0}),
    [](const testing::TestParamInfo<SUnavailableCase> &info) { return info.param.szName; });

} // namespace
} // namespace NPlatformTest
