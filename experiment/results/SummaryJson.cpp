#include "experiment/results/SummaryJson.h"

#include "experiment/files/JsonInput.h"
#include "experiment/files/Text.h"
#include "experiment/results/ChartJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Replication.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// ---- Writing ---------------------------------------------------------------------------

Json number(double Value, bool Integral)
{
    if (!std::isfinite(Value))
        return nullptr;
    if (Integral)
        return static_cast<std::int64_t>(Value);
    return Value;
}

Json interval(const MeanInterval& S)
{
    return Json{{"mean", number(S.Mean, false)},
                {"ci95_low", number(S.Mean - S.HalfWidth, false)},
                {"ci95_high", number(S.Mean + S.HalfWidth, false)}};
}

// JSON written as dump(2) lays it out, one piece at a time, so that the per-replication
// records are never held together.  Containers are opened and closed explicitly; keys
// and values go into the innermost one.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& Out) : out(Out) {}

    void Open(char Bracket)
    {
        next();
        out << Bracket;
        open.push_back(false);
    }

    void Close(char Bracket)
    {
        const bool any = open.back();
        open.pop_back();
        if (any)
            out << '\n' << std::string(2 * open.size(), ' ');
        out << Bracket;
    }

    void Key(const std::string& Name)
    {
        next();
        out << Json(Name).dump() << ": ";
        keyed = true;
    }

    void Value(const Json& Value)
    {
        next();
        std::string indent(2 * open.size() + 1, ' ');
        indent.front() = '\n';
        const std::string text = Value.dump(2);
        std::size_t from = 0;
        for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            out.write(text.data() + from, static_cast<std::streamsize>(nl - from)) << indent;
        out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
    }

    void Member(const std::string& Name, const Json& V)
    {
        Key(Name);
        Value(V);
    }

private:
    // The separator and indent before a key, or before an element of an array.
    void next()
    {
        if (keyed) {
            keyed = false;
            return;
        }
        if (open.empty())
            return;
        out << (open.back() ? ",\n" : "\n") << std::string(2 * open.size(), ' ');
        open.back() = true;
    }

    std::ostream& out;
    // Per open container, whether it has an element yet.
    std::vector<bool> open;
    // A key was written and its value comes next.
    bool keyed = false;
};

// The figures of one point, as members of the open object: per replication and across
// replications.
void writePoint(JsonWriter& Out, const ExperimentSummary& Summary, const PointResult& Point,
                const std::vector<Metric>& Metrics)
{
    std::vector<const RecordField*> cuts;
    if (CutsDraws(Point.Scenario))
        for (const RecordField& f : Summary.Layout.Fields())
            if (Summary.Model->Figures[f.Figure].Role == FigureRole::CutDraws)
                cuts.push_back(&f);
    const std::vector<double> objective =
        Summary.Goal ? ObjectiveColumn(Summary, Point) : std::vector<double>();
    Out.Key("per_replication");
    Out.Open('[');
    for (std::size_t i = 0; i < Point.Records.size(); ++i) {
        const Record& r = Point.Records[i];
        Json record = {{"replication", i + 1}};
        for (const Metric& m : Metrics)
            record[m.Key] = number(m.Get(r), m.Integral);
        for (const RecordField* f : cuts)
            record[f->Key] = number(r[f->Offset], true);
        if (Summary.Goal)
            record[ObjectiveKey] = number(objective[i], false);
        Out.Value(record);
    }
    Out.Close(']');
    Json across = Json::object();
    for (const Metric& m : Metrics)
        across[m.Key] = interval(Across(Point, m));
    if (Summary.Goal)
        across[ObjectiveKey] = interval(Summarize(objective));
    Out.Member("across", across);
}

Json band(const MeanInterval& S)
{
    return Json{{"mean", number(S.Mean, false)},
                {"low", number(S.Mean - S.HalfWidth, false)},
                {"high", number(S.Mean + S.HalfWidth, false)}};
}

