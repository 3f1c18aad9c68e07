#pragma once

#include "experiment/Options.h"
#include "experiment/Replication.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// One figure of a replication, as the summary shows it.
struct Metric {
    // JSON key and column name.
    std::string Key;
    // Digits after the decimal point in the table.
    int Decimals;
    std::function<double(const ReplicationResult&)> Get;
};

// Every figure of the summary of a depot with PitCount pits, in the order shown.
[[nodiscard]] std::vector<Metric> Metrics(std::size_t PitCount);

// Everything the summary reports.
struct BatchSummary {
    std::int64_t Days = 1;
    DepotScenario Scenario;
    // The shared generator's state before the first replication.
    std::uint32_t StartSeed = 0;
    std::vector<ReplicationResult> Results;
    double WallSeconds = 0.0;
};

// The per-locomotive table: the header line, then one line per locomotive; times in
// time units, empty where the run ended first.
void WriteCsvHeader(std::ostream& Out);
void WriteCsvRow(std::ostream& Out, std::int64_t Replication, const LokoMilestones& Row);

// The readable summary: a line per replication, then the mean and its 95% t interval of
// each figure across replications (with two or more), then the wall time.
void WriteSummaryTable(std::ostream& Out, const BatchSummary& Summary);

// The same summary as one JSON object; a figure without a value is null.
void WriteJson(std::ostream& Out, const BatchSummary& Summary);
