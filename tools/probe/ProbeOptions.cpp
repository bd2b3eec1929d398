//===- tools/probe/ProbeOptions.cpp - The probe's command line -------------------===//
#include "tools/probe/ProbeOptions.h"

#include "tools/loader/HookCalls.h"
#include "tools/loader/SharedLibrary.h"
#include "tools/probe/Escaping.h"
#include "tools/probe/ProbeChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <sstream>

namespace NProbe {

namespace {

const char *const DESCRIPTION = R"(Checks the module library LIBRARY the way the editor loads it.

The report: loads LIBRARY, then the --preload libraries; binds every entry by the name the
editor binds it by; calls the hooks of its editor module; lists the types recorded under each
key given with --key, in recording order, each with whether its factory is null; with --unload,
closes everything. Each stage runs in a child process with a time limit, and is reported as it
ends: a crash, an exit or a hang inside the library is that stage's failure, and so is a signal
it sends the probe, which never reaches it. What a library writes to standard output or
standard error is shown as its output, under the stage that wrote it, never among the report's
lines. Then the checks run, each in a child process of its own, judging each preload too where
they apply; --list-checks names them. Every process the libraries' code starts is ended before
the probe exits, and named by the check "processes".
)";

// Ends in a colon because Describe puts the lines of HookNameLines right after it. The four quoted
// words are the ones ParseHookOrder compares with, so a change to one needs the same change there.
const char *const HOOK_ORDERS =
    R"(Hook orders for --hooks: "lifecycle" (the default: start-up, create, create controls,
post-create controls, post-create main frame, pre-destroy controls, destroy controls, destroy,
shut-down, as an editor calls them), "slots" (the order of IEditorModule's slots), "reverse"
(of slots), "none", or hook names separated by commas, each one of these, in slot order:)";

// The hooks by name, in slot order, indented and wrapped as the text around them: the bash
// completion reads them from here (the indented lines after "Hook orders").
std::string HookNameLines() {
  constexpr std::size_t MAX_LINE = 96;
  std::string lines;
  std::string line;
  for (const NModuleLoader::SHookCall &hook : NModuleLoader::HOOK_CALLS) {
    // The 1 is the space before the name. A line of 90 characters still takes a name of 5, which
    // makes 96, but a name of 6 starts a new line. The test for an empty line keeps a blank line
    // from being written before a first name that is too long.
    if (!line.empty() && line.size() + 1 + std::strlen(hook.szName) > MAX_LINE) {
      lines += line + "\n";
      line.clear();
    }
    // The first name on a line brings the two-space indent, the later ones a single space.
    line += line.empty() ? std::string("  ") + hook.szName : std::string(" ") + hook.szName;
  }
  // The loop writes a line out only when the next name does not fit, so the last line is still
  // pending here.
  return lines + line + "\n";
}

// The raw string starts with a line break, which, after the one that ends HookNameLines, leaves a
// blank line before this text. The statuses listed repeat the EXIT_PROBE_ constants of
// ProbeOptions.h and have to change with them.
const char *const FOOTER = R"(
Names are bytes. The text report quotes them, writing every byte outside printable ASCII (and
quotes and backslashes) as \xHH. The JSON report writes well-formed UTF-8 as it is and each
ill-formed sequence as one U+FFFD; a key or name that is not well-formed UTF-8 carries its exact
bytes in hexadecimal beside it ("keyHex", "nameHex", "outputHex"). The JSON report is one
object, with what the libraries wrote in "output", each check's verdict on each library in its
"libraries", an "error" member when a stage failed, and the exit "status" last.

Exit status:
  0  success: every stage ran and every check passed
  1  a library could not be loaded (the file cannot be read, named with the cause, or the
     loader refused it, in its own words)
  2  a bad command line
  3  LIBRARY is not a module library: it lacks an entry, or it defines none itself (a provider
     of types: give it with --preload)
  4  --unload was given and the module library stayed mapped
  5  a check failed, or GetEditorModule0 or GetEditorModuleRegistrator returned null
  6  the library crashed or hung, or ended the process: a signal or an exception, abort(),
     an exit with a status, 0 included (reported as such), or the time limit inside a stage;
     or it fought the probe: it sent a signal meant for the probe or its process group,
     closed the probe's channel, or a copy of the process it made (fork) went on as the
     probe's
  7  the report could not be written (a full disk, a closed pipe)
  8  --sandbox was given and the system cannot make the sandbox (unprivileged user namespaces
     forbidden by the kernel, a container or a setting): no library code ran