// The question and what its decisions gave, as members of the summary: nothing of it
// without a question.
void writeDecisions(JsonWriter& Out, const ExperimentSummary& Summary)
{
    if (Summary.Goal) {
        const ObjectiveSpec& spec = Summary.Goal->Spec();
        Out.Member(ObjectiveKey,
                   Json{{"goal", spec.Goal == Direction::Minimise ? "minimise" : "maximise"},
                        {"expression", spec.Expression},
                        {"caption", spec.Caption},
                        {"unit", spec.Unit}});
    }
    if (!Summary.Asked.ServiceLevels.empty()) {
        Json levels = Json::array();
        for (const ServiceLevel& l : Summary.Asked.ServiceLevels)
            levels.push_back(
                {{"figure", l.Figure}, {"above", l.Above}, {"percentiles", l.Percentiles}});
        Out.Member("service_levels", levels);
    }
    if (Summary.Goal && Summary.Points.size() >= 2) {
        const double confidence = FamilyConfidence(Summary);
        const auto pairs = ObjectivePairs(Summary);
        Json list = Json::array();
        for (const PairInterval& pair : pairs) {
            Json entry = band(pair.Difference);
            entry["points"] = {pair.Base + 1, pair.Other + 1};
            entry["replications"] = pair.Difference.Count;
            list.push_back(entry);
        }
        Out.Member("all_pairs", Json{{"figure", ObjectiveKey},
                                     {"difference", "later point minus earlier"},
                                     {"confidence", confidence},
                                     {"method", "Bonferroni"},
                                     {"each", EachOfPairs(confidence, pairs.size())},
                                     {"pairs", list}});
    }
    if (Summary.Selection) {
        const SelectionOutcome& s = *Summary.Selection;
        Json eliminated = Json::array();
        for (const Elimination& e : s.Eliminated)
            eliminated.push_back(
                {{"point", e.Point + 1}, {"after", e.Stage}, {"behind", e.By + 1}});
        Json remaining = Json::array();
        for (std::size_t p : s.Remaining)
            remaining.push_back(p + 1);
        Out.Member("selection",
                   Json{{"procedure", "fully sequential (Kim and Nelson), common random numbers"},
                        {"indifference", s.Settings.Indifference},
                        {"confidence", s.Settings.Confidence},
                        {"first_stage", s.Settings.FirstStage},
                        {"most", s.Settings.Most},
                        {"selected", s.Selected ? Json(*s.Selected + 1) : Json(nullptr)},
                        {"tie", s.Tie},
                        {"remaining", remaining},
                        {"eliminated", eliminated},
                        {"replications", s.Replications},
                        {"spent", s.Spent()},
                        {"eta", s.Eta},
                        {"h2", s.H2},
                        {"guarantee", s.Selected ? SelectionGuarantee(Summary) : std::string()}});
    }
    if (Summary.Precision) {
        const PrecisionOutcome& p = *Summary.Precision;
        Json targets = Json::array();
        for (const PrecisionTarget& t : p.Targets)
            targets.push_back(
                {{"figure", t.Figure}, {"half_width", t.HalfWidth}, {"relative", t.Relative}});
        Out.Member("precision", Json{{"targets", targets},
                                     {"batch", p.Batch},
                                     {"most", p.Most},
                                     {"met", p.Met},
                                     {"replications", FewestReplications(Summary)}});
    }
    if (Summary.Pilot) {
        const WarmUpSuggestion& w = *Summary.Pilot;
        const RunSpec& run = Summary.Model->Run;
        Json batches = Json::array(), mser = Json::array();
        for (double b : w.Batches)
            batches.push_back(number(b, false));
        for (double m : w.Mser)
            mser.push_back(number(m, false));
        Out.Member(
            "warm_up_suggestion",
            Json{{"figure", w.Figure},
                 {"caption", w.Caption},
                 {"unit", w.Unit},
                 {"batch_length", static_cast<double>(5 * w.SlotLength) / run.UnitsPerLength},
                 {"batches", batches},
                 {"mser", mser},
                 {"cut_batches", w.Cut ? Json(*w.Cut) : Json(nullptr)},
                 {"warm_up", w.Cut ? Json(static_cast<double>(w.CutTime) / run.UnitsPerLength)
                                   : Json(nullptr)},
                 {"truncated", interval(w.Truncated)},
                 {"whole", interval(w.Whole)}});
    }
}

// The file name of a figure's histogram chart in a report.
std::string chartName(const Figure& F)
{
    if (!F.ChartName.empty())
        return F.ChartName;
    std::string name = F.Name;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The run in the model's words; after a selection, of all the replications it took.
std::string runText(const ExperimentSummary& Summary)
{
    if (!Summary.Selection)
        return RunText(Summary, static_cast<std::int64_t>(Summary.Points.front().Records.size()));
    return RunText(Summary, Summary.Selection->Spent()) + " in all";
}

// What a report needs besides the figures: the model's texts and its figures' captions.
Json reportJson(const ExperimentSummary& Summary)
{
    const ModelDescription& model = *Summary.Model;
    Json figures = Json::array();
    for (const Figure& f : model.Figures)
        figures.push_back({{"name", f.Name},
                           {"kind", FigureKindName(f.Kind)},
                           {"caption", f.Caption},
                           {"observed", f.Observed},
                           {"unit", f.Unit},
                           {"per_key", f.PerKey},
                           {"chart", chartName(f)}});
    Json metrics = Json::array();
    for (const Metric& m : Summary.Figures())
        metrics.push_back({{"key", m.Key},
                           {"figure", model.Figures[m.Figure].Name},
                           {"caption", m.Caption},
                           {"unit", m.Unit},
                           {"figure_unit", m.FigureUnit},
                           {"decimals", m.Decimals},
                           {"headline", m.Headline},
                           {"integral", m.Integral}});
    for (std::size_t k = 0; k < metrics.size(); ++k)
        if (Summary.Figures()[k].ServiceLevel)
            metrics[k]["service_level"] = true;
    const ReportTexts& t = model.Report;
    return Json{{"title", t.Title},
                {"summary_title", model.Title},
                {"units_note", model.UnitsNote},
                {"run", runText(Summary)},
                {"busy_title", t.BusyTitle},
                {"busy_axis", t.BusyAxis},
                {"profile_title", t.ProfileTitle},
                {"profile_axis", t.ProfileAxis},
                {"slot_axis", t.SlotAxis},
                {"slot_axis_units", t.SlotAxisUnits},
                {"busy_chart", t.BusyChart},
                {"profile_chart", t.ProfileChart},
                {"scenario_toml", ScenarioToml(Summary.Points.front().Scenario, model.ScenarioTitle,
                                               model.ScenarioNote)},
                {"figures", figures},
                {"metrics", metrics}};
}

// ---- Reading ---------------------------------------------------------------------------

// More units than any figure with PerKey has.
constexpr std::uint64_t mostUnits = 1000000;

// A part of the summary that is not what the tool writes; the reader adds the file name
// and the place.
using Bad = JsonValueError;

std::string text(const Json& Object, const char* Key)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_string())
        throw Bad{QuotedKey(Key) + " must be a text, got " + ShownJson(value)};
    return value.get<std::string>();
}

