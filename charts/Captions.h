#pragma once

#include <string>

// The fixed texts of the charts: titles, axis titles and series names of the report (in
// English, like the batch tool) and of the window's chart window (in the window's
// language).

namespace caption {

// Report: busy shares.
inline constexpr const char* BusyTitle = "Busy share of each pit and of the transfer table";
inline constexpr const char* BusyAxisX = "Pit or transfer table";
inline constexpr const char* BusyAxisY = "Busy share of the run (share of time)";
inline constexpr const char* BusyBars = "Mean over replications";
inline constexpr const char* Interval = "95% confidence interval";
inline constexpr const char* Pit = "Pit ";
inline constexpr const char* Table = "Table";

// Report: histograms over the departed locomotives.
// %1: the number of departed locomotives.
inline constexpr const char* DepotTimeTitle = "Time in the depot of %1 departed locomotives";
inline constexpr const char* DepotTimeAxis = "Time in the depot (s)";
inline constexpr const char* PitWaitTitle = "Wait for a pit of %1 departed locomotives";
inline constexpr const char* PitWaitAxis = "Wait for a pit (s)";
inline constexpr const char* Departed = "Departed locomotives (count)";

// Report: the course of the day.
inline constexpr const char* DayTitle =
    "Locomotives over the day: mean over replications of 10-minute slots";
inline constexpr const char* TimeOfDay = "Time of day (h)";
inline constexpr const char* Locomotives = "Locomotives (count)";
inline constexpr const char* WaitingSeries = "Waiting for a pit";
inline constexpr const char* InDepotSeries = "In the depot";
inline constexpr const char* Band = ": 95% band";

// Report: a sweep.
inline constexpr const char* PairedTitle = ": paired difference to point 1";
inline constexpr const char* PairedAxis = "Difference to point 1";
inline constexpr const char* AllPoints = "All points";

// The window's chart window.
inline constexpr const char* LiveWindow = "Grafy";
inline constexpr const char* LiveWaitingTitle = "Cakajuce Loko";
inline constexpr const char* LiveWaitingAxis = "Pocet loko";
inline constexpr const char* LiveBusyTitle = "Obsadene jamy";
inline constexpr const char* LiveBusyAxis = "Pocet jam";
inline constexpr const char* LiveTimeAxis = "Simulacny cas (h)";

} // namespace caption

// A figure of the summary (a key of experiment/Summary.h's Metrics) as a chart shows it.
struct MetricCaption {
    std::string Title; // "Mean wait for a pit"
    std::string Unit;  // "s"
    // "Mean wait for a pit (s)"; the title alone without a unit.
    [[nodiscard]] std::string WithUnit() const
    {
        return Unit.empty() ? Title : Title + " (" + Unit + ")";
    }
};

// The caption of a metric key; an unknown key is its own title, without a unit.
[[nodiscard]] MetricCaption CaptionOf(const std::string& Key);
