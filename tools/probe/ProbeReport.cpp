//===- tools/probe/ProbeReport.cpp - What the probe found, and its two forms -----===//
#include "tools/probe/ProbeReport.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/Escaping.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace NProbe {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Builds one report from stage results, library output and check results. Each event goes into
// m_json and, through Print, out as text. Print does nothing in the JSON form, so the code that
// handles an event need not ask which form is wanted. m_json is filled in both forms, because the
// text reads some values back from it. Failures pass through Fail into m_nStatus and m_error, and
// Finish settles the exit status from these, the unload result and the failed checks, so it has to
// be called last.
std::string BytesOf(const json &value) {
  const auto &bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

// A JSON object holding `bytes` as member `szName`, with their exact bytes beside them as
// `<name>Hex` where they are not well-formed UTF-8.
ordered_json BytesMembers(const char *szName, const std::string &bytes) {
  // The plain member has to be valid UTF-8, because dump() throws on a string that is not.
  ordered_json members;
  members[szName] = ReplaceInvalidUtf8(bytes);
  if (!IsValidUtf8(bytes))
    members[std::string(szName) + "Hex"] = HexBytes(bytes);
  return members;
}

} // namespace

// ordered_json keeps insertion order, so the order of these statements is the order of the members
// in the printed object. The arrays are made here so that a run that finds nothing shows [] and
// not a missing member.
CProbeReport::CProbeReport(const SProbeOptions &options, std::FILE *pOut)
    : m_bJson(options.bJson), m_pOut(pOut), m_library(options.library) {
  m_json["library"] = ReplaceInvalidUtf8(options.library);
  m_json["preloaded"] = ordered_json::array();
  for (const std::string &preload : options.preloads)
    m_json["preloaded"].push_back(ReplaceInvalidUtf8(preload));
  for (const char *szMember : {"bindings", "hooks", "keys", "stages", "checks"})
    m_json[szMember] = ordered_json::array();
  // Stays null unless an unload stage ends, which keeps "not unloaded" apart from false, "still
  // mapped".
  m_json["unloaded"] = nullptr;
  m_json["output"] = ordered_json::array();
  m_json["sandboxed"] = options.bSandbox;
}

void CProbeReport::Print(const char *szFormat, ...) {
  // In the JSON form the stream may hold nothing but the one object that Finish writes.
  if (m_bJson)
    return;
  va_list args;
  va_start(args, szFormat);
  std::vfprintf(m_pOut, szFormat, args);
  va_end(args);
  // A person, or a program reading a pipe, sees each line as its stage ends.
  std::fflush(m_pOut);
}

void CProbeReport::OnBegin(const std::string &stage) {
  // The name is kept after the stage ends, so that output arriving late is still put down to it.
  m_stage = stage;
  m_bStageRunning = true;
}

void CProbeReport::OnOutput(const std::string &bytes) {
  m_output += bytes;
  if (!m_bStageRunning)
    FlushOutput(); // Written after the stage's end: its line is out already.
}

void CProbeReport::PrintOutput(const char *szIndent, const std::string &whose,
                               const std::string &bytes) {
  Print("%soutput of %s:\n", szIndent, whose.c_str());
  // For "a\nb\n" this prints "a" and "b" and stops at nAt 4, with no empty line for the final
  // newline. Without a final newline, find gives npos, min cuts it to the size, and nAt ends one
  // past the size.
  for (std::size_t nAt = 0; nAt < bytes.size();) {
    const std::size_t nEnd = std::min(bytes.find('\n', nAt), bytes.size());
    Print("%s  | %s\n", szIndent, PrintableText(bytes.substr(nAt, nEnd - nAt)).c_str());
    nAt = nEnd + 1;
  }
}

void CProbeReport::FlushOutput() {
  if (m_output.empty())
    return;
  // "preload " is 8 characters long, so the stage "preload a.so" gives the library "a.so".
  const std::string library = m_stage.starts_with("preload ") ? m_stage.substr(8) : m_library;
  PrintOutput("  ", library, m_output);
  ordered_json entry = {{"stage", ReplaceInvalidUtf8(m_stage)},
                        {"library", ReplaceInvalidUtf8(library)}};
  entry.update(BytesMembers("output", m_output));
  m_json["output"].push_back(entry);
  // Emptied so that a later flush for the same stage adds an entry with the newer bytes only.
  m_output.clear();
}