bool flag(const Json& Object, const char* Key)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_boolean())
        throw Bad{QuotedKey(Key) + " must be true or false, got " + ShownJson(value)};
    return value.get<bool>();
}

std::uint64_t whole(const Json& Object, const char* Key, std::uint64_t Low, std::uint64_t High)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < Low ||
        value.get<std::uint64_t>() > High)
        throw Bad{QuotedKey(Key) + " must be an integer from " + std::to_string(Low) + " to " +
                  std::to_string(High) + ", got " + ShownJson(value)};
    return value.get<std::uint64_t>();
}

// A name the report makes a file of (NAME.svg, pointN-NAME.png): no directory, nothing
// hidden.
std::string fileName(const Json& Object, const char* Key)
{
    std::string name = text(Object, Key);
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
    if (name.empty() || name.size() > 100 || name.front() == '.' || !plain)
        throw Bad{QuotedKey(Key) +
                  " must be a file name of letters, digits, '-', '_' and '.', got " +
                  QuotedKey(name)};
    return name;
}

const Json& array(const Json& Object, const char* Key)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_array())
        throw Bad{QuotedKey(Key) + " must be an array"};
    return value;
}

// Runs Read, putting Place before the cause of what it refuses.
template <class Function>
void within(const std::string& Place, Function&& Read)
{
    try {
        Read();
    } catch (const Bad& bad) {
        throw Bad{Place + ": " + bad.Cause};
    }
}

// ---- The per-replication records -------------------------------------------------------

// The records of one point as they are read: the keys of its first record after
// "replication", and per key its value in each replication.
struct PointRecords {
    std::vector<std::string> Keys;
    std::vector<std::vector<double>> Columns;
    std::size_t Count = 0;
};

// Follows the parser through a summary: the per-replication records (the objects in the
// "per_replication" array of the summary, or of an element of "points") are taken out one
// at a time into columns of numbers and dropped, so that what remains of the document is
// small.
class RecordTaker {
public:
    bool Event(int Depth, Json::parse_event_t Event, Json& Parsed)
    {
        using E = Json::parse_event_t;
        if (Event == E::key && Depth == 1) {
            rootKey = Parsed.get<std::string>();
        } else if (Event == E::key && Depth == 3) {
            pointKey = Parsed.get<std::string>();
        } else if (Event == E::object_start && Depth == 2 && rootKey == "points") {
            Points.emplace_back();
            pointKey.clear();
        } else if (Event == E::object_end && Depth == 2 && rootKey == "per_replication") {
            take(Single, Parsed);
            return false;
        } else if (Event == E::object_end && Depth == 4 && rootKey == "points" &&
                   pointKey == "per_replication") {
            within("point " + std::to_string(Points.size()), [&] { take(Points.back(), Parsed); });
            return false;
        }
        return true;
    }

