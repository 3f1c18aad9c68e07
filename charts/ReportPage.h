#pragma once

#include "experiment/results/SummaryJson.h"

#include <QApplication>

#include <filesystem>
#include <memory>

// The report of an experiment: a page that any browser opens without a network, with the
// charts beside it.

// Writes into the directory Dir every chart as NAME.svg and NAME.png, then index.html: the
// run, the scenario, the summary table and the charts, referring to no file but those.
// With one point: the busy chart (Data.BusyChart), a histogram chart per histogram
// (ChartName) and the profile chart (Data.ProfileChart), each where the point has what it
// shows; with a sweep, those of point N as pointN-NAME, then sweep-KEY and paired-KEY for
// each headline metric KEY.  Needs a QApplication; raises std::runtime_error naming a file
// that cannot be written.
void WriteReport(const std::filesystem::path& Dir, const ReportData& Data);

// The application object that drawing needs, for a program without a window: on the
// offscreen platform unless QT_QPA_PLATFORM names another; from then on only Qt's error
// messages are shown.  Argc and Argv must outlive it.
[[nodiscard]] std::unique_ptr<QApplication> OffscreenApplication(int& Argc, char** Argv);
