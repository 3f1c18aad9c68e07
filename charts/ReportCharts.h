#pragma once

#include "experiment/results/SummaryJson.h"

#include <QtCharts/QChart>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The charts of a report, each built from a summary's report data as a chart that no view
// or scene owns yet.  Their means, intervals and paired differences are those of
// charts/ReportData.h, computed by the engine's functions.

// The busy share of every unit of every Busy figure that Point has (a unit that no
// replication of the point has is left out), labelled with the figure's caption and unit
// number: the mean over the replications as bars, with the 95% interval as whiskers when
// there are two or more replications.  Null when there is no such figure.
[[nodiscard]] std::unique_ptr<QChart> BusyShareChart(const ReportData& Data,
                                                     const ReportPoint& Point);

// A tally figure's histogram over every replication: the bins up to the last that holds a
// value, as one filled step line.  Titled "<Caption> of N <observed>", its value axis
// "<Caption> (<unit>)".
[[nodiscard]] std::unique_ptr<QChart> HistogramChart(const ReportData& Data,
                                                     const ReportHistogram& Histogram);

// Every profile of Point: the mean over replications of each slot at the slot's middle,
// one line per profile, each with its 95% band when there are two or more replications.
// Null when the point has none.
[[nodiscard]] std::unique_ptr<QChart> ProfileChart(const ReportData& Data,
                                                   const ReportPoint& Point);

// Metric of a sweep against the first swept key (a value axis when every value of that key
// is a number, else one place per value): its mean at each point, or with Paired its paired
// difference to the first point, with the 95% band.  One line per combination of the other
// swept keys' values.
[[nodiscard]] std::unique_ptr<QChart> SweepChart(const ReportData& Data, std::size_t Metric,
                                                 bool Paired);

// The same of any figure of the points (the objective), Value giving its mean and interval at
// a point, or its paired difference to the first with Paired; titled by Caption.
[[nodiscard]] std::unique_ptr<QChart>
ColumnSweepChart(const ReportData& Data, const std::string& Caption, const std::string& Unit,
                 const std::function<MeanInterval(std::size_t Point)>& Value, bool Paired);

// Whether Value's mean differs between the points (a figure equal at every point, as the
// arrivals under common random numbers, gets no chart).
[[nodiscard]] bool VariesAcrossPoints(const ReportData& Data,
                                      const std::function<MeanInterval(std::size_t Point)>& Value);

// The pilot's batch means over its run, the suggested warm-up as a dashed line and the mean
// after it as a dotted one; null without a pilot.
[[nodiscard]] std::unique_ptr<QChart> WarmUpChart(const ReportData& Data);