    PointRecords Single;              // of a summary without a sweep
    std::vector<PointRecords> Points; // of a sweep's points

private:
    static void take(PointRecords& Into, const Json& Record)
    {
        const std::string place = "record " + std::to_string(Into.Count + 1);
        if (!Record.is_object() || Record.empty() || Record.begin().key() != "replication")
            throw Bad{place + ": a record must be an object that starts with \"replication\""};
        if (Into.Count >= static_cast<std::size_t>(MaxReplications))
            throw Bad{place + ": more than " + std::to_string(MaxReplications) + " replications"};
        const Json& replication = Record.begin().value();
        if (!replication.is_number_unsigned() || replication.get<std::uint64_t>() != Into.Count + 1)
            throw Bad{place + ": \"replication\" must be " + std::to_string(Into.Count + 1) +
                      ", got " + ShownJson(replication)};
        if (Into.Count == 0) {
            for (auto it = std::next(Record.begin()); it != Record.end(); ++it)
                Into.Keys.push_back(it.key());
            Into.Columns.resize(Into.Keys.size());
        }
        if (Record.size() != Into.Keys.size() + 1)
            throw Bad{place + ": not the keys of record 1"};
        std::size_t k = 0;
        for (auto it = std::next(Record.begin()); it != Record.end(); ++it, ++k) {
            if (it.key() != Into.Keys[k])
                throw Bad{place + ": not the keys of record 1"};
            const Json& v = it.value();
            if (!v.is_null() && !(v.is_number() && std::isfinite(v.get<double>())))
                throw Bad{place + ": " + QuotedKey(it.key()) + " must be a number or null, got " +
                          ShownJson(v)};
            Into.Columns[k].push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN()
                                                  : v.get<double>());
        }
        ++Into.Count;
    }

    std::string rootKey;
    std::string pointKey;
};

// ---- The rest of the summary -------------------------------------------------------------

FigureKind kindOf(const Json& Figure)
{
    const std::string kind = text(Figure, "kind");
    FigureKind named = FigureKind::Count;
    if (FigureKindNamed(kind, named))
        return named;
    throw Bad{"\"kind\" must be \"count\", \"tally\", \"level\" or \"busy\", got " +
              QuotedKey(kind)};
}

void readTexts(const Json& Report, ReportData& Into)
{
    if (!Report.is_object())
        throw Bad{"must be an object"};
    Into.Title = text(Report, "title");
    Into.Run = text(Report, "run");
    Into.UnitsNote = text(Report, "units_note");
    Into.ScenarioToml = text(Report, "scenario_toml");
    Into.BusyTitle = text(Report, "busy_title");
    Into.BusyAxis = text(Report, "busy_axis");
    Into.BusyChart = fileName(Report, "busy_chart");
    Into.ProfileTitle = text(Report, "profile_title");
    Into.ProfileAxis = text(Report, "profile_axis");
    Into.SlotAxis = text(Report, "slot_axis");
    const Json& units = MemberOf(Report, "slot_axis_units");
    if (!units.is_number() || !(units.get<double>() > 0.0) || !std::isfinite(units.get<double>()))
        throw Bad{"\"slot_axis_units\" must be a number > 0, got " + ShownJson(units)};
    Into.SlotAxisUnits = units.get<double>();
    Into.ProfileChart = fileName(Report, "profile_chart");
    if (Into.ProfileChart == Into.BusyChart)
        throw Bad{"\"busy_chart\" and \"profile_chart\" are one name"};

    const Json& figures = array(Report, "figures");
    for (std::size_t i = 0; i < figures.size(); ++i)
        within("figure " + std::to_string(i + 1), [&] {
            const Json& f = figures[i];
            ReportFigure figure;
            figure.Name = text(f, "name");
            figure.Kind = kindOf(f);
            figure.Caption = text(f, "caption");
            figure.Observed = text(f, "observed");
            figure.Unit = text(f, "unit");
            figure.PerKey = !text(f, "per_key").empty();
            figure.Chart = fileName(f, "chart");
            for (const ReportFigure& other : Into.Figures)
                if (other.Name == figure.Name)
                    throw Bad{"a second figure " + QuotedKey(figure.Name)};
            Into.Figures.push_back(std::move(figure));
        });

    const Json& metrics = array(Report, "metrics");
    for (std::size_t i = 0; i < metrics.size(); ++i)
        within("metric " + std::to_string(i + 1), [&] {
            const Json& m = metrics[i];
            ReportMetric metric;
            metric.Key = fileName(m, "key");
            const std::string figure = text(m, "figure");
            const auto named =
                std::find_if(Into.Figures.begin(), Into.Figures.end(),
                             [&](const ReportFigure& f) { return f.Name == figure; });
            if (named == Into.Figures.end())
                throw Bad{"\"figure\": no figure " + QuotedKey(figure)};
            metric.Figure = static_cast<std::size_t>(named - Into.Figures.begin());
            metric.FigureUnit = named->PerKey ? whole(m, "figure_unit", 1, mostUnits)
                                              : whole(m, "figure_unit", 0, 0);
            metric.Caption = text(m, "caption");
            metric.Unit = text(m, "unit");
            metric.Decimals = static_cast<int>(whole(m, "decimals", 0, 17));
            metric.Headline = flag(m, "headline");
            metric.ServiceLevel = m.contains("service_level") && flag(m, "service_level");
            for (const ReportMetric& other : Into.Metrics)
                if (other.Key == metric.Key)
                    throw Bad{"a second metric " + QuotedKey(metric.Key)};
            Into.Metrics.push_back(std::move(metric));
        });
}

