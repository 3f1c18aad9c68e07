#pragma once

#include "experiment/results/Summary.h"

#include <string>

// The report of an experiment is drawn by a program of its own, rendova-report, which needs
// a window toolkit's libraries; a model's tool needs none.  The tool writes the summary
// with its chart figures to DIR/summary.json and has the report program draw DIR/index.html
// and the charts from it.

// The name of the report program.
inline constexpr const char* ReportProgramName = "rendova-report";

// Where the report program is: $RENDOVA_REPORT when set, else rendova-report beside the
// running program, else on the PATH; empty when none is found.
[[nodiscard]] std::string FindReportProgram();

// Writes Dir/summary.json (Summary with its chart figures) and runs the report program on
// it.  Returns what went wrong in one line, or an empty text when the report is complete.
[[nodiscard]] std::string DrawReport(const ExperimentSummary& Summary, const std::string& Dir);
