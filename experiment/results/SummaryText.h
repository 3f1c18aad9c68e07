#pragma once

#include "experiment/results/Summary.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The readable summary of an experiment, and the texts of its numbers and its run.  Figures
// come from experiment/results/Summary.h.

// Value with Decimals digits after the point, or "-" when it has none.
[[nodiscard]] std::string FixedText(double Value, int Decimals);

// The mean, with " ± half-width" when it has an interval.
[[nodiscard]] std::string MeanText(const MeanInterval& S, int Decimals);

// A number as a reader writes it: 20000, 0.5 (the shortest form that reads back the same).
[[nodiscard]] std::string NumberText(double Value);

// "3 replications of 2 days" and the like: the run of Summary in the model's words.
[[nodiscard]] std::string RunText(const ExperimentSummary& Summary, std::int64_t Replications);

// "point 2 (pits.count = 4)", or "point 1" without a sweep.
[[nodiscard]] std::string PointName(const ExperimentSummary& Summary, std::size_t Point);

// What a selection guarantees, in words: "if the best point's mean objective is lower than
// every other's by at least 1000 (the indifference zone), ...".
[[nodiscard]] std::string SelectionGuarantee(const ExperimentSummary& Summary);

// What the question's decisions gave: the objective's all pairs (a sweep with an objective),
// the selection, the precision and the warm-up suggested; nothing without them.
void WriteDecisions(std::ostream& Out, const ExperimentSummary& Summary);

// The readable summary.  One point: a line per replication, then the mean and its 95% t
// interval of each figure across replications (with two or more).  A sweep: a line per
// point with the headline figures and their intervals, then a line per later point with
// the paired difference to the first.  Then the wall time.  Note, when not empty, is said
// after the first line.
void WriteSummaryTable(std::ostream& Out, const ExperimentSummary& Summary,
                       const std::string& Note = {});
