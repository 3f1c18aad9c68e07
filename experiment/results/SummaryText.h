#pragma once

#include "experiment/results/Summary.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The outputs of an experiment: the per-entity table (CSV), the readable summary and the
// JSON summary.  Figures come from experiment/Summary.h.

// The version of the JSON summary's layout; raised when a key changes its meaning.
constexpr int JsonFormatVersion = 1;

// Value with Decimals digits after the point, or "-" when it has none.
[[nodiscard]] std::string FixedText(double Value, int Decimals);

// The mean, with " ± half-width" when it has an interval.
[[nodiscard]] std::string MeanText(const MeanInterval& S, int Decimals);

// A number as a reader writes it: 20000, 0.5 (the shortest form that reads back the same).
[[nodiscard]] std::string NumberText(double Value);

// "3 replications of 2 days" and the like: the run of Summary in the model's words.
[[nodiscard]] std::string RunText(const ExperimentSummary& Summary, std::int64_t Replications);

// The per-entity table: the header line, then one line per entity; empty fields where the
// run ended first.  With a sweep, every row starts with the point's number and its value
// of each swept key (PointColumns, from CsvPointColumns).
void WriteCsvHeader(std::ostream& Out, const TableSpec& Table,
                    const std::vector<std::string>& SweepKeys);
[[nodiscard]] std::string CsvHeader(const TableSpec& Table,
                                    const std::vector<std::string>& SweepKeys);
[[nodiscard]] std::string CsvPointColumns(std::size_t Point,
                                          const std::vector<std::string>& Values);
void WriteCsvRow(std::string& Out, std::string_view PointColumns, std::int64_t Replication,
                 const TableRow& Row);

// The readable summary.  One point: a line per replication, then the mean and its 95% t
// interval of each figure across replications (with two or more).  A sweep: a line per
// point with the headline figures and their intervals, then a line per later point with
// the paired difference to the first.  Then the wall time.  Note, when not empty, is said
// after the first line.
void WriteSummaryTable(std::ostream& Out, const ExperimentSummary& Summary,
                       const std::string& Note = {});

// The same summary as one JSON object: numbers in the shortest form that reads back to
// the same double, a figure without a value as null.  With chart figures, each point also
// carries them ("charts") and the object what a report needs to show them ("report").
void WriteJson(std::ostream& Out, const ExperimentSummary& Summary);
