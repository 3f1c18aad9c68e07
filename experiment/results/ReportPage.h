#pragma once

#include "experiment/results/Summary.h"

#include <atomic>
#include <string>
#include <string_view>

// The report of an experiment is drawn by a program of its own, rendova-report, which needs
// a window toolkit's libraries; a model's tool needs none.  The tool writes the summary
// with its chart figures to DIR/summary.json and has the report program draw DIR/index.html
// and the charts from it (into a temporary folder that takes DIR's place with the run's
// other outputs).

// The name of the report program.
inline constexpr const char* ReportProgramName = "rendova-report";

// Where the report program is: $RENDOVA_REPORT when set, else rendova-report beside the
// running program, else on the PATH; empty when none is found.
[[nodiscard]] std::string FindReportProgram();

// Whether Name is a file that the report program draws into its directory: index.html, a
// chart's NAME.svg and NAME.png; and whether it is one of those or the summary JSON beside
// them (summary.json), which a model's tool writes there for it.
[[nodiscard]] bool IsDrawnReportFile(std::string_view Name);
[[nodiscard]] bool IsReportFile(std::string_view Name);

// What drawing a report came to.
struct ReportOutcome {
    // What went wrong, in one line, or "" when the report is complete.
    std::string Problem;
    // The report could not be drawn, but every file written is complete: no report
    // program was found, and the summary with its chart figures waits for one elsewhere.
    bool Kept = false;
};

// Writes Folder/summary.json (Summary with its chart figures) and runs the report program
// on it, into Folder: the temporary folder of the report's directory Dir, which the
// messages name.  When Stop is set while the program runs, it is ended and the outcome is
// a problem.
[[nodiscard]] ReportOutcome DrawReport(const ExperimentSummary& Summary, const std::string& Folder,
                                       const std::string& Dir,
                                       const std::atomic<bool>* Stop = nullptr);