// The figure Entry's "figure" names, of one of Kinds, and its "unit".
std::pair<std::size_t, std::size_t> figureOf(const ReportData& Data, const Json& Entry,
                                             std::initializer_list<FigureKind> Kinds,
                                             const char* What)
{
    const std::string name = text(Entry, "figure");
    for (std::size_t i = 0; i < Data.Figures.size(); ++i) {
        const ReportFigure& f = Data.Figures[i];
        if (f.Name != name)
            continue;
        if (std::find(Kinds.begin(), Kinds.end(), f.Kind) == Kinds.end())
            break;
        const std::size_t unit = whole(Entry, "unit", 1, f.PerKey ? mostUnits : 1);
        return {i, unit};
    }
    throw Bad{std::string("a ") + What + " of no such figure: " + QuotedKey(name)};
}

void readCharts(const Json& Charts, const ReportData& Data, ReportPoint& Into)
{
    if (!Charts.is_object())
        throw Bad{"must be an object"};
    for (const Json& h : array(Charts, "histograms")) {
        const auto [figure, unit] = figureOf(Data, h, {FigureKind::Tally}, "histogram");
        const std::string& name = Data.Figures[figure].Name;
        for (const ReportHistogram& other : Into.Histograms)
            if (other.Figure == figure && other.Unit == unit)
                throw Bad{"a second histogram of " + QuotedKey(name)};
        const Json& first = MemberOf(h, "first_width");
        const Json& width = MemberOf(h, "width");
        const Json& counts = array(h, "counts");
        std::vector<std::uint64_t> bins;
        for (const Json& n : counts) {
            if (!n.is_number_unsigned())
                throw Bad{"a histogram's counts must be whole numbers, got " + ShownJson(n)};
            bins.push_back(n.get<std::uint64_t>());
        }
        if (!first.is_number() || !width.is_number())
            throw Bad{"a histogram's \"first_width\" and \"width\" must be numbers"};
        try {
            Into.Histograms.push_back(
                {figure, unit, Histogram(first.get<double>(), width.get<double>(), bins)});
        } catch (const std::invalid_argument&) {
            throw Bad{"a histogram of " + QuotedKey(name) + " that no run can give"};
        }
    }
    for (const Json& p : array(Charts, "profiles")) {
        const auto [figure, unit] =
            figureOf(Data, p, {FigureKind::Level, FigureKind::Busy}, "profile");
        const std::string& name = Data.Figures[figure].Name;
        for (const ReportProfile& other : Into.Profiles)
            if (other.Figure == figure && other.Unit == unit)
                throw Bad{"a second profile of " + QuotedKey(name)};
        const auto length = static_cast<tSimTime>(whole(
            p, "slot_length", 1, static_cast<std::uint64_t>(std::numeric_limits<tSimTime>::max())));
        const Json& slots = array(p, "slots");
        if (slots.empty())
            throw Bad{"a profile of " + QuotedKey(name) + " without slots"};
        SlotProfile profile(slots.size());
        for (std::size_t s = 0; s < slots.size(); ++s) {
            try {
                profile.All()[s] = SlotFromJson(slots[s]);
            } catch (const std::runtime_error& e) {
                throw Bad{e.what() + std::string(", got ") + ShownJson(slots[s])};
            }
            if (profile.All()[s].Count > Data.Replications)
                throw Bad{"a profile of " + QuotedKey(name) + " that no run can give"};
        }
        Into.Profiles.push_back({figure, unit, length, std::move(profile)});
    }
}

// The text of a swept value: a number in its shortest form, a text as it is.
std::string valueText(const Json& Value)
{
    if (Value.is_number_integer())
        return Value.dump();
    if (Value.is_number())
        return NumberText(Value.get<double>());
    if (Value.is_string())
        return Value.get<std::string>();
    if (Value.is_array()) {
        std::string text = "[";
        for (const Json& v : Value) {
            if (!v.is_number())
                throw Bad{"a swept value must be a number, a text or an array of numbers"};
            text += (text.size() > 1 ? ", " : "") + valueText(v);
        }
        return text + "]";
    }
    throw Bad{"a swept value must be a number, a text or an array of numbers"};
}

// Point's per-metric columns from its records (after a selection, at most the summary's
// replications).
void takeColumns(PointRecords& Records, const Json& PerReplication, const ReportData& Data,
                 ReportPoint& Into)
{
    if (!PerReplication.is_array())
        throw Bad{"\"per_replication\" must be an array"};
    if (Data.Selection ? Records.Count > Data.Replications || Records.Count < 2
                       : Records.Count != Data.Replications)
        throw Bad{std::to_string(Records.Count) + " records of " +
                  std::to_string(Data.Replications) + " replications"};
    if (Data.Objective) {
        const auto at = std::find(Records.Keys.begin(), Records.Keys.end(), ObjectiveKey);
        if (at == Records.Keys.end())
            throw Bad{"the records have no \"objective\""};
        Into.Objective = Records.Columns[static_cast<std::size_t>(at - Records.Keys.begin())];
    }
    for (const ReportMetric& m : Data.Metrics) {
        const auto at = std::find(Records.Keys.begin(), Records.Keys.end(), m.Key);
        if (at == Records.Keys.end())
            throw Bad{"the records have no " + QuotedKey(m.Key)};
        Into.Columns.push_back(
            std::move(Records.Columns[static_cast<std::size_t>(at - Records.Keys.begin())]));
    }
}

