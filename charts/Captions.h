#pragma once

#include <string>

// The fixed texts of the charts: the words a report adds to the model's own captions (in
// English, like the tools) and the texts of the window's chart window (in the window's
// language).

namespace caption {

// Report: the Busy figures' bars.
inline constexpr const char* BusyAxisY = "Busy share of the run (share of time)";
inline constexpr const char* BusyBars = "Mean over replications";
inline constexpr const char* Interval = "95% confidence interval";

// Report: a histogram.  "<Caption> of 12 <observed>"; the value axis counts the observed.
inline constexpr const char* Of = " of ";
inline constexpr const char* Observations = "observations";
inline constexpr const char* Count = "count";

// Report: a line with its band.
inline constexpr const char* Band = ": 95% band";
inline constexpr const char* WithBand = " (with 95% band)";

// Report: a sweep.
inline constexpr const char* PairedTitle = ": paired difference to point 1";
inline constexpr const char* PairedAxis = "Difference to point 1";
inline constexpr const char* AllPoints = "All points";

// Report: the warm-up of a pilot.
inline constexpr const char* WarmUpTitle = " over the pilot run: batch means of five slots";
inline constexpr const char* WarmUpAxis = "Time from the start";
inline constexpr const char* WarmUpBatches = "Batch mean over the replications";
inline constexpr const char* WarmUpCut = "Suggested warm-up: ";
inline constexpr const char* WarmUpMean = "Mean after the warm-up";

// The window's chart window.
inline constexpr const char* LiveWindow = "Grafy";
inline constexpr const char* LiveWaitingTitle = "Cakajuce Loko";
inline constexpr const char* LiveWaitingAxis = "Pocet loko";
inline constexpr const char* LiveBusyTitle = "Obsadene jamy";
inline constexpr const char* LiveBusyAxis = "Pocet jam";
inline constexpr const char* LiveTimeAxis = "Simulacny cas (h)";

} // namespace caption

// Text with its first letter a capital: "time in the depot" gives "Time in the depot".
[[nodiscard]] std::string Capitalised(std::string Text);

// "Mean time in the depot (s)"; Caption alone without a unit.
[[nodiscard]] std::string WithUnit(const std::string& Caption, const std::string& Unit);