A failure also gives one line on standard error saying what failed. A report is whole only if
its text ends with the line "verdict: passed" or "verdict: failed with exit status N", or if
its JSON object, which closes with the probe's last write, parses and holds "status": a report
cut off by an end of the probe's own never reads as a success, whatever the exit status.

The probe's manual, probe.md, with every check, the JSON report's members and the probe under
Wine, ships with the package's guides:
  /usr/share/doc/libeditormodulerts-dev/docs/probe.md   (the Debian package libeditormodulerts-dev)
  share/doc/EditorModuleRTS/docs/probe.md               (an installed tree, the .tar.gz)
  docs/probe.md                                         (the Windows zip))";

// The four order words count only as the whole value. In a list separated by commas they are
// looked up as hook names like any other word. An empty result is valid only for "none".
std::vector<std::size_t> ParseHookOrder(const std::string &order) {
  if (order == "lifecycle")
    return {NModuleLoader::LIFECYCLE_SLOTS.begin(), NModuleLoader::LIFECYCLE_SLOTS.end()};
  std::vector<std::size_t> slots;
  if (order == "none")
    return slots;
  // The list in slot order serves "slots" as it is and "reverse" read backwards: with three hooks,
  // {0, 1, 2} and {2, 1, 0}.
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    slots.push_back(i);
  if (order == "slots")
    return slots;
  if (order == "reverse")
    return {slots.rbegin(), slots.rend()};

  // Without this, the named hooks would be added after the full list built above.
  slots.clear();
  std::istringstream names(order);
  // Names are compared exactly, with no spaces trimmed, so "A, B" looks for " B". An empty name
  // between two commas is looked up and refused, but a single comma at the very end adds no name.
  for (std::string name; std::getline(names, name, ',');) {
    std::size_t nSlot = 0;
    while (nSlot < NModuleLoader::HOOK_COUNT && name != NModuleLoader::HOOK_CALLS[nSlot].szName)
      ++nSlot;
    if (nSlot == NModuleLoader::HOOK_COUNT)
      throw CUsageError("unknown hook \"" + name + "\" in --hooks (see --help)");
    // Repeats are kept: a hook named twice is called twice, in the places given.
    slots.push_back(nSlot);
  }
  // Reached only with an empty order, from which getline reads no name at all.
  if (slots.empty())
    throw CUsageError("--hooks names no hook (see --help)");
  return slots;
}

// Both limits go into the help text as well as the validators, so the two cannot disagree.
constexpr unsigned MAX_TIMEOUT_SECONDS = 3600;
constexpr unsigned MAX_LINGER_MILLISECONDS = 60000;

// A check of CLI11's that `value` is a whole number of `szUnit` from `nMin` to `nMax`, in the words
// of the probe's other messages.
CLI::Validator WholeNumberIn(unsigned nMin, unsigned nMax, const char *szUnit) {
  // The validator runs after this function has returned, hence the captures by value. Only the
  // pointer `szUnit` is copied, so the text it points to must live as long as the parser; the
  // callers pass literals. CLI11 takes an empty result as valid and any other as the error's text.
  return CLI::Validator(
      [=](std::string &value) -> std::string {
        unsigned nValue = 0;
        // from_chars skips no spaces and, for an unsigned type, accepts no sign, so " 5", "+5" and
        // "-5" all fail as invalid, as does an empty value.
        const auto [pEnd, error] =
            std::from_chars(value.data(), value.data() + value.size(), nValue);
        // Comparing the end pointer catches text after the digits: "10s" stops at the "s". This
        // test comes before the range test, so "99999999999s" is reported as no whole number, and
        // "99999999999" as out of range.
        if (error == std::errc::invalid_argument || pEnd != value.data() + value.size())
          return QuoteText(value) + " is not a whole number of " + szUnit;
        // The value is not quoted here because the test above leaves only digits. When it
        // overflows, from_chars does not store it in nValue, so the error code has to be tested
        // too.
        if (error == std::errc::result_out_of_range || nValue < nMin || nValue > nMax)
          return value + " is not in the range " + std::to_string(nMin) + " to " +
                 std::to_string(nMax);
        return "";
      },
      "");
}

