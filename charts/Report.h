#pragma once

#include "experiment/Batch.h"
#include "experiment/ChartData.h"
#include "experiment/Summary.h"

#include <filesystem>
#include <vector>

// The batch report: a page that any browser opens without a network, with the charts
// beside it.

// Writes into the directory Dir every chart as NAME.svg and NAME.png, then index.html:
// the run, the scenario, the summary table and the charts, referring to no file but
// those.  With one point: busy, time-in-depot, pit-wait and over-the-day; with a sweep,
// those of point N as pointN-NAME, then sweep-KEY and paired-KEY for each headline
// figure KEY.  Charts[i] belongs to Summary.Points[i].  Needs a QApplication; raises
// std::runtime_error naming a file that cannot be written.
void WriteReport(const std::filesystem::path& Dir, const BatchSummary& Summary,
                 const std::vector<PointCharts>& Charts);

// A ReportWriter for a program without a window.  At its first use it makes the
// application object that drawing needs, on the offscreen platform unless
// QT_QPA_PLATFORM names another, and keeps it while any copy of the writer lives; from
// then on only Qt's error messages are shown.  Argc and Argv must outlive it.
[[nodiscard]] ReportWriter OffscreenReportWriter(int& Argc, char** Argv);