// Checks that no two charts of a point have one file name.
void requireDistinctCharts(const ReportData& Data, const ReportPoint& Point)
{
    std::vector<std::string> names = {Data.BusyChart, Data.ProfileChart};
    for (const ReportHistogram& h : Point.Histograms) {
        std::string name = ChartName(Data, h);
        if (std::find(names.begin(), names.end(), name) != names.end())
            throw Bad{"two charts named " + QuotedKey(name)};
        names.push_back(std::move(name));
    }
}

// A number of Object within Low and High.
double numberIn(const Json& Object, const char* Key, double Low, double High)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_number() || !(value.get<double>() >= Low) || !(value.get<double>() <= High))
        throw Bad{QuotedKey(Key) + " must be a number from " + NumberText(Low) + " to " +
                  NumberText(High) + ", got " + ShownJson(value)};
    return value.get<double>();
}

// A point of the summary, numbered from 1 in it, from 0 here.
std::size_t pointIn(const Json& Value, std::size_t Points)
{
    if (!Value.is_number_unsigned() || Value.get<std::uint64_t>() < 1 ||
        Value.get<std::uint64_t>() > Points)
        throw Bad{"a point must be 1 to " + std::to_string(Points) + ", got " + ShownJson(Value)};
    return static_cast<std::size_t>(Value.get<std::uint64_t>() - 1);
}

MeanInterval intervalOf(const Json& Object, const char* Key)
{
    const Json& i = MemberOf(Object, Key);
    auto part = [&](const char* Name) {
        const Json& v = MemberOf(i, Name);
        if (!v.is_null() && !(v.is_number() && std::isfinite(v.get<double>())))
            throw Bad{QuotedKey(Key) + " must hold numbers or null"};
        return v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>();
    };
    MeanInterval m;
    m.Mean = part("mean");
    m.HalfWidth = (part("ci95_high") - part("ci95_low")) / 2.0;
    return m;
}

std::vector<double> numbers(const Json& Object, const char* Key)
{
    std::vector<double> values;
    for (const Json& v : array(Object, Key)) {
        if (!v.is_null() && !(v.is_number() && std::isfinite(v.get<double>())))
            throw Bad{QuotedKey(Key) + " must hold numbers or null"};
        values.push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>());
    }
    return values;
}

