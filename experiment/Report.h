#pragma once

#include "experiment/Replication.h"
#include "experiment/Summary.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The outputs of rendova-batch: the per-locomotive table (CSV), the readable summary and
// the JSON summary.  Figures come from experiment/Summary.h.

// The version of the JSON summary's layout; raised when a key changes its meaning.
constexpr int JsonFormatVersion = 1;

// Value with Decimals digits after the point, or "-" when it has none.
[[nodiscard]] std::string FixedText(double Value, int Decimals);

// The mean, with " ± half-width" when it has an interval.
[[nodiscard]] std::string MeanText(const MeanInterval& S, int Decimals);

// The per-locomotive table: the header line, then one line per locomotive; times in
// time units, empty where the run ended first.  With a sweep, every row starts with the
// point's number and its value of each swept key (PointColumns, from CsvPointColumns).
void WriteCsvHeader(std::ostream& Out, const std::vector<std::string>& SweepKeys);
[[nodiscard]] std::string CsvPointColumns(std::size_t Point,
                                          const std::vector<std::string>& Values);
void WriteCsvRow(std::ostream& Out, std::string_view PointColumns, std::int64_t Replication,
                 const LokoMilestones& Row);

// The readable summary.  One point: a line per replication, then the mean and its 95% t
// interval of each figure across replications (with two or more).  A sweep: a line per
// point with the headline figures and their intervals, then a line per later point with
// the paired difference to the first.  Then the wall time.
void WriteSummaryTable(std::ostream& Out, const BatchSummary& Summary);

// The same summary as one JSON object: numbers in the shortest form that reads back to
// the same double, a figure without a value as null.
void WriteJson(std::ostream& Out, const BatchSummary& Summary);
