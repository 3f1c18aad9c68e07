#include "SummaryFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

Json figure(const char* Name, const char* Kind, const char* Caption, const char* Observed,
            const char* Unit, const char* PerKey, const char* Chart)
{
    return {{"name", Name}, {"kind", Kind},      {"caption", Caption}, {"observed", Observed},
            {"unit", Unit}, {"per_key", PerKey}, {"chart", Chart}};
}

Json metric(const char* Key, const char* Figure, int FigureUnit, const char* Caption,
            const char* Unit, int Decimals, bool Headline)
{
    return {{"key", Key},           {"figure", Figure},          {"caption", Caption},
            {"unit", Unit},         {"figure_unit", FigureUnit}, {"decimals", Decimals},
            {"headline", Headline}, {"integral", Decimals == 0}};
}

Json report()
{
    const char* share = "share of time";
    return {{"title", "Post office report"},
            {"summary_title", "Post office"},
            {"units_note", "times in seconds, busy shares as a share of time"},
            {"run", "3 replications of 8 hours"},
            {"busy_title", "Busy share of each counter and of the hall"},
            {"busy_axis", "Counter or hall"},
            {"profile_title", "Customers over the day"},
            {"profile_axis", "Customers (count)"},
            {"slot_axis", "Time (h)"},
            {"slot_axis_units", 3600.0},
            {"busy_chart", "busy"},
            {"profile_chart", "over-the-day"},
            {"scenario_toml", "# Post office <scenario>\n[counters]\ncount = 2\n"},
            {"figures",
             {figure("arrivals", "count", "Arrivals", "", "customers", "", "arrivals"),
              figure("wait", "tally", "wait at the counter", "served customers", "s", "", "wait"),
              figure("counter", "busy", "counter", "", share, "counters.count", "counter"),
              figure("hall", "busy", "the hall", "", share, "", "hall"),
              figure("queue", "level", "number in the queue", "", "customers", "", "queue")}},
            {"metrics",
             {metric("arrivals", "arrivals", 0, "Arrivals", "customers", 0, true),
              metric("wait_mean_s", "wait", 0, "Mean wait at the counter", "s", 1, true),
              metric("wait_max_s", "wait", 0, "Longest wait at the counter", "s", 1, false),
              metric("counter1_util", "counter", 1, "Busy share of counter 1", share, 3, false),
              metric("counter2_util", "counter", 2, "Busy share of counter 2", share, 3, false),
              metric("hall_util", "hall", 0, "Busy share of the hall", share, 3, false),
              metric("queue_mean", "queue", 0, "Mean number in the queue", "customers", 3, true)}}};
}

Json record(int Replication, double Arrivals, double Wait, double Longest, Json Counter1,
            Json Counter2, double Hall, double Queue)
{
    return {{"replication", Replication}, {"arrivals", Arrivals},      {"wait_mean_s", Wait},
            {"wait_max_s", Longest},      {"counter1_util", Counter1}, {"counter2_util", Counter2},
            {"hall_util", Hall},          {"queue_mean", Queue},       {"cut_draws", 0}};
}

// The chart figures of a point of Replications replications.
Json charts(std::uint64_t Replications)
{
    const std::uint64_t n = std::min<std::uint64_t>(3, Replications);
    return {{"histograms",
             {{{"figure", "wait"},
               {"unit", 1},
               {"first_width", 1.0},
               {"width", 2.0},
               {"counts", {3, 1, 0, 2, 0, 0, 0, 0}}}}},
            {"profiles",
             {{{"figure", "queue"},
               {"unit", 1},
               {"slot_length", 1800},
               // Means 1, 2 and 0.5 with squared deviations 2, 0.5 and 0: sums of the values
               // and of their squares.
               {"slots",
                {{n, {n * 1.0}, {2.0 + n * 1.0}},
                 {n, {n * 2.0}, {0.5 + n * 4.0}},
                 {n - 1, {(n - 1) * 0.5}, {(n - 1) * 0.25}},
                 {0, Json::array(), Json::array()}}}}}}};
}

Json head(std::size_t Replications)
{
    return {{"format_version", 2},          {"hours", 8},
            {"replications", Replications}, {"global_seed", 7},
            {"seeding", "per-replication"}, {"wall_time_s", 0.5}};
}

} // namespace

Json OnePointSummary()
{
    Json summary = head(3);
    summary["scenario"] = {{"counters", {{"count", 2}}}};
    summary["per_replication"] = {record(1, 10, 2.0, 5.0, 0.5, nullptr, 0.25, 1.0),
                                  record(2, 12, 4.0, 7.0, 0.7, 0.3, 0.35, 2.0),
                                  record(3, 14, 6.0, 9.0, 0.9, 0.5, 0.45, 3.0)};
    summary["across"] = Json::object();
    summary["charts"] = charts(3);
    summary["report"] = report();
    return summary;
}

Json SweepSummary(const std::vector<std::string>& Keys,
                  const std::vector<std::vector<Json>>& Values,
                  const std::vector<std::vector<double>>& Arrivals)
{
    Json summary = head(Arrivals.front().size());
    summary["sweep"] = Keys;
    Json points = Json::array();
    for (std::size_t i = 0; i < Values.size(); ++i) {
        Json values = Json::object();
        for (std::size_t k = 0; k < Keys.size(); ++k)
            values[Keys[k]] = Values[i][k];
        Json records = Json::array();
        for (std::size_t r = 0; r < Arrivals[i].size(); ++r)
            records.push_back(
                record(static_cast<int>(r + 1), Arrivals[i][r], 2.0, 5.0, 0.5, nullptr, 0.25, 1.0));
        points.push_back({{"point", i + 1},
                          {"values", values},
                          {"scenario", Json::object()},
                          {"per_replication", records},
                          {"across", Json::object()},
                          {"charts", i == 0 ? charts(Arrivals[i].size())
                                            : Json{{"histograms", Json::array()},
                                                   {"profiles", Json::array()}}}});
    }
    summary["points"] = points;
    summary["report"] = report();
    return summary;
}

std::filesystem::path FreshDir(const std::string& Name)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / Name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path WriteSummary(const Json& Summary, const std::filesystem::path& Dir,
                                   const std::string& Name)
{
    const std::filesystem::path path = Dir / Name;
    std::ofstream(path, std::ios::binary) << Summary.dump(2) << '\n';
    return path;
}