// The question's parts of the summary, those it has; Points is the number of points.
void readDecisions(const Json& Root, std::size_t Points, ReportData& Into)
{
    if (Root.contains(ObjectiveKey))
        within("\"objective\"", [&] {
            const Json& o = Root.at(ObjectiveKey);
            const std::string goal = text(o, "goal");
            if (goal != "minimise" && goal != "maximise")
                throw Bad{"\"goal\" must be \"minimise\" or \"maximise\""};
            Into.Objective = ReportObjective{goal == "minimise", text(o, "expression"),
                                             text(o, "caption"), text(o, "unit")};
        });
    if (Root.contains("all_pairs"))
        within("\"all_pairs\"", [&] {
            Into.Confidence = numberIn(Root.at("all_pairs"), "confidence", 0.5, 0.999999);
        });
    if (Root.contains("selection"))
        within("\"selection\"", [&] {
            const Json& s = Root.at("selection");
            ReportSelection r;
            const Json& selected = MemberOf(s, "selected");
            if (!selected.is_null())
                r.Selected = pointIn(selected, Points);
            r.Tie = flag(s, "tie");
            for (const Json& p : array(s, "remaining"))
                r.Remaining.push_back(pointIn(p, Points));
            for (const Json& e : array(s, "eliminated"))
                r.Eliminated.push_back(
                    {pointIn(MemberOf(e, "point"), Points),
                     static_cast<std::int64_t>(whole(e, "after", 2, MaxReplications)),
                     pointIn(MemberOf(e, "behind"), Points)});
            for (const Json& n : array(s, "replications")) {
                if (!n.is_number_unsigned() || n.get<std::uint64_t>() > MaxReplications)
                    throw Bad{"\"replications\" must hold counts"};
                r.Replications.push_back(static_cast<std::int64_t>(n.get<std::uint64_t>()));
            }
            if (r.Replications.size() != Points)
                throw Bad{"\"replications\" must hold one count per point"};
            r.Spent = static_cast<std::int64_t>(whole(s, "spent", 0, MaxReplications));
            r.Indifference = numberIn(s, "indifference", 0.0, std::numeric_limits<double>::max());
            r.Confidence = numberIn(s, "confidence", 0.0, 1.0);
            r.FirstStage = static_cast<std::int64_t>(whole(s, "first_stage", 2, MaxReplications));
            r.Most = static_cast<std::int64_t>(whole(s, "most", 2, MaxReplications));
            r.Guarantee = text(s, "guarantee");
            Into.Selection = std::move(r);
        });
    if (Root.contains("precision"))
        within("\"precision\"", [&] {
            const Json& p = Root.at("precision");
            ReportPrecision r;
            for (const Json& t : array(p, "targets"))
                r.Targets.push_back(
                    {text(t, "figure"),
                     numberIn(t, "half_width", 0.0, std::numeric_limits<double>::max()),
                     flag(t, "relative")});
            r.Batch = static_cast<std::int64_t>(whole(p, "batch", 1, MaxReplications));
            r.Most = static_cast<std::int64_t>(whole(p, "most", 1, MaxReplications));
            r.Met = flag(p, "met");
            r.Replications =
                static_cast<std::int64_t>(whole(p, "replications", 1, MaxReplications));
            Into.Precision = std::move(r);
        });
    if (Root.contains("warm_up_suggestion"))
        within("\"warm_up_suggestion\"", [&] {
            const Json& w = Root.at("warm_up_suggestion");
            ReportPilot r;
            r.Figure = text(w, "figure");
            r.Caption = text(w, "caption");
            r.Unit = text(w, "unit");
            r.BatchLength = numberIn(w, "batch_length", 0.0, std::numeric_limits<double>::max());
            r.Batches = numbers(w, "batches");
            r.Mser = numbers(w, "mser");
            if (r.Batches.size() > MostSlots || r.Mser.size() > r.Batches.size())
                throw Bad{"more batches than a pilot has"};
            const Json& cut = MemberOf(w, "cut_batches");
            if (!cut.is_null()) {
                r.Cut = static_cast<std::size_t>(whole(w, "cut_batches", 0, r.Mser.size()));
                r.WarmUp = numberIn(w, "warm_up", 0.0, std::numeric_limits<double>::max());
            }
            r.Truncated = intervalOf(w, "truncated");
            r.Whole = intervalOf(w, "whole");
            Into.Pilot = std::move(r);
        });
}

ReportData dataFrom(const Json& Root, RecordTaker& Taker)
{
    if (!Root.is_object())
        throw Bad{"not a summary (a JSON object)"};
    const Json& version = MemberOf(Root, "format_version");
    if (!version.is_number_unsigned() ||
        version.get<std::uint64_t>() != static_cast<std::uint64_t>(JsonFormatVersion))
        throw Bad{"unknown format version " + ShownJson(version) + " (this program reads " +
                  std::to_string(JsonFormatVersion) + ")"};
    if (!Root.contains("report"))
        throw Bad{"\"report\" is missing: the summary keeps no chart figures (write it with "
                  "--report or --charts)"};
    ReportData data;
    data.Replications = static_cast<std::size_t>(
        whole(Root, "replications", 1, static_cast<std::uint64_t>(MaxReplications)));
    data.GlobalSeed = static_cast<std::uint32_t>(whole(Root, "global_seed", 0, UINT32_MAX));
    data.Seeding = text(Root, "seeding");
    within("\"report\"", [&] { readTexts(Root.at("report"), data); });
    readDecisions(Root,
                  Root.contains("points") && Root.at("points").is_array() ? Root.at("points").size()
                                                                          : 1,
                  data);

    if (!Root.contains("sweep")) {
        ReportPoint point;
        takeColumns(Taker.Single, MemberOf(Root, "per_replication"), data, point);
        within("\"charts\"", [&] { readCharts(MemberOf(Root, "charts"), data, point); });
        requireDistinctCharts(data, point);
        data.Points.push_back(std::move(point));
        return data;
    }

    for (const Json& key : array(Root, "sweep")) {
        if (!key.is_string())
            throw Bad{"\"sweep\" must be an array of keys, got " + ShownJson(key)};
        data.SweepKeys.push_back(key.get<std::string>());
    }
    if (data.SweepKeys.empty())
        throw Bad{"\"sweep\" must name at least one key"};
    const Json& points = array(Root, "points");
    if (points.empty())
        throw Bad{"\"points\" must hold at least one point"};
    for (const Json& p : points)
        if (!p.is_object())
            throw Bad{"\"points\" must be an array of objects"};
    // Every element of "points" is an object, so the taker has followed each one.
    if (Taker.Points.size() != points.size())
        throw Bad{"\"points\" is given more than once"};
    for (std::size_t i = 0; i < points.size(); ++i)
        within("point " + std::to_string(i + 1), [&] {
            const Json& p = points[i];
            whole(p, "point", i + 1, i + 1);
            ReportPoint point;
            const Json& values = MemberOf(p, "values");
            for (const std::string& key : data.SweepKeys) {
                if (!values.is_object() || !values.contains(key))
                    throw Bad{"\"values\" has no " + QuotedKey(key)};
                point.Values.push_back(valueText(values.at(key)));
            }
            takeColumns(Taker.Points[i], MemberOf(p, "per_replication"), data, point);
            within("\"charts\"", [&] { readCharts(MemberOf(p, "charts"), data, point); });
            requireDistinctCharts(data, point);
            data.Points.push_back(std::move(point));
        });
    return data;
}

} // namespace

