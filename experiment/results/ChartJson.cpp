#include "experiment/results/ChartJson.h"

#include <cmath>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// Per figure and unit, the index of its tally or level collector.
struct Collector {
    const Figure* Of = nullptr;
    std::size_t Unit = 0;
    std::size_t Index = 0;
};

std::vector<Collector> collectors(const ModelDescription& Model, const Scenario& Scenario,
                                  bool Tallies)
{
    std::vector<Collector> all;
    std::size_t next = 0;
    for (const Figure& f : Model.Figures) {
        const bool tally = f.Kind == FigureKind::Tally;
        if (f.Kind == FigureKind::Count || tally != Tallies)
            continue;
        for (std::size_t u = 0; u < UnitsAt(f, Scenario); ++u)
            all.push_back({&f, u, next++});
    }
    return all;
}

[[noreturn]] void bad(const std::string& Cause)
{
    throw std::runtime_error(Cause);
}

const Json& member(const Json& Object, const char* Key)
{
    if (!Object.is_object() || !Object.contains(Key))
        bad(std::string("\"") + Key + "\" is missing");
    return Object.at(Key);
}

// The collector that Entry's "figure" and "unit" name.
const Collector& named(const std::vector<Collector>& All, const Json& Entry)
{
    const Json& figure = member(Entry, "figure");
    const Json& unit = member(Entry, "unit");
    for (const Collector& c : All)
        if (figure == c.Of->Name && unit.is_number_unsigned() &&
            unit.get<std::uint64_t>() == c.Unit + 1)
            return c;
    bad("a chart of no such figure");
}

} // namespace

Json SlotJson(const SlotProfile::Moments& Slot)
{
    return Json::array({Slot.Count, Slot.Sum.Parts(), Slot.Squares.Parts()});
}

SlotProfile::Moments SlotFromJson(const Json& M)
{
    // An exact sum of finite doubles needs no more than some 40 parts.
    constexpr std::size_t mostParts = 64;
    auto sum = [&](const Json& Parts) {
        if (!Parts.is_array() || Parts.size() > mostParts)
            bad("a profile's slot must be [count, sum, squares], each sum an array of numbers");
        std::vector<double> parts;
        for (const Json& p : Parts) {
            if (!p.is_number() || !std::isfinite(p.get<double>()))
                bad("a profile's slot must be [count, sum, squares], each sum an array of numbers");
            parts.push_back(p.get<double>());
        }
        return ExactSum::Of(parts);
    };
    if (!M.is_array() || M.size() != 3 || !M[0].is_number_unsigned())
        bad("a profile's slot must be [count, sum, squares], each sum an array of numbers");
    SlotProfile::Moments slot{M[0].get<std::uint64_t>(), sum(M[1]), sum(M[2])};
    const double total = slot.Sum.Value(), squares = slot.Squares.Value();
    if (!std::isfinite(total) || !std::isfinite(squares) || squares < 0.0 ||
        (slot.Count == 0 && (total != 0.0 || squares != 0.0)) || ScaledDeviations(slot) < 0.0)
        bad("a profile's slot that no replications can give");
    return slot;
}

Json ChartsJson(const ModelDescription& Model, const PointResult& Point)
{
    Json histograms = Json::array();
    for (const Collector& c : collectors(Model, Point.Scenario, true))
        if (c.Index < Point.Charts.Histograms.size() && Point.Charts.Histograms[c.Index]) {
            const Histogram& h = *Point.Charts.Histograms[c.Index];
            histograms.push_back({{"figure", c.Of->Name},
                                  {"unit", c.Unit + 1},
                                  {"first_width", h.FirstWidth()},
                                  {"width", h.Width()},
                                  {"counts", h.Counts()}});
        }
    Json profiles = Json::array();
    for (const Collector& c : collectors(Model, Point.Scenario, false))
        if (c.Index < Point.Charts.Profiles.size() && Point.Charts.Profiles[c.Index]) {
            Json slots = Json::array();
            for (const SlotProfile::Moments& m : Point.Charts.Profiles[c.Index]->All())
                slots.push_back(SlotJson(m));
            profiles.push_back({{"figure", c.Of->Name},
                                {"unit", c.Unit + 1},
                                {"slot_length", c.Of->SlotLength},
                                {"slots", slots}});
        }
    return Json{{"histograms", histograms}, {"profiles", profiles}};
}

PointCharts ChartsFromJson(const ModelDescription& Model, const Scenario& Scenario, const Json& J)
{
    PointCharts charts;
    const auto tallies = collectors(Model, Scenario, true);
    const auto levels = collectors(Model, Scenario, false);
    charts.Histograms.resize(tallies.size());
    charts.Profiles.resize(levels.size());
    const Json& histograms = member(J, "histograms");
    if (!histograms.is_array())
        bad("\"histograms\" must be an array");
    for (const Json& h : histograms) {
        const Collector& c = named(tallies, h);
        const Json& counts = member(h, "counts");
        const Json& first = member(h, "first_width");
        const Json& width = member(h, "width");
        if (!counts.is_array() || !first.is_number() || !width.is_number() ||
            first.get<double>() != c.Of->HistogramWidth)
            bad("a histogram of " + c.Of->Name + " that is not the figure's");
        std::vector<std::uint64_t> bins;
        for (const Json& n : counts) {
            if (!n.is_number_unsigned())
                bad("a histogram's counts must be whole numbers");
            bins.push_back(n.get<std::uint64_t>());
        }
        try {
            charts.Histograms[c.Index] = Histogram(first.get<double>(), width.get<double>(), bins);
        } catch (const std::invalid_argument&) {
            bad("a histogram of " + c.Of->Name + " that no run can give");
        }
        if (charts.Histograms[c.Index]->Counts().size() != Histogram().Counts().size())
            bad("a histogram of " + c.Of->Name + " with other bins");
    }
    const Json& profiles = member(J, "profiles");
    if (!profiles.is_array())
        bad("\"profiles\" must be an array");
    for (const Json& p : profiles) {
        const Collector& c = named(levels, p);
        const Json& slots = member(p, "slots");
        if (!slots.is_array() || member(p, "slot_length") != c.Of->SlotLength ||
            c.Of->SlotLength <= 0 ||
            slots.size() != static_cast<std::size_t>((c.Of->SlotPeriod + c.Of->SlotLength - 1) /
                                                     c.Of->SlotLength))
            bad("a profile of " + c.Of->Name + " that is not the figure's");
        SlotProfile profile(slots.size());
        for (std::size_t s = 0; s < slots.size(); ++s)
            profile.All()[s] = SlotFromJson(slots[s]);
        charts.Profiles[c.Index] = std::move(profile);
    }
    return charts;
}