void CProbeReport::OnEnd(const json &result) {
  m_bStageRunning = false;
  if (result.contains("error")) {
    // Fail comes before FlushOutput so that the stage's output stands under its "failed:" line. A
    // failed stage enters neither "stages" nor m_lastEnded.
    Fail(result["status"].get<int>(), NameThePreload(result["error"].get<std::string>()));
    return FlushOutput();
  }
  m_json["stages"].push_back(m_stage);
  m_lastEnded = m_stage;
  if (m_stage == "load") {
    Print("module library: %s\n", m_json["library"].get<std::string>().c_str());
    if (m_json["sandboxed"].get<bool>())
      Print("sandboxed: every stage and check (see --sandbox)\n");
  } else if (m_stage == "bind") {
    // Set at "bind", not at "load": a library that loads but does not bind leaves the checks
    // unable to run. Fail takes it back if a later preload cannot be loaded.
    m_bLoaded = true;
    Print("bound %s entries by name:\n", std::to_string(result["bound"].size()).c_str());
    // Walks the full table and not the result, since the table holds the declarations; the listing
    // therefore follows the table's order.
    for (const NModuleLoader::SEntryName *pEntry : NModuleLoader::ALL_ENTRIES) {
      const char *szSymbol = NModuleLoader::ExportedName(*pEntry);
      if (std::find(result["bound"].begin(), result["bound"].end(), szSymbol) ==
          result["bound"].end())
        continue;
      Print("  %s  %s\n", szSymbol, pEntry->szDeclaration);
      m_json["bindings"].push_back({{"symbol", szSymbol}, {"declaration", pEntry->szDeclaration}});
    }
  } else if (m_stage.starts_with("preload ")) {
    const std::string other = result["otherCopy"].get<std::string>();
    // Keeps the first other copy found, for the note in the "key" stages; the line printed below
    // names each preload's own.
    if (m_otherCopy.empty())
      m_otherCopy = other;
    Print("preloaded: %s%s\n", m_stage.substr(8).c_str(),
          other.empty()
              ? ""
              : (" (records its types into another copy of the module library: " + other + ")")
                    .c_str());
  } else if (m_stage.starts_with("hook ")) {
    const char *szHook = NModuleLoader::HOOK_CALLS.at(result["slot"].get<std::size_t>()).szName;
    // exchange returns the old value, so the heading is printed before the first hook only.
    if (!std::exchange(m_bHooksBegun, true))
      Print("hooks:\n");
    Print("  %s: returned\n", szHook);
    m_json["hooks"].push_back(szHook);
  } else if (m_stage.starts_with("key ")) {
    // The exact key is taken from the result, because the stage's name holds only its quoted form.
    const std::string key = BytesOf(result["key"]);
    ordered_json probed = BytesMembers("key", key);
    probed["types"] = ordered_json::array();
    Print("types under %s: %s%s\n", QuoteText(key).c_str(),
          std::to_string(result["types"].size()).c_str(),
          m_otherCopy.empty() ? ""
                              : (" (the preloaded providers record theirs into " + m_otherCopy +
                                 ", not into this library)")
                                    .c_str());
    for (const json &type : result["types"]) {
      const std::string name = BytesOf(type["name"]);
      const bool bFactory = type["factory"].get<bool>();
      Print("  %s  %s\n", QuoteText(name).c_str(), bFactory ? "factory" : "null factory");
      ordered_json entry = BytesMembers("name", name);
      entry["factory"] = bFactory;
      probed["types"].push_back(entry);
    }
    m_json["keys"].push_back(probed);
  } else if (m_stage == "linger") {
    const unsigned nThreads = result["threads"].get<unsigned>();
    // That a result arrived at all is what shows that nothing faulted: a crash during the wait
    // would have kept this stage from ending.
    Print("lingered %u ms for %u %s of the libraries' code still running: none faulted\n",
          result["milliseconds"].get<unsigned>(), nThreads, nThreads == 1 ? "thread" : "threads");
  } else if (m_stage == "unload") {
    m_unmapped = result["unmapped"].get<bool>();
    m_json["unloaded"] = *m_unmapped;
    Print("unloaded: the module library was %s\n", *m_unmapped ? "unmapped" : "still mapped");
  }
  // Comes after the branches so that the output follows the stage's own line. Stages without a
  // branch, such as "GetEditorModule0", are recorded in "stages" alone.
  FlushOutput();
}

std::string CProbeReport::NameThePreload(const std::string &message) const {
  if (!m_stage.starts_with("preload "))
    return message;
  // The loader names the file, as it would name LIBRARY: the message must say which it is.
  const std::string path = m_stage.substr(8);
  // With path "a.so", both "a.so: not found" and "not found" become "preload a.so: not found"; the
  // test keeps the path from appearing twice.
  return "preload " + (message.starts_with(path + ": ") ? message : path + ": " + message);
}

