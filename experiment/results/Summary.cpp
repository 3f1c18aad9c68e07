#include "experiment/results/Summary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

void PointCharts::Add(FigureSet& Figures, tSimTime Horizon)
{
    auto& tallies = Figures.Tallies();
    auto& levels = Figures.Levels();
    Histograms.resize(std::max(Histograms.size(), tallies.size()));
    Profiles.resize(std::max(Profiles.size(), levels.size()));
    for (std::size_t k = 0; k < tallies.size(); ++k)
        if (tallies[k].Chart) {
            if (Histograms[k])
                Histograms[k]->Merge(*tallies[k].Chart);
            else
                Histograms[k] = *tallies[k].Chart;
        }
    for (std::size_t k = 0; k < levels.size(); ++k)
        if (levels[k].Chart) {
            if (!Profiles[k])
                Profiles[k] = SlotProfile(levels[k].Chart->Slots());
            Profiles[k]->Add(levels[k].Chart->Averages(Horizon));
        }
}

void PointCharts::Merge(const PointCharts& Other)
{
    Histograms.resize(std::max(Histograms.size(), Other.Histograms.size()));
    Profiles.resize(std::max(Profiles.size(), Other.Profiles.size()));
    for (std::size_t k = 0; k < Other.Histograms.size(); ++k)
        if (Other.Histograms[k]) {
            if (Histograms[k])
                Histograms[k]->Merge(*Other.Histograms[k]);
            else
                Histograms[k] = Other.Histograms[k];
        }
    for (std::size_t k = 0; k < Other.Profiles.size(); ++k)
        if (Other.Profiles[k]) {
            if (Profiles[k])
                Profiles[k]->Merge(*Other.Profiles[k]);
            else
                Profiles[k] = Other.Profiles[k];
        }
}

void ExperimentSummary::LayOut()
{
    std::vector<const ::Scenario*> scenarios;
    for (const PointResult& p : Points)
        scenarios.push_back(&p.Scenario);
    Layout = RecordLayout(Model->Figures, MaxUnits(Model->Figures, scenarios),
                          WatchLevels(Model->Figures, Asked.ServiceLevels));
}

void ExperimentSummary::CompileObjective()
{
    Goal.reset();
    if (Asked.Objective)
        Goal = std::make_shared<const Objective>(*Asked.Objective, Figures(),
                                                 Points.front().Scenario.Parameters());
}

std::vector<double> ObjectiveColumn(const ExperimentSummary& Summary, const PointResult& Point)
{
    std::vector<double> values;
    values.reserve(Point.Records.size());
    for (const Record& r : Point.Records)
        values.push_back(Summary.Goal->Evaluate(r, Point.Scenario));
    return values;
}

double FamilyConfidence(const ExperimentSummary& Summary) noexcept
{
    return Summary.Asked.Confidence.value_or(95.0) / 100.0;
}

std::vector<PairInterval> ObjectivePairs(const ExperimentSummary& Summary)
{
    std::vector<std::vector<double>> columns;
    for (const PointResult& p : Summary.Points)
        columns.push_back(ObjectiveColumn(Summary, p));
    return AllPairs(columns, FamilyConfidence(Summary));
}

double TargetHalfWidth(const PrecisionTarget& Target, const MeanInterval& S) noexcept
{
    return Target.Relative ? Target.HalfWidth * std::fabs(S.Mean) : Target.HalfWidth;
}

bool Meets(const PrecisionTarget& Target, const MeanInterval& S) noexcept
{
    return std::isfinite(S.HalfWidth) && S.HalfWidth <= TargetHalfWidth(Target, S);
}

MeanInterval TargetInterval(const ExperimentSummary& Summary, const PrecisionTarget& Target,
                            const PointResult& Point)
{
    if (Target.Figure == ObjectiveKey && Summary.Goal)
        return Summarize(ObjectiveColumn(Summary, Point));
    for (const Metric& m : Summary.Figures())
        if (m.Key == Target.Figure)
            return Across(Point, m);
    throw std::invalid_argument("no figure " + Target.Figure);
}

std::size_t FewestReplications(const ExperimentSummary& Summary) noexcept
{
    std::size_t fewest = Summary.Points.empty() ? 0 : Summary.Points.front().Records.size();
    for (const PointResult& p : Summary.Points)
        fewest = std::min(fewest, p.Records.size());
    return fewest;
}

std::vector<double> Column(const PointResult& Point, const Metric& M)
{
    std::vector<double> values;
    values.reserve(Point.Records.size());
    for (const Record& r : Point.Records)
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

bool CutsDraws(const Scenario& Scenario)
{
    for (std::size_t i = 0; i < Scenario.Parameters().size(); ++i) {
        const Parameter& p = Scenario.Parameters()[i];
        if (p.Type != ParameterType::Distribution || p.CutFigure == NoFigure)
            continue;
        if (CanDrawNegative(std::get<Distribution>(Scenario.At(i))))
            return true;
    }
    return false;
}

std::int64_t TotalOf(const PointResult& Point, const RecordField& Field)
{
    // Counts are from 0 to 2^53 (RecordFault); the total stops at the largest it can hold.
    std::int64_t total = 0;
    for (const Record& r : Point.Records)
        if (const double v = r[Field.Offset]; v >= 0.0 && v <= CountLimit)
            total = static_cast<std::int64_t>(v) > INT64_MAX - total
                        ? INT64_MAX
                        : total + static_cast<std::int64_t>(v);
    return total;
}
