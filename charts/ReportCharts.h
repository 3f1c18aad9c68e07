#pragma once

#include "experiment/ChartData.h"
#include "experiment/Summary.h"

#include <QtCharts/QChart>

#include <memory>

// The charts of a batch report, each built from an experiment's figures as a chart that
// no view or scene owns yet.  Figures shown also in the summary come from the same
// functions of experiment/Summary.h.

// The busy share of each pit and of the transfer table: the mean over the replications as
// bars, with the 95% interval as whiskers when there are two or more replications.
[[nodiscard]] std::unique_ptr<QChart> BusyShareChart(const PointResult& Point);

// A histogram of the departed locomotives of every replication: the bins up to the last
// that holds a locomotive, as one filled step line over the value in seconds.  Title has
// a %1 for the number of locomotives.
[[nodiscard]] std::unique_ptr<QChart> HistogramChart(const Histogram& Counts, const char* Title,
                                                     const char* AxisTitle);

// Locomotives waiting for a pit and locomotives in the depot over the day: the mean over
// replications of each 10-minute slot at the slot's middle, each with its 95% band when
// there are two or more replications.
[[nodiscard]] std::unique_ptr<QChart> DayChart(const PointCharts& Charts);

// A figure of a sweep against the first swept key (a value axis when every value of that
// key is a number, else one place per value): its mean at each point, or with Paired its
// paired difference to the first point, with the 95% band.  One line per combination of
// the other swept keys' values.
[[nodiscard]] std::unique_ptr<QChart> SweepChart(const BatchSummary& Summary, const Metric& Figure,
                                                 bool Paired);