void CProbeReport::OnAbandoned(const std::string &cause, const std::string &stage) {
  if (!stage.empty() && stage != m_stage) {
    // The flush has to come before m_stage changes, because FlushOutput takes the stage and the
    // library from m_stage.
    m_bStageRunning = false;
    FlushOutput(); // What the stage begun last wrote is still its own.
    m_stage = stage;
    return Fail(EXIT_PROBE_CRASHED, stage + ": the library " + cause);
  }
  // In stage "bind", after "load" ended, the cause "hung" gives "bind: the library hung, after
  // load".
  std::string message = m_stage + ": the library " + cause + ", ";
  message += m_lastEnded.empty() ? "before any stage ended" : "after " + m_lastEnded;
  Fail(EXIT_PROBE_CRASHED, message);
  m_bStageRunning = false;
  FlushOutput();
}

void CProbeReport::OnProbeError(int nStatus, const std::string &message) {
  m_stage.clear();
  Fail(nStatus, message);
  // Has to follow Fail, which replaces the whole "error" object and writes the emptied m_stage
  // there as "". Null says that no stage was at fault.
  m_json["error"]["stage"] = nullptr;
}

void CProbeReport::Fail(int nStatus, const std::string &message) {
  m_nStatus = nStatus;
  m_error = message;
  // Only a load failure withdraws m_bLoaded. After a crash in a hook, say, the libraries are known
  // to load, and the checks can still run.
  m_bLoaded = m_bLoaded && nStatus != EXIT_PROBE_LOAD_FAILED;
  m_json["error"] = {
      {"stage", m_stage}, {"message", ReplaceInvalidUtf8(message)}, {"status", nStatus}};
  Print("failed: %s\n", message.c_str());
}

void CProbeReport::AddCheck(const char *szName, const SCheckResult &result) {
  // The array is still empty only at the first check, since the entry is added further down.
  if (m_json["checks"].empty())
    Print("checks:\n");
  Print("  %s: %s: %s\n", szName, result.bPassed ? "passed" : "FAILED", result.detail.c_str());
  ordered_json check = {{"name", szName},
                        {"passed", result.bPassed},
                        {"detail", ReplaceInvalidUtf8(result.detail)},
                        {"libraries", ordered_json::array()}};
  for (const SLibraryVerdict &verdict : result.libraries)
    check["libraries"].push_back({{"library", ReplaceInvalidUtf8(verdict.library)},
                                  {"preload", verdict.bPreload},
                                  {"passed", verdict.bPassed},
                                  {"detail", ReplaceInvalidUtf8(verdict.detail)}});
  // A check's output goes into its own entry and not into the top-level "output", which is kept by
  // stage.
  if (!result.output.empty()) {
    PrintOutput("    ", "the libraries", result.output);
    check.update(BytesMembers("output", result.output));
  }
  m_json["checks"].push_back(check);
  if (!result.bPassed)
    m_failedChecks.push_back(std::string(szName) + " (" + result.detail + ")");
}

int CProbeReport::Finish(std::FILE *pErr) {
  // An optional equals false only if it holds false, so a run that never unloaded passes this
  // test. Each test asks for EXIT_PROBE_OK first, so a stage's failure outranks a library still
  // mapped, and that outranks failed checks.
  if (m_nStatus == EXIT_PROBE_OK && m_unmapped == false) {
    m_nStatus = EXIT_PROBE_STILL_MAPPED;
    m_error = m_json["library"].get<std::string>() + ": still mapped after unloading";
  }
  if (m_nStatus == EXIT_PROBE_OK && !m_failedChecks.empty()) {
    m_nStatus = EXIT_PROBE_CHECK_FAILED;
    // Two failures read "2 of the checks failed: a (x); b (y)".
    m_error = std::to_string(m_failedChecks.size()) + " of the checks failed: ";
    for (std::size_t i = 0; i < m_failedChecks.size(); ++i)
      m_error += (i == 0 ? "" : "; ") + m_failedChecks[i];
  }
  Print("verdict: %s\n", m_nStatus == EXIT_PROBE_OK
                             ? "passed"
                             : ("failed with exit status " + std::to_string(m_nStatus)).c_str());
  m_json["status"] = m_nStatus;
  if (m_bJson)
    std::fprintf(m_pOut, "%s\n", m_json.dump(2).c_str());
  // Buffered text may fail to be written only now, and ferror remembers an earlier failed write.
  // This status replaces any other, and with the report already written, only pErr and the return
  // value can tell of it.
  if (std::fflush(m_pOut) != 0 || std::ferror(m_pOut)) {
    m_error = std::string("cannot write the report: ") + std::strerror(errno);
    m_nStatus = EXIT_PROBE_WRITE_FAILED;
  }
  if (m_nStatus != EXIT_PROBE_OK)
    std::fprintf(pErr, "editor-module-probe: %s\n", m_error.c_str());
  return m_nStatus;
}

} // namespace NProbe
