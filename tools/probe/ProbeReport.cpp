//===- tools/probe/ProbeReport.cpp - What the probe found, and its two forms -----===//
#include "tools/probe/ProbeReport.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/Escaping.h"

namespace NProbe {

namespace {

// A JSON member holding `bytes`, followed, where they are not well-formed UTF-8, by a member
// `<name>Hex` with their exact bytes.
std::string JsonBytesMembers(const char *szName, const std::string &bytes) {
  std::string members = QuoteJson(szName) + ": " + QuoteJson(bytes);
  if (!IsValidUtf8(bytes))
    members += ", " + QuoteJson(std::string(szName) + "Hex") + ": " + QuoteJson(HexBytes(bytes));
  return members;
}

template <class TItem, class TWrite>
void WriteJsonList(std::FILE *pOut, const std::vector<TItem> &items, const char *szIndent,
                   TWrite write) {
  std::fputc('[', pOut);
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::fprintf(pOut, "%s\n%s", i == 0 ? "" : ",", szIndent);
    write(items[i]);
  }
  std::fprintf(pOut, "%s]", items.empty() ? "" : "\n  ");
}

} // namespace

void WriteTextReport(const SProbeReport &report, std::FILE *pOut) {
  std::fprintf(pOut, "module library: %s\n", report.library.c_str());
  for (const std::string &preload : report.preloads)
    std::fprintf(pOut, "preloaded: %s\n", preload.c_str());
  std::fprintf(pOut, "bound %zu entries by name:\n", report.bindings.size());
  for (const NModuleLoader::SBinding &binding : report.bindings)
    std::fprintf(pOut, "  %s  %s\n", binding.pEntry->szMangled, binding.pEntry->szDeclaration);
  std::fprintf(pOut, "called %zu hooks:\n", report.hookSlots.size());
  for (std::size_t nSlot : report.hookSlots)
    std::fprintf(pOut, "  %s: returned\n", NModuleLoader::HOOK_CALLS[nSlot].szName);
  for (const SProbeKey &key : report.keys) {
    std::fprintf(pOut, "types under %s: %zu\n", QuoteText(key.key).c_str(), key.types.size());
    for (const SProbeType &type : key.types)
      std::fprintf(pOut, "  %s  %s\n", QuoteText(type.name).c_str(),
                   type.bHasFactory ? "factory" : "null factory");
  }
  if (report.unmapped.has_value())
    std::fprintf(pOut, "unloaded: the module library was %s\n",
                 *report.unmapped ? "unmapped" : "still mapped");
}

void WriteJsonReport(const SProbeReport &report, std::FILE *pOut) {
  std::fprintf(pOut, "{\n  \"library\": %s,\n  \"preloaded\": ", QuoteJson(report.library).c_str());
  WriteJsonList(pOut, report.preloads, "    ",
                [&](const std::string &preload) { std::fputs(QuoteJson(preload).c_str(), pOut); });
  std::fputs(",\n  \"bindings\": ", pOut);
  WriteJsonList(pOut, report.bindings, "    ", [&](const NModuleLoader::SBinding &binding) {
    std::fprintf(pOut, "{\"symbol\": %s, \"declaration\": %s}",
                 QuoteJson(binding.pEntry->szMangled).c_str(),
                 QuoteJson(binding.pEntry->szDeclaration).c_str());
  });
  std::fputs(",\n  \"hooks\": ", pOut);
  WriteJsonList(pOut, report.hookSlots, "    ", [&](std::size_t nSlot) {
    std::fputs(QuoteJson(NModuleLoader::HOOK_CALLS[nSlot].szName).c_str(), pOut);
  });
  std::fputs(",\n  \"keys\": ", pOut);
  WriteJsonList(pOut, report.keys, "    ", [&](const SProbeKey &key) {
    std::fprintf(pOut, "{%s, \"types\": [", JsonBytesMembers("key", key.key).c_str());
    for (std::size_t i = 0; i < key.types.size(); ++i)
      std::fprintf(pOut, "%s\n      {%s, \"factory\": %s}", i == 0 ? "" : ",",
                   JsonBytesMembers("name", key.types[i].name).c_str(),
                   key.types[i].bHasFactory ? "true" : "false");
    std::fputs(key.types.empty() ? "]}" : "\n    ]}", pOut);
  });
  std::fprintf(pOut, ",\n  \"unloaded\": %s\n}\n",
               !report.unmapped.has_value() ? "null"
               : *report.unmapped           ? "true"
                                            : "false");
}

} // namespace NProbe