// CLI11's help, but with LIBRARY shown as required: the parser demands it itself, after the
// options that need none (--help, --version, --list-checks) have had their say.
class CProbeFormatter final : public CLI::Formatter {
public:
  // CLI11's own version puts brackets around a positional that is not marked as required.
  // Returning the bare name leaves them out.
  std::string make_option_usage(const CLI::Option *pOption) const override {
    return make_option_name(pOption, true);
  }
};

// The options, bound to `options`; `hookOrder` receives --hooks as given. An option that may be
// repeated takes one value each time: a word after its value is LIBRARY, never a second value.
void Describe(CLI::App &app, SProbeOptions &options, std::string &hookOrder) {
  // "/path/lib.dll" is a path, never an option written the Windows way.
  app.allow_windows_style_options(false);
  app.description(std::string(DESCRIPTION) + "\n" + NModuleLoader::SEARCH_DESCRIPTION + "\n");
  app.footer(std::string(HOOK_ORDERS) + "\n" + HookNameLines() + FOOTER);
  app.formatter(std::make_shared<CProbeFormatter>());
  // expected(1) and allow_extra_args(false) limit each use of the option to one value, and TakeAll
  // gathers the values of all uses. "--key A --key B" gives {A, B}, while in "--key A x" the x is
  // left over to be LIBRARY.
  const auto repeatable = [](CLI::Option *pOption, const char *szValue) {
    pOption->type_name(szValue)->expected(1)->allow_extra_args(false)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
    return pOption;
  };
  repeatable(app.add_option("--preload", options.preloads,
                            "load LIB after LIBRARY; repeat the option for more, loaded in order "
                            "(--preload A --preload B): a provider of types"),
             "LIB");
  app.add_option("--hooks", hookOrder, "the hooks to call, in order (see below)")
      ->type_name("ORDER");
  repeatable(app.add_option("--key", options.keys,
                            "list the types recorded under K; repeat the option for more keys "
                            "(--key A --key B)"),
             "K");
  // Taken from the platform's own table, so a check that this platform lacks is refused as a bad
  // value instead of silently selecting nothing.
  std::vector<std::string> checkNames;
  for (const SCheck &check : CHECKS)
    checkNames.push_back(check.szName);
  repeatable(app.add_option("--check", options.checks,
                            "run only the check NAME; repeat the option for more (--check A "
                            "--check B); every check runs by default"),
             "NAME")
      ->check(CLI::IsMember(checkNames));
  app.add_flag("--list-checks", options.bListChecks, "list the checks by name, and what each asks");
  // The parser leaves the field alone when the option is absent, so the default is the initial
  // value in SProbeOptions. The "default 10" in this text is written by hand and must follow it;
  // the same goes for --linger's 500.
  app.add_option("--timeout", options.nTimeoutSeconds,
                 "the time limit of each stage and check, in seconds: 1 to " +
                     std::to_string(MAX_TIMEOUT_SECONDS) + " (default 10)")
      ->type_name("SECONDS")
      ->check(WholeNumberIn(1, MAX_TIMEOUT_SECONDS, "seconds"));
  app.add_option("--linger", options.nLingerMilliseconds,
                 "when threads of the libraries' code are still running after the last stage, "
                 "wait this long for their faults to show, in the stage \"linger\", before the "
                 "stages' process ends: milliseconds, 0 to " +
                     std::to_string(MAX_LINGER_MILLISECONDS) + " (default 500)")
      ->type_name("MS")
      ->check(WholeNumberIn(0, MAX_LINGER_MILLISECONDS, "milliseconds"));
  app.add_flag("--json", options.bJson,
               "write one JSON object to standard output instead of the text report");
  app.add_flag("--unload", options.bUnload,
               "close the libraries at the end and report whether the module library was "
               "unmapped");
  app.add_flag("--in-process", options.bInProcess,
               "run everything in the probe's own process, for a debugger: a crash of the "
               "library ends the probe");
  app.add_flag("--sandbox", options.bSandbox,
               "run each stage and check in a sandbox: no network, a read-only view of the "
               "files without the caller's home, a scratch folder of its own, and no process "
               "outside it to see or signal; with --list-checks, say whether one can be made");
  app.add_flag("--version", options.bVersion, "show the probe's version, which is the package's");
  app.set_help_flag("-h,--help", "show this text");
  // Not marked as required, so that --version and --list-checks parse without it;
  // ParseProbeOptions counts it afterwards. Since the check refuses an empty path, a count above
  // zero means a usable name was given.
  app.add_option("LIBRARY", options.library, "the module library")
      ->type_name("")
      ->check([](const std::string &path) {
        return path.empty() ? std::string("an empty path names no library") : std::string();
      });
}

} // namespace

