//===- runtime/MinGW/RuntimeRelease.cpp - The linked-in C++ runtime's buffers go at unload ---===//
//
// MinGW links the C++ runtime into every DLL. At each load its start-up allocates the buffer it
// throws from when memory runs out (some 73 KiB, from the C runtime's heap), and nothing of its
// own frees it: where the runtime is shared, the buffer lives as long as the process. In a DLL
// that is loaded again and again, every unload would leave one behind. The runtime frees the
// buffer in __gnu_cxx::__freeres, which it provides for a process's last moments (glibc calls
// it at exit); a DLL calls it as its own last moment.
//
// The call is the destructor of an object that is built before any other static object of the
// DLL (priority 101, the first a program may use). Destructors run in the reverse order, so this
// one comes after every other: no code of the DLL can throw once the buffer is gone.
//
//===----------------------------------------------------------------------------===//

namespace __gnu_cxx {
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

struct SRuntimeRelease {
  ~SRuntimeRelease() { __gnu_cxx::__freeres(); }
};

[[gnu::init_priority(101)]] const SRuntimeRelease g_runtimeRelease{};

} // namespace
