/*
 * Turns batch results into text: a CSV row per locomotive, a readable table and a JSON object. The
 * table and the JSON walk the same list from Metrics, whose entries carry a key, a number of
 * decimals and a getter, so a figure added there appears in both. Each figure is printed per
 * replication, then gathered into a column over the replications and passed to Summarize for the
 * mean and its interval. The CSV functions keep no state, so the caller must write the header
 * before the first row.
 */
#include "experiment/Report.h"

#include "experiment/ScenarioFile.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

// The order of the list is the order of the table's columns and of the JSON keys. Counts become
// doubles so that one getter type serves all figures.
std::vector<Metric> Metrics(std::size_t PitCount)
{
    std::vector<Metric> metrics = {
        {"arrivals", 0, [](const ReplicationResult& r) { return double(r.Arrivals); }},
        {"departures", 0, [](const ReplicationResult& r) { return double(r.Departures); }},
        {"present", 0, [](const ReplicationResult& r) { return double(r.Present); }},
        {"in_depot_mean_s", 1, [](const ReplicationResult& r) { return r.DepotTime.Mean(); }},
        {"in_depot_max_s", 1, [](const ReplicationResult& r) { return r.DepotTime.Maximum(); }},
        {"pit_wait_mean_s", 1, [](const ReplicationResult& r) { return r.PitWait.Mean(); }},
        {"pit_wait_max_s", 1, [](const ReplicationResult& r) { return r.PitWait.Maximum(); }},
    };
    // Keys count pits from 1, the vector from 0: i = 0 gives pit1_util. The lambda copies i, as it
    // is called after the loop has ended.
    for (std::size_t i = 0; i < PitCount; ++i)
        metrics.push_back(
            {"pit" + std::to_string(i + 1) + "_util", 3, [i](const ReplicationResult& r) {
                 // A result with fewer pits than PitCount gives NaN, which the table shows as "-"
                 // and the JSON as null.
                 return i < r.PitUtilisation.size() ? r.PitUtilisation[i]
                                                    : std::numeric_limits<double>::quiet_NaN();
             }});
    metrics.push_back(
        {"table_util", 3, [](const ReplicationResult& r) { return r.TableUtilisation; }});
    metrics.push_back(
        {"waiting_mean", 3, [](const ReplicationResult& r) { return r.MeanWaiting; }});
    return metrics;
}