MeanInterval Across(const ReportPoint& Point, std::size_t Metric)
{
    return Summarize(Point.Columns.at(Metric));
}

MeanInterval PairedToFirst(const ReportData& Data, std::size_t Point, std::size_t Metric)
{
    return PairedDifference(Data.Points.front().Columns.at(Metric),
                            Data.Points.at(Point).Columns.at(Metric));
}

std::string ChartName(const ReportData& Data, const ReportHistogram& Histogram)
{
    const ReportFigure& f = Data.Figures.at(Histogram.Figure);
    return f.PerKey ? f.Chart + "-" + std::to_string(Histogram.Unit) : f.Chart;
}

ReportData ReadReportData(const std::string& Path)
{
    const std::string name = PrintablePath(Path);
    RecordTaker taker;
    try {
        const Json root =
            ReadJsonInput(Path, SummaryFileLimit, SummaryNestingLimit,
                          [&taker](int Depth, Json::parse_event_t Event, Json& Parsed) {
                              return taker.Event(Depth, Event, Parsed);
                          });
        return dataFrom(root, taker);
    } catch (const InputFileError& e) {
        throw ReportDataError(name + ": cannot read: " + e.what());
    } catch (const JsonSyntaxError& e) {
        throw ReportDataError(name + ": not valid JSON: " + e.what());
    } catch (const Bad& bad) {
        throw ReportDataError(name + ": " + bad.Cause);
    }
}

void WriteJson(std::ostream& Out, const ExperimentSummary& Summary)
{
    const RunSpec& run = Summary.Model->Run;
    JsonWriter json(Out);
    json.Open('{');
    json.Member("format_version",
                Summary.Charts ? JsonFormatVersion : JsonFormatVersionWithoutCharts);
    json.Member(run.Option, number(Summary.Length, run.Integral));
    if (run.WarmUp)
        json.Member("warm_up", Summary.WarmUp);
    std::size_t replications = Summary.Points.front().Records.size();
    if (Summary.Selection)
        for (const PointResult& p : Summary.Points)
            replications = std::max(replications, p.Records.size());
    json.Member("replications", replications);
    json.Member("global_seed", Summary.StartSeed);
    json.Member("seeding", SeedingName(Summary.Mode));
    json.Member("wall_time_s", number(Summary.WallSeconds, false));
    const auto metrics = Summary.Figures();
    if (Summary.SweepKeys.empty()) {
        const PointResult& point = Summary.Points.front();
        json.Member("scenario", ScenarioJson(point.Scenario));
        writePoint(json, Summary, point, metrics);
        if (Summary.Charts)
            json.Member("charts", ChartsJson(*Summary.Model, point));
    } else {
        json.Member("sweep", Summary.SweepKeys);
        json.Key("points");
        json.Open('[');
        for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
            const PointResult& point = Summary.Points[i];
            json.Open('{');
            json.Member("point", i + 1);
            Json values = Json::object();
            for (const auto& [key, value] : ScenarioEntries(point.Scenario, true))
                if (std::find(Summary.SweepKeys.begin(), Summary.SweepKeys.end(), key) !=
                    Summary.SweepKeys.end())
                    values[key] = ScenarioValueJson(value);
            json.Member("values", values);
            json.Member("scenario", ScenarioJson(point.Scenario));
            if (Summary.Selection)
                json.Member("replications", point.Records.size());
            writePoint(json, Summary, point, metrics);
            if (i > 0) {
                Json paired = Json::object();
                for (const Metric& m : metrics)
                    paired[m.Key] = interval(PairedToBase(Summary.Points.front(), point, m));
                if (Summary.Goal)
                    paired[ObjectiveKey] =
                        interval(PairedDifference(ObjectiveColumn(Summary, Summary.Points.front()),
                                                  ObjectiveColumn(Summary, point)));
                json.Member("paired_difference", paired);
            }
            if (Summary.Charts)
                json.Member("charts", ChartsJson(*Summary.Model, point));
            json.Close('}');
        }
        json.Close(']');
    }
    writeDecisions(json, Summary);
    if (Summary.Charts)
        json.Member("report", reportJson(Summary));
    json.Close('}');
    Out << '\n';
}
