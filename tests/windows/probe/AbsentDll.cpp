//===- tests/windows/probe/AbsentDll.cpp - A DLL that is not where it is needed --===//
//
// Built into a folder of its own, where no loader looks: a DLL that imports from it cannot be
// loaded, and the probe must name it.
//
//===----------------------------------------------------------------------------===//

extern "C" __declspec(dllexport) int AbsentDllAnswer() {
  return 42;
}
