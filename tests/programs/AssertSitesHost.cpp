//===- tests/programs/AssertSitesHost.cpp - An editor with an axis check of its own ===//
//
// assert-sites-host [--preload PROVIDER] [--ignore SITE]...
//
// An editor that compiles Misc/Geom.h and calls CQuat::FromAngleAxis itself, so that it holds its
// own copy of the axis check and of the check's bIgnore flag. It loads PROVIDER, if given,
// RTLD_GLOBAL (as a host that shares a provider's symbols with later libraries does), then the
// module library; sets the bIgnore flag of each SITE named; then runs the check of every site
// once on the axis (0, 0, 2), which fails it, and prints one line per site, in this order:
// "<site>\treported" or "<site>\tsilent". Its reporter counts the reports and carries on.
//
// The sites:
//   library    the module library's CQuat::FromAngleAxis and flag, bound by name on its handle
//   host       this executable's own; its flag is found by name in the global scope, so only a
//              build that exports it can set it
//   provider   PROVIDER's, bound by name on its handle (ProviderFromAngleAxis)
//
// The flag of each SITE named must lie in the object that holds that site's code; if it does not,
// or on a bad command line, the exit status is 2. It is 1 if a library cannot be loaded.
//
// Built twice: exporting everything (-rdynamic), and exporting only the reporter.
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"
#include "tools/loader/ModuleLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using NModuleLoader::CModuleLibrary;

int g_nReports = 0;

/// One copy of the axis check: the code that holds it, and the flag that should silence it.
struct SSite {
  const char *szName;
  CModuleLibrary::FromAngleAxisFunction pFromAngleAxis;
  bool *pIgnore; // Where the loader finds the flag by name; null if it finds none.
};

void HostFromAngleAxis(CQuat *pQuat, float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                       bool bNormalizeAxis) {
  pQuat->FromAngleAxis(fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
}

/// True when both addresses lie in one loaded object.
bool SameObject(const void *pFirst, const void *pSecond) {
  Dl_info first{};
  Dl_info second{};
  return dladdr(pFirst, &first) != 0 && dladdr(pSecond, &second) != 0 &&
         first.dli_fbase == second.dli_fbase;
}

void *EntryAddress(const CModuleLibrary &library, const NModuleLoader::SEntryName &entry) {
  for (const NModuleLoader::SBinding &binding : library.GetBindings())
    if (binding.pEntry == &entry)
      return binding.pAddress;
  return nullptr;
}

int Fail(const std::string &message, int nStatus) {
  std::fprintf(stderr, "assert-sites-host: %s\n", message.c_str());
  return nStatus;
}

/// Sets the flag of each site in `ignored`; the exit status of a failure, or 0.
int SetFlags(const std::vector<SSite> &sites, const std::vector<std::string> &ignored) {
  for (const std::string &name : ignored) {
    const SSite *pSite = nullptr;
    for (const SSite &site : sites)
      if (name == site.szName)
        pSite = &site;
    if (pSite == nullptr)
      return Fail("no site " + name, 2);
    if (pSite->pIgnore == nullptr ||
        !SameObject(pSite->pIgnore, reinterpret_cast<const void *>(pSite->pFromAngleAxis)))
      return Fail("the " + name + " site's flag is not found in the object that holds it", 2);
    *pSite->pIgnore = true;
  }
  return 0;
}

} // namespace

EBSUReport NBSU::ReportAssert(const char *, const char *, const char *, int) {
  ++g_nReports;
  return BSU_REPORT_CONTINUE;
}

int main(int argc, char **argv) {
  const char *szProvider = nullptr;
  std::vector<std::string> ignored;
  for (int nArg = 1; nArg < argc; ++nArg) {
    if (std::strcmp(argv[nArg], "--preload") == 0 && nArg + 1 < argc)
      szProvider = argv[++nArg];
    else if (std::strcmp(argv[nArg], "--ignore") == 0 && nArg + 1 < argc)
      ignored.push_back(argv[++nArg]);
    else
      return Fail(std::string("unknown argument ") + argv[nArg] +
                      "; usage: assert-sites-host [--preload PROVIDER] [--ignore SITE]...",
                  2);
  }
  const char *const FLAG = NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled;
  try {
    void *pProvider = nullptr;
    if (szProvider != nullptr &&
        (pProvider = dlopen(szProvider, RTLD_NOW | RTLD_GLOBAL)) == nullptr)
      return Fail(dlerror(), 1);
    const auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);

    std::vector<SSite> sites = {
        {"library",
         reinterpret_cast<CModuleLibrary::FromAngleAxisFunction>(
             EntryAddress(*pLibrary, NModuleLoader::FROM_ANGLE_AXIS)),
         pLibrary->GetAngleAxisCheckIgnoreFlag()},
        {"host", &HostFromAngleAxis, static_cast<bool *>(dlsym(RTLD_DEFAULT, FLAG))}};
    if (pProvider != nullptr) {
      auto pFromAngleAxis = reinterpret_cast<CModuleLibrary::FromAngleAxisFunction>(
          dlsym(pProvider, "ProviderFromAngleAxis"));
      if (pFromAngleAxis == nullptr)
        return Fail(std::string(szProvider) + " lacks ProviderFromAngleAxis", 2);
      sites.push_back({"provider", pFromAngleAxis, static_cast<bool *>(dlsym(pProvider, FLAG))});
    }
    if (const int nStatus = SetFlags(sites, ignored))
      return nStatus;

    for (const SSite &site : sites) {
      const int nReportsBefore = g_nReports;
      CQuat quat;
      site.pFromAngleAxis(&quat, 3.14159274f, 0, 0, 2, false);
      std::printf("%s\t%s\n", site.szName, g_nReports > nReportsBefore ? "reported" : "silent");
    }
  } catch (const std::exception &error) {
    return Fail(error.what(), 1);
  }
  return 0;
}
