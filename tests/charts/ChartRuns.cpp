#include "ChartRuns.h"

#include "experiment/Replication.h"
#include "random/Generator.h"

#include <stdexcept>

SmallRun RunStandardDays(int Replications)
{
    SetGlobalSeed(0);
    SmallRun run;
    run.Summary.Points.resize(1);
    run.Charts.resize(1);
    PointResult& point = run.Summary.Points.front();
    for (int r = 0; r < Replications; ++r)
        point.Records.push_back(
            RunReplication(point.Scenario, UnitsPerDay, {}, nullptr, nullptr, &run.Charts.front()));
    return run;
}

ReplicationResult RecordWithArrivals(double Arrivals)
{
    ReplicationResult r;
    r.Arrivals = static_cast<std::int64_t>(Arrivals);
    r.PitUtilisation = {0.8, 0.6, 0.4, 0.2};
    r.TableUtilisation = 0.3;
    return r;
}

BatchSummary HandMadeSweep(const std::vector<std::string>& Keys,
                           const std::vector<std::vector<std::string>>& Values,
                           const std::vector<std::vector<double>>& Arrivals)
{
    BatchSummary summary;
    summary.SweepKeys = Keys;
    summary.Mode = Seeding::PerReplication;
    for (std::size_t i = 0; i < Values.size(); ++i) {
        PointResult p;
        p.Values = Values[i];
        for (double a : Arrivals[i])
            p.Records.push_back(RecordWithArrivals(a));
        summary.Points.push_back(std::move(p));
    }
    return summary;
}

Metric MetricNamed(const BatchSummary& Summary, const std::string& Key)
{
    for (const Metric& m : Metrics(MaxPitCount(Summary)))
        if (m.Key == Key)
            return m;
    throw std::invalid_argument("no metric " + Key);
}
