//===- tools/probe/Windows/Sandbox.cpp - A sandbox made of a job's limits and a token ---===//
//
// What Windows gives an unprivileged process: a job that holds the child and its stand-in
// parent admits no further process and no use of what lies outside it on the desktop, and the
// child runs with a restricted token at low integrity. Files stay readable, and the network
// reachable: Windows has no namespaces (see docs/sandbox.md).
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Sandbox.h"

#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/JobObject.h"
#include "tools/probe/Windows/SandboxToken.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace NProbe {

namespace {

[[noreturn]] void Refuse(const char *szWhat) {
  throw CSandboxUnavailable(std::string("cannot make the sandbox: ") + szWhat + ": " +
                            NModuleLoader::SystemMessage(::GetLastError()));
}

} // namespace

CHandle MakeSandboxToken() {
  HANDLE hOwn = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &hOwn))
    Refuse("cannot read the probe's token");
  const CHandle own(hOwn);
  HANDLE hRestricted = nullptr;
  if (!::CreateRestrictedToken(hOwn, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                               &hRestricted))
    Refuse("cannot restrict the probe's token");
  CHandle restricted(hRestricted);
  std::vector<std::uint8_t> low(SECURITY_MAX_SID_SIZE);
  DWORD nSize = SECURITY_MAX_SID_SIZE;
  if (!::CreateWellKnownSid(WinLowLabelSid, nullptr, low.data(), &nSize))
    Refuse("cannot name the low integrity level");
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = low.data();
  if (!::SetTokenInformation(hRestricted, TokenIntegrityLevel, &label,
                             sizeof label + ::GetLengthSid(low.data())))
    Refuse("cannot lower the token's integrity");
  return restricted;
}

void ConfineJob(HANDLE hJob, DWORD nProcesses) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.BasicLimitInformation.ActiveProcessLimit = nProcesses;
  JOBOBJECT_BASIC_UI_RESTRICTIONS interface {};
  interface.UIRestrictionsClass =
      JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
      JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
      JOB_OBJECT_UILIMIT_DISPLAYSETTINGS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
      JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_EXITWINDOWS;
  if (!::SetInformationJobObject(hJob, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    Refuse("cannot limit the processes of a job");
  if (!::SetInformationJobObject(hJob, JobObjectBasicUIRestrictions, &interface, sizeof interface))
    Refuse("cannot restrict a job's use of the desktop");
}

std::string TrySandbox(const SProbeOptions &) {
  const CJobObject job;
  ConfineJob(job.Get(), 1);
  static_cast<void>(MakeSandboxToken());
  return "sandboxed: a job that starts no process and reaches no window, clipboard or desktop "
         "setting outside it; a restricted token at low integrity";
}

} // namespace NProbe
