//===- tools/probe/Windows/JobObject.h - Processes held together, to be ended -*- C++ -*-===//
//
// A job holds a process and every process it starts, and the processes those start, however
// they leave their parents: what a library starts cannot leave it. Used by the probe for each
// child, and by the tests for each run of the probe.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/Handle.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace NProbe {

/// A job object that ends every process in it once its last handle is closed.
class CJobObject {
public:
  /// Throws std::runtime_error, with the system's message, if the system makes none.
  CJobObject()
      : m_hJob(::CreateJobObjectW(nullptr, nullptr)),
        m_hPort(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{m_hJob.Get(), m_hPort.Get()};
    if (m_hJob.Get() == nullptr || m_hPort.Get() == nullptr ||
        !::SetInformationJobObject(m_hJob.Get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) ||
        !::SetInformationJobObject(m_hJob.Get(), JobObjectAssociateCompletionPortInformation, &port,
                                   sizeof port))
      throw std::runtime_error("cannot make a job object: " +
                               NModuleLoader::SystemMessage(::GetLastError()));
  }

  HANDLE Get() const { return m_hJob.Get(); }

  /// The processes in the job but those of `skipped`, each as "PID (name)", the name that of
  /// its program's file, in the job's order. A process that ended meanwhile is left out: it was
  /// not left running.
  std::vector<std::string> Processes(const std::vector<DWORD> &skipped) const {
    // Room for more processes than a library starts; beyond it, the first are named, and all
    // are ended all the same.
    std::vector<ULONG_PTR> buffer(1024);
    const auto pIds = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(buffer.data());
    if (!::QueryInformationJobObject(m_hJob.Get(), JobObjectBasicProcessIdList, pIds,
                                     static_cast<DWORD>(buffer.size() * sizeof buffer[0]),
                                     nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA)
      return {};
    std::map<DWORD, std::string> names;
    const CHandle hSnapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL bMore = ::Process32FirstW(hSnapshot.Get(), &entry); bMore;
         bMore = ::Process32NextW(hSnapshot.Get(), &entry))
      names[entry.th32ProcessID] = NModuleLoader::ToUtf8(entry.szExeFile);
    std::vector<std::string> processes;
    for (DWORD i = 0; i < pIds->NumberOfProcessIdsInList; ++i) {
      const auto nId = static_cast<DWORD>(pIds->ProcessIdList[i]);
      const auto pName = names.find(nId);
      if (pName != names.end() && std::find(skipped.begin(), skipped.end(), nId) == skipped.end())
        processes.push_back(std::to_string(nId) + " (" + pName->second + ")");
    }
    return processes;
  }

  /// Ends every process in the job and waits until none is left. The job's port wakes the wait
  /// as they end; the job's count decides, since the system does not promise to post every
  /// message. Each recount ends the job's processes again: one that a process of the job was
  /// starting as the first ending came joins the job after it.
  void EndAll() const {
    for (;;) {
      ::TerminateJobObject(m_hJob.Get(), EXIT_FAILURE);
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
      if (!::QueryInformationJobObject(m_hJob.Get(), JobObjectBasicAccountingInformation,
                                       &accounting, sizeof accounting, nullptr) ||
          accounting.ActiveProcesses == 0)
        return;
      DWORD nMessage = 0;
      ULONG_PTR nKey = 0;
      OVERLAPPED *pProcess = nullptr;
      constexpr DWORD RECOUNT_MILLISECONDS = 100;
      ::GetQueuedCompletionStatus(m_hPort.Get(), &nMessage, &nKey, &pProcess, RECOUNT_MILLISECONDS);
    }
  }

private:
  CHandle m_hJob;
  CHandle m_hPort; // Where the job posts as its processes come and go.
};

} // namespace NProbe
