//===- tools/probe/Unix/ChildNote.cpp - What a child can tell only by dying ------===//
//
// The filter is libseccomp's: a signal system call whose target is the probe, its process group
// or every process raises SIGSYS in the calling thread instead of being made. The handler notes
// the call, with its target and signal from the thread's registers, and ends the child at once,
// in the stage that made the call.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Unix/ChildNote.h"

#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace NProbe {

namespace {

enum class ENoted : int { NOTHING, SIGNAL, LOST_CHANNEL };

} // namespace

struct CChildNote::SPage {
  std::atomic<ENoted> noted;
  pid_t nProbe;
  pid_t nProbeGroup;
  long nSyscall;
  long nTarget;
  long nSignal; // -1 for a call that sends none (pidfd_open).
};

namespace {

CChildNote::SPage *g_pPage = nullptr; // The child's, for its handler.

// The arguments of the system call that a SIGSYS of the filter interrupted.
long Argument(const ucontext_t &context, int nIndex) {
#if defined(__x86_64__)
  constexpr int REGISTERS[] = {REG_RDI, REG_RSI, REG_RDX};
  return static_cast<long>(context.uc_mcontext.gregs[REGISTERS[nIndex]]);
#elif defined(__aarch64__)
  return static_cast<long>(context.uc_mcontext.regs[nIndex]);
#else
  static_cast<void>(context);
  static_cast<void>(nIndex);
  return 0;
#endif
}

// The system calls that send a signal to a process named by their first argument, with the
// place of the signal among their arguments, or -1 for none.
struct SSignalCall {
  int nSyscall;
  int nSignalArgument;
};
const SSignalCall SIGNAL_CALLS[] = {{SCMP_SYS(kill), 1},
                                    {SCMP_SYS(tkill), 1},
                                    {SCMP_SYS(tgkill), 2},
                                    {SCMP_SYS(rt_sigqueueinfo), 1},
                                    {SCMP_SYS(rt_tgsigqueueinfo), 2},
                                    {SCMP_SYS(pidfd_open), -1}};

void OnTrappedCall(int, siginfo_t *pInfo, void *pContext) {
  CChildNote::SPage &page = *g_pPage;
  ENoted expected = ENoted::NOTHING;
  if (page.noted.compare_exchange_strong(expected, ENoted::SIGNAL)) {
    const ucontext_t &context = *static_cast<const ucontext_t *>(pContext);
    page.nSyscall = pInfo->si_syscall;
    page.nTarget = static_cast<int>(Argument(context, 0));
    page.nSignal = -1;
    for (const SSignalCall &call : SIGNAL_CALLS)
      if (call.nSyscall == pInfo->si_syscall && call.nSignalArgument >= 0)
        page.nSignal = static_cast<int>(Argument(context, call.nSignalArgument));
  }
  ::syscall(SYS_kill, ::getpid(), SIGKILL);
}

std::string SignalName(long nSignal) {
  const char *szName = ::sigabbrev_np(static_cast<int>(nSignal));
  return szName != nullptr ? std::string("SIG") + szName : "signal " + std::to_string(nSignal);
}

} // namespace

CChildNote::CChildNote() {
  void *pPage =
      ::mmap(nullptr, sizeof(SPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (pPage == MAP_FAILED)
    throw std::runtime_error(std::string("cannot share a page with a child process: ") +
                             std::strerror(errno));
  m_pPage = new (pPage) SPage{ENoted::NOTHING, 0, 0, 0, 0, 0};
}

CChildNote::~CChildNote() {
  ::munmap(m_pPage, sizeof(SPage));
}

bool CChildNote::GuardTheProbe(pid_t nProbe, pid_t nProbeGroup) {
  m_pPage->nProbe = nProbe;
  m_pPage->nProbeGroup = nProbeGroup;
  g_pPage = m_pPage;
  struct sigaction action {};
  action.sa_sigaction = &OnTrappedCall;
  action.sa_flags = SA_SIGINFO;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGSYS, &action, nullptr);

  const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr)
    return false;
  // 0 is the caller's own process group, which in an editor is the editor's.
  const pid_t targets[] = {nProbe, -nProbeGroup, 0, -1};
  bool bAdded = true;
  for (const SSignalCall &call : SIGNAL_CALLS)
    for (pid_t nTarget : targets) {
      // A pid_t is 32 bits of the register; the signal 0 only asks whether a process exists.
      const scmp_arg_cmp target = {0, SCMP_CMP_MASKED_EQ, 0xffffffffu,
                                   static_cast<std::uint32_t>(nTarget)};
      const scmp_arg_cmp signal = {static_cast<unsigned>(call.nSignalArgument), SCMP_CMP_NE, 0, 0};
      bAdded =
          bAdded &&
          (call.nSignalArgument < 0
               ? ::seccomp_rule_add(filter, SCMP_ACT_TRAP, call.nSyscall, 1, target) == 0
               : ::seccomp_rule_add(filter, SCMP_ACT_TRAP, call.nSyscall, 2, target, signal) == 0);
    }
  const bool bLoaded = bAdded && ::seccomp_load(filter) == 0;
  ::seccomp_release(filter);
  return bLoaded;
}

void CChildNote::EndForLostChannel() {
  ENoted expected = ENoted::NOTHING;
  m_pPage->noted.compare_exchange_strong(expected, ENoted::LOST_CHANNEL);
  ::_exit(EXIT_FAILURE);
}

std::string CChildNote::Describe() const {
  const SPage &page = *m_pPage;
  switch (page.noted.load()) {
  case ENoted::NOTHING:
    break;
  case ENoted::LOST_CHANNEL:
    return "closed the probe's channel";
  case ENoted::SIGNAL: {
    // -1 first: in the sandbox the probe's stand-in is process 1, and its group -1's negation.
    std::string target;
    if (page.nTarget == -1)
      target = "every process it may signal";
    else if (page.nTarget == page.nProbe)
      target = "the probe";
    else
      target = "the probe's process group";
    if (page.nSignal < 0)
      return "reached for " + target + " with pidfd_open, to signal it";
    return "sent " + SignalName(page.nSignal) + " to " + target;
  }
  }
  return "";
}

} // namespace NProbe
