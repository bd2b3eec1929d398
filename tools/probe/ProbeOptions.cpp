//===- tools/probe/ProbeOptions.cpp - The probe's command line -------------------===//
#include "tools/probe/ProbeOptions.h"

#include "tools/loader/HookCalls.h"

#include <sstream>

namespace NProbe {

const char *const PROBE_HELP = R"(usage: editor-module-probe [options] LIBRARY

Loads the module library LIBRARY the way the editor does, binds every entry by its mangled
name, drives the nine lifecycle hooks of its editor module, lists the types recorded under the
keys asked for, and reports what happened.

options:
  --preload LIB    load LIB first (repeatable, in order): libraries linked against the module
                   library, whose start-up records types
  --hooks ORDER    the hooks to call: "slots" (the default: the order of IEditorModule's slots),
                   "reverse", "none", or a comma-separated list of hook names, such as
                   ModuleStartup,ModuleCreate,ModuleDestroy,ModuleShutdown
  --key K          list the type names recorded under K, in recording order, each with whether
                   its factory is null (repeatable)
  --json           write one JSON document to standard output instead of the text report
  --unload         close the libraries at the end and report whether the module library was
                   unmapped
  --help           show this text
  --version        show the probe's version, which is the package's

The hooks: ModuleStartup ModuleShutdown ModuleCreate ModuleDestroy ModuleCreateControls
  ModulePostCreateControls ModulePreDestroyControls ModuleDestroyControls
  ModulePostCreateMainFrame

Names are bytes. The text report quotes them, writing every byte outside printable ASCII (and
quotes and backslashes) as \xHH. The JSON report writes well-formed UTF-8 as it is and each byte
that is not as U+FFFD; a key or name that is not well-formed UTF-8 carries its exact bytes in
hexadecimal beside it ("keyHex", "nameHex").

exit status:
  0  success
  1  a library could not be loaded: no such file, or not a loadable library
  2  a bad command line
  3  LIBRARY lacks an entry of a module library
  4  --unload was given and the module library stayed mapped
Errors are one line on standard error.
)";

namespace {

std::vector<std::size_t> ParseHookOrder(const std::string &order) {
  std::vector<std::size_t> slots;
  if (order == "none")
    return slots;
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    slots.push_back(i);
  if (order == "slots")
    return slots;
  if (order == "reverse")
    return {slots.rbegin(), slots.rend()};

  slots.clear();
  std::istringstream names(order);
  for (std::string name; std::getline(names, name, ',');) {
    std::size_t nSlot = 0;
    while (nSlot < NModuleLoader::HOOK_COUNT && name != NModuleLoader::HOOK_CALLS[nSlot].szName)
      ++nSlot;
    if (nSlot == NModuleLoader::HOOK_COUNT)
      throw CUsageError("unknown hook \"" + name + "\" in --hooks (see --help)");
    slots.push_back(nSlot);
  }
  if (slots.empty())
    throw CUsageError("--hooks names no hook (see --help)");
  return slots;
}

} // namespace

SProbeOptions ParseProbeOptions(const std::vector<std::string> &argv) {
  SProbeOptions options;
  options.hookSlots = ParseHookOrder("slots");
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string &arg = argv[i];
    const auto Value = [&]() -> const std::string & {
      if (i + 1 >= argv.size())
        throw CUsageError(arg + " needs a value (see --help)");
      return argv[++i];
    };
    if (arg == "--help")
      options.bHelp = true;
    else if (arg == "--version")
      options.bVersion = true;
    else if (arg == "--json")
      options.bJson = true;
    else if (arg == "--unload")
      options.bUnload = true;
    else if (arg == "--preload")
      options.preloads.push_back(Value());
    else if (arg == "--key")
      options.keys.push_back(Value());
    else if (arg == "--hooks")
      options.hookSlots = ParseHookOrder(Value());
    else if (arg.starts_with("-") && arg != "-")
      throw CUsageError("unknown option " + arg + " (see --help)");
    else
      operands.push_back(arg);
  }
  if (options.bHelp || options.bVersion)
    return options;
  if (operands.size() != 1)
    throw CUsageError(operands.empty() ? "no LIBRARY given (see --help)"
                                       : "more than one LIBRARY given (see --help)");
  options.library = operands[0];
  return options;
}

} // namespace NProbe