namespace {

// Value with Decimals digits, or "-" when it has none.
std::string fixed(double Value, int Decimals)
{
    if (!std::isfinite(Value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    return text;
}

std::string json(double Value)
{
    if (!std::isfinite(Value))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", Value);
    return text;
}

// Right-aligns Text. Text wider than Width is written whole, so a long value pushes the rest of
// its line to the right instead of being cut.
void pad(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = Text.size(); i < Width; ++i)
        Out << ' ';
    Out << Text;
}

// The comma is written even for an unset time, which keeps the later columns in place.
void csvTime(std::ostream& Out, const std::optional<tSimTime>& Time)
{
    Out << ',';
    if (Time)
        Out << *Time;
}

std::vector<double> column(const BatchSummary& Summary, const Metric& M)
{
    std::vector<double> values;
    values.reserve(Summary.Results.size());
    for (const ReplicationResult& r : Summary.Results)
        values.push_back(M.Get(r));
    return values;
}

} // namespace

void WriteCsvHeader(std::ostream& Out)
{
    Out << "replication,loco,arrival,pit,pit_assigned,in_pit,repaired,departed\n";
}

void WriteCsvRow(std::ostream& Out, std::int64_t Replication, const LokoMilestones& Row)
{
    Out << Replication << ',' << Row.Loko;
    csvTime(Out, Row.Arrival);
    Out << ',';
    // Pit is 0 until one is assigned and then leaves its field empty. In replication 1, locomotive
    // 3 that arrived at 120 and got no pit gives "1,3,120,,,,,": eight fields, as in the header.
    if (Row.Pit > 0)
        Out << Row.Pit;
    csvTime(Out, Row.PitAssigned);
    csvTime(Out, Row.InPit);
    csvTime(Out, Row.Repaired);
    csvTime(Out, Row.Departed);
    Out << '\n';
}

void WriteSummaryTable(std::ostream& Out, const BatchSummary& Summary)
{
    const auto metrics = Metrics(static_cast<std::size_t>(Summary.Scenario.PitCount));
    const std::size_t count = Summary.Results.size();
    Out << "Depot: " << count << (count == 1 ? " replication" : " replications") << " of "
        << Summary.Days << (Summary.Days == 1 ? " day" : " days") << ", global seed "
        << Summary.StartSeed << " at start; times in seconds, utilisation as a share of time\n";
    if (const std::string changes = ScenarioChanges(Summary.Scenario); !changes.empty())
        Out << "Scenario: " << changes << '\n';
    Out << '\n';

    pad(Out, "replication", 11);
    for (const Metric& m : metrics) {
        Out << "  ";
        pad(Out, m.Key, m.Key.size());
    }
    Out << '\n';
    for (std::size_t i = 0; i < count; ++i) {
        pad(Out, std::to_string(i + 1), 11);
        for (const Metric& m : metrics) {
            Out << "  ";
            pad(Out, fixed(m.Get(Summary.Results[i]), m.Decimals), m.Key.size());
        }
        Out << '\n';
    }

    Out << "\nAcross replications: mean";
    // The test also keeps the unsigned count - 1 from wrapping at 0.
    if (count >= 2)
        Out << " and 95% confidence interval (t distribution, " << count - 1 << " d.f.)";
    Out << '\n';
    for (const Metric& m : metrics) {
        const MeanInterval s = Summarize(column(Summary, m));
        Out << "  " << m.Key;
        // Key and number together fill 32 characters, so the numbers end in one column: "present"
        // has 7, leaving 25. Keys must stay shorter than 32, as the subtraction is unsigned. Means
        // get two decimals more than the rows: arrivals of 3 and 4 average to 3.50.
        pad(Out, fixed(s.Mean, m.Decimals + 2), 32 - m.Key.size());
        if (std::isfinite(s.HalfWidth))
            Out << "  [" << fixed(s.Mean - s.HalfWidth, m.Decimals + 2) << ", "
                << fixed(s.Mean + s.HalfWidth, m.Decimals + 2) << ']';
        Out << '\n';
    }
    if (Summary.Scenario.Arrivals.Kind == DistributionKind::Normal ||
        Summary.Scenario.Repair.Kind == DistributionKind::Normal) {
        std::int64_t arrivals = 0, repairs = 0;
        for (const ReplicationResult& r : Summary.Results) {
            arrivals += r.CutArrivalDraws;
            repairs += r.CutRepairDraws;
        }
        Out << "\nNegative draws taken as 0: " << arrivals << " arrival gaps, " << repairs
            << " repair times\n";
    }
    Out << "\nWall time: " << fixed(Summary.WallSeconds, 3) << " s\n";
}

void WriteJson(std::ostream& Out, const BatchSummary& Summary)
{
    const auto metrics = Metrics(static_cast<std::size_t>(Summary.Scenario.PitCount));
    Out << "{\n  \"days\": " << Summary.Days << ",\n  \"replications\": " << Summary.Results.size()
        << ",\n  \"global_seed\": " << Summary.StartSeed
        << ",\n  \"wall_time_s\": " << json(Summary.WallSeconds) << ",\n  \"per_replication\": [";
    for (std::size_t i = 0; i < Summary.Results.size(); ++i) {
        Out << (i ? ",\n" : "\n") << "    {\"replication\": " << i + 1;
        for (const Metric& m : metrics)
            Out << ", \"" << m.Key << "\": " << json(m.Get(Summary.Results[i]));
        Out << '}';
    }
    Out << "\n  ],\n  \"across\": {";
    for (std::size_t k = 0; k < metrics.size(); ++k) {
        const MeanInterval s = Summarize(column(Summary, metrics[k]));
        // A half-width that is not finite makes both bounds not finite too, so json writes them as
        // null without a test here.
        Out << (k ? ",\n" : "\n") << "    \"" << metrics[k].Key << "\": {\"mean\": " << json(s.Mean)
            << ", \"ci95_low\": " << json(s.Mean - s.HalfWidth)
            << ", \"ci95_high\": " << json(s.Mean + s.HalfWidth) << '}';
    }
    Out << "\n  }\n}\n";
}