// The options and the order are only there for Describe to bind to, and must outlive `app`. Going
// through the same Describe as the parser keeps the help in step with what is accepted.
std::string ProbeHelp() {
  CLI::App app("", "editor-module-probe");
  SProbeOptions options;
  std::string hookOrder;
  Describe(app, options, hookOrder);
  return app.help();
}

// Scans the raw words because a refused command line leaves no options to ask. Anything after "--"
// is an operand and is not looked at. The form "--json=" counts whatever its value, "--json=false"
// included.
bool AsksForJson(const std::vector<std::string> &argv) {
  const auto end = std::find(argv.begin(), argv.end(), "--");
  return std::any_of(argv.begin(), end, [](const std::string &arg) {
    return arg == "--json" || arg.starts_with("--json=");
  });
}

// `argv` must hold at least the program name, since the reversed copy below leaves out its first
// element. The parser writes through references into `options` and `hookOrder`, so both have to
// stay in place until parsing is done.
SProbeOptions ParseProbeOptions(const std::vector<std::string> &argv) {
  CLI::App app("", "editor-module-probe");
  SProbeOptions options;
  // Stored before parsing, so that the early return for --help carries it too.
  options.arguments = argv;
  // This value remains if --hooks is not given, and goes through ParseHookOrder like one that was
  // typed.
  std::string hookOrder = "lifecycle";
  Describe(app, options, hookOrder);
  // CLI11 takes the arguments last first.
  std::vector<std::string> args(argv.rbegin(), argv.rend() - 1);
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp &) {
    // CLI11 reports --help by throwing, but it is no error here. The early return skips the checks
    // further down, so help is shown even beside a bad --hooks order, and hookSlots stays empty.
    options.bHelp = true;
    return options;
  } catch (const CLI::ExtrasError &) {
    const std::vector<std::string> extras = app.remaining();
    // The conditional gives a temporary string in both cases, and the const reference keeps it
    // alive to the end of the block.
    const std::string &first = extras.empty() ? std::string() : extras.front();
    // A lone "-" is treated as an operand, not as an option.
    if (first.starts_with("-") && first != "-")
      throw CUsageError("unknown option " + first + " (see --help)");
    // Most often a second value given to an option, which takes one.
    std::string libraries = QuoteText(options.library);
    // LIBRARY has already taken the first operand, and the extras are the ones after it. For
    // "--key A B C" the message names B and then C.
    for (const std::string &extra : extras)
      libraries += ", " + QuoteText(extra);
    throw CUsageError("more than one LIBRARY given: " + libraries +
                      " (an option takes one value: repeat it, as in --key A --key B; see --help)");
  } catch (const CLI::ArgumentMismatch &error) {
    // CLI11 says "--key: 1 required K missing": the option, then its own words.
    const std::string message = error.what();
    // If the message has no colon, find gives npos and the whole message is taken as the name. The
    // lookup then finds no option and CLI11's words are passed on unchanged.
    const std::string option = message.substr(0, message.find(':'));
    const CLI::Option *pOption = app.get_option_no_throw(option);
    if (pOption == nullptr || !option.starts_with("--"))
      throw CUsageError(message + " (see --help)");
    // The type name is the one set in Describe, so "--key: 1 required K missing" becomes "--key
    // needs a value, K".
    throw CUsageError(option + " needs a value, " + pOption->get_type_name() + " (see --help)");
  } catch (const CLI::ParseError &error) {
    // ParseError is the base class of the exceptions caught above, so this handler has to come
    // last or it would take their cases.
    throw CUsageError(std::string(error.what()) + " (see --help)");
  }
  // Runs for --version and --list-checks as well, so a bad hook name fails those runs too.
  options.hookSlots = ParseHookOrder(hookOrder);
  if (options.bSandbox && options.bInProcess)
    throw CUsageError("--sandbox and --in-process exclude each other: the probe's own process "
                      "cannot be sandboxed (see --help)");
  // Tested last, so a command line that also has a bad value or a conflict is told about that
  // first.
  if (!options.bHelp && !options.bVersion && !options.bListChecks && app.count("LIBRARY") == 0)
    throw CUsageError("no LIBRARY given (see --help)");
  return options;
}

} // namespace NProbe
