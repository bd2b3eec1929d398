//===- tools/probe/Unix/ThreadStartHook.cpp - pthread_create, noting who called it -===//
//
// The probe's program exports pthread_create (--export-dynamic-symbol), so that the libraries
// it loads, and the C++ runtime that std::thread calls, bind to it instead of the C library's.
// It notes the library whose code called it, the first on the caller's stack that the program
// did not start with, and starts the thread through the C library's (or a sanitizer's, which
// must see every thread).
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Unix/ThreadStarts.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int __interceptor_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *),
                                            void *) __attribute__((weak));

namespace {

using CreateFunction = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// The load addresses of the objects the program started with: its own, the C and C++
// runtimes', the system's. Read before main, before any library of a run is loaded.
const std::vector<std::uintptr_t> g_startObjects = [] {
  std::vector<std::uintptr_t> objects;
  ::dl_iterate_phdr(
      [](dl_phdr_info *pInfo, std::size_t, void *pObjects) {
        static_cast<std::vector<std::uintptr_t> *>(pObjects)->push_back(pInfo->dlpi_addr);
        return 0;
      },
      &objects);
  return objects;
}();

// The path of the first library on the caller's stack that the program did not start with;
// empty if there is none.
std::string CallingLibrary() {
  void *frames[64];
  const int nFrames = ::backtrace(frames, 64);
  for (int i = 1; i < nFrames; ++i) {
    Dl_info info{};
    // A return address may lie just past its caller's end.
    if (::dladdr(static_cast<char *>(frames[i]) - 1, &info) == 0 || info.dli_fname == nullptr)
      continue;
    const auto nBase = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (std::find(g_startObjects.begin(), g_startObjects.end(), nBase) == g_startObjects.end())
      return info.dli_fname;
  }
  return "";
}

struct SLaunch {
  void *(*pStart)(void *);
  void *pArgument;
  std::string starter;
};

void *Launch(void *pLaunch) {
  std::unique_ptr<SLaunch> launch(static_cast<SLaunch *>(pLaunch));
  NProbe::NoteThreadStarter(static_cast<std::uint64_t>(::gettid()), launch->starter);
  void *(*pStart)(void *) = launch->pStart;
  void *pArgument = launch->pArgument;
  launch.reset();
  return pStart(pArgument);
}

CreateFunction RealCreate() {
  if (&__interceptor_pthread_create != nullptr)
    return &__interceptor_pthread_create;
  return reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
}

} // namespace

extern "C" int pthread_create(pthread_t *pThread, const pthread_attr_t *pAttributes,
                              void *(*pStart)(void *), void *pArgument) {
  static const CreateFunction s_pCreate = RealCreate();
  auto launch = std::make_unique<SLaunch>(SLaunch{pStart, pArgument, CallingLibrary()});
  const int nError = s_pCreate(pThread, pAttributes, &Launch, launch.get());
  if (nError == 0)
    launch.release(); // The thread's, now.
  return nError;
}
