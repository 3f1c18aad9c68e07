#include "experiment/Summary.h"

#include <algorithm>
#include <limits>

std::vector<Metric> Metrics(std::size_t PitCount)
{
    using R = const ReplicationResult&;
    std::vector<Metric> metrics = {
        {"arrivals", 0, true, [](R r) { return double(r.Arrivals); }},
        {"departures", 0, false, [](R r) { return double(r.Departures); }},
        {"present", 0, false, [](R r) { return double(r.Present); }},
        {"in_depot_mean_s", 1, true, [](R r) { return r.DepotTime.Mean(); }},
        {"in_depot_max_s", 1, false, [](R r) { return r.DepotTime.Maximum(); }},
        {"pit_wait_mean_s", 1, true, [](R r) { return r.PitWait.Mean(); }},
        {"pit_wait_max_s", 1, false, [](R r) { return r.PitWait.Maximum(); }},
    };
    for (std::size_t i = 0; i < PitCount; ++i)
        metrics.push_back({"pit" + std::to_string(i + 1) + "_util", 3, true, [i](R r) {
                               return i < r.PitUtilisation.size()
                                          ? r.PitUtilisation[i]
                                          : std::numeric_limits<double>::quiet_NaN();
                           }});
    metrics.push_back({"table_util", 3, true, [](R r) { return r.TableUtilisation; }});
    metrics.push_back({"waiting_mean", 3, true, [](R r) { return r.MeanWaiting; }});
    return metrics;
}

std::size_t MaxPitCount(const BatchSummary& Summary)
{
    std::int32_t pits = 0;
    for (const PointResult& p : Summary.Points)
        pits = std::max(pits, p.Scenario.PitCount);
    return static_cast<std::size_t>(pits);
}

std::vector<double> Column(const PointResult& Point, const Metric& M)
{
    std::vector<double> values;
    values.reserve(Point.Records.size());
    for (const ReplicationResult& r : Point.Records)
        values.push_back(M.Get(r));
    return values;
}

MeanInterval Across(const PointResult& Point, const Metric& M)
{
    return Summarize(Column(Point, M));
}

MeanInterval PairedToBase(const PointResult& Base, const PointResult& Point, const Metric& M)
{
    return PairedDifference(Column(Base, M), Column(Point, M));
}

CutDraws TotalCutDraws(const PointResult& Point)
{
    CutDraws total;
    for (const ReplicationResult& r : Point.Records) {
        total.Arrivals += r.CutArrivalDraws;
        total.Repairs += r.CutRepairDraws;
    }
    return total;
}

bool CutsDraws(const DepotScenario& Scenario)
{
    return Scenario.Arrivals.Kind == DistributionKind::Normal ||
           Scenario.Repair.Kind == DistributionKind::Normal;
}
