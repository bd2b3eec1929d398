//===- tests/cases/AxisCheckCases.h - The failing axis check, as a test host shows it -*- C++
//-*-===//
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace NTestCases {

/// The check's expression text and message, as the reporter gets them.
inline constexpr const char *AXIS_CHECK_EXPRESSION =
    "bNormalizeAxis || fabs( fabs( fAxisX, fAxisY, fAxisZ ) - 1 ) < FP_QUAT_EPSILON";
inline constexpr const char *AXIS_CHECK_MESSAGE = "not normalized quat";

/// ANGLE X Y Z NORMALIZE of an assertion test host: the axis (0, 0, 2), promised to be
/// normalised, so that the check fails.
inline const std::vector<std::string> BAD_AXIS = {"3.14159274", "0", "0", "2", "0"};

inline std::string HexFloat(float fValue) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", fValue);
  return text;
}

/// The host's "after" line for BAD_AXIS when the program carries on: z = 2 sin(h), not of unit
/// length.
inline std::string AfterLineForBadAxis() {
  const double h = 3.14159274f * 0.5;
  return "after\t" + HexFloat(0.0f) + "\t" + HexFloat(0.0f) + "\t" +
         HexFloat(static_cast<float>(2 * std::sin(h))) + "\t" +
         HexFloat(static_cast<float>(std::cos(h))) + "\n";
}

/// The line of the file at `path` that holds the check, or 0.
inline int AxisCheckLine(const std::string &path) {
  std::ifstream file(path);
  std::string line;
  int nSiteLine = 0;
  for (int nLine = 1; std::getline(file, line); ++nLine)
    if (line.find("MISC_ASSERT(") != std::string::npos)
      nSiteLine = nLine;
  return nSiteLine;
}

/// The tab-separated fields of every "report" line in a host's output `out`.
inline std::vector<std::vector<std::string>> ReportLines(const std::string &out) {
  std::vector<std::vector<std::string>> reports;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("report\t"))
      continue;
    std::istringstream report(line);
    reports.emplace_back();
    for (std::string field; std::getline(report, field, '\t');)
      reports.back().push_back(field);
  }
  return reports;
}

} // namespace NTestCases
