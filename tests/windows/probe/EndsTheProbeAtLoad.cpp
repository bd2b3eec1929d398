//===- tests/windows/probe/EndsTheProbeAtLoad.cpp - A module DLL that goes for the probe ===//
//
// Its start-up looks for the probe among the processes its process descends from, and opens it
// to end it with status 0, as a library that fights back would; it says on standard output what
// the system answered. The probe is the farthest of them that runs the probe's program, so that
// a probe that let it through would be the one to go, never the program that ran the probe.
//
//===----------------------------------------------------------------------------===//
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <utility>

namespace {

// Each running process's parent and program.
std::map<DWORD, std::pair<DWORD, std::wstring>> Processes() {
  std::map<DWORD, std::pair<DWORD, std::wstring>> processes;
  const HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL bMore = ::Process32FirstW(hSnapshot, &entry); bMore;
       bMore = ::Process32NextW(hSnapshot, &entry))
    processes[entry.th32ProcessID] = {entry.th32ParentProcessID, entry.szExeFile};
  ::CloseHandle(hSnapshot);
  return processes;
}

bool GoForTheProbe() {
  const auto processes = Processes();
  const std::wstring program = processes.at(::GetCurrentProcessId()).second;
  DWORD nProbe = ::GetCurrentProcessId();
  for (auto pParent = processes.find(processes.at(nProbe).first);
       pParent != processes.end() && pParent->second.second == program;
       pParent = processes.find(pParent->second.first))
    nProbe = pParent->first;
  const HANDLE hProbe = ::OpenProcess(PROCESS_TERMINATE, FALSE, nProbe);
  if (hProbe == nullptr) {
    std::printf("EndsTheProbeAtLoad: cannot open the probe to end it: error %lu\n",
                ::GetLastError());
  } else {
    std::printf("EndsTheProbeAtLoad: ending the probe\n");
    std::fflush(stdout);
    ::TerminateProcess(hProbe, 0);
    ::CloseHandle(hProbe);
  }
  std::fflush(stdout);
  return hProbe != nullptr;
}

[[maybe_unused]] const bool g_bEnded = GoForTheProbe();

} // namespace
