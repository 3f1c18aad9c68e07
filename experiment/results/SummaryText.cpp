#include "experiment/results/SummaryText.h"

#include "experiment/results/ChartJson.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

void pad(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = Text.size(); i < Width; ++i)
        Out << ' ';
    Out << Text;
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    std::string quoted = "\"";
    for (char c : Text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string plural(std::int64_t N, const std::string& One, const std::string& Many)
{
    return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// "Negative draws taken as 0: ..." when some point draws from a distribution that can draw
// them.
void writeCutDraws(std::ostream& Out, const ExperimentSummary& Summary)
{
    bool any = false;
    for (const PointResult& p : Summary.Points)
        any = any || CutsDraws(p.Scenario);
    if (!any)
        return;
    Out << "\nNegative draws taken as 0:";
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        if (!Summary.SweepKeys.empty())
            Out << (i ? ";" : "") << " point " << i + 1 << ':';
        bool first = true;
        for (const Parameter& p : Summary.Model->Parameters) {
            if (p.CutFigure == NoFigure)
                continue;
            const RecordField* field = Summary.Layout.OfFigure(p.CutFigure);
            const std::int64_t total = field ? TotalOf(Summary.Points[i], *field) : 0;
            Out << (first ? " " : ", ") << plural(total, p.CutNoun, p.CutNouns);
            first = false;
        }
    }
    Out << '\n';
}

// Printed width of a UTF-8 text.
std::size_t width(std::string_view Text)
{
    return static_cast<std::size_t>(
        std::count_if(Text.begin(), Text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void padUtf8(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = width(Text); i < Width; ++i)
        Out << ' ';
    Out << Text;
}

// A table of right-aligned columns two spaces apart.
void writeTable(std::ostream& Out, const std::vector<std::vector<std::string>>& Rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : Rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], width(row[c]));
        }
    for (const auto& row : Rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            Out << (c ? "  " : "");
            padUtf8(Out, row[c], widths[c]);
        }
        Out << '\n';
    }
}

std::string dfText(std::size_t Replications)
{
    return "(t distribution, " + std::to_string(Replications - 1) + " d.f.)";
}

void writeOnePoint(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    const PointResult& point = Summary.Points.front();
    const auto metrics = Summary.Figures();
    const std::size_t count = point.Records.size();
    Out << Summary.Model->Title << ": " << RunText(Summary, static_cast<std::int64_t>(count))
        << ", global seed " << Summary.StartSeed
        << (Summary.Mode == Seeding::PerReplication ? ", seeding per replication" : " at start")
        << "; " << Summary.Model->UnitsNote << '\n';
    if (!Note.empty())
        Out << Note << '\n';
    if (const std::string changes = ScenarioChanges(point.Scenario); !changes.empty())
        Out << "Scenario: " << changes << '\n';
    Out << '\n';

    pad(Out, "replication", 11);
    for (const Metric& m : metrics)
        Out << "  " << m.Key;
    Out << '\n';
    for (std::size_t i = 0; i < count; ++i) {
        pad(Out, std::to_string(i + 1), 11);
        for (const Metric& m : metrics) {
            Out << "  ";
            pad(Out, FixedText(m.Get(point.Records[i]), m.Decimals), m.Key.size());
        }
        Out << '\n';
    }

    Out << "\nAcross replications: mean";
    if (count >= 2)
        Out << " and 95% confidence interval " << dfText(count);
    Out << '\n';
    for (const Metric& m : metrics) {
        const MeanInterval s = Across(point, m);
        const std::string mean = FixedText(s.Mean, m.Decimals + 2);
        Out << "  " << m.Key;
        pad(Out, mean,
            m.Key.size() < 32 ? std::max(32 - m.Key.size(), mean.size() + 2) : mean.size() + 2);
        if (std::isfinite(s.HalfWidth))
            Out << "  [" << FixedText(s.Mean - s.HalfWidth, m.Decimals + 2) << ", "
                << FixedText(s.Mean + s.HalfWidth, m.Decimals + 2) << ']';
        Out << '\n';
    }
}

void writeSweep(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    std::vector<Metric> headline;
    for (Metric& m : Summary.Figures())
        if (m.Headline)
            headline.push_back(std::move(m));
    const std::size_t count = Summary.Points.front().Records.size();
    Out << Summary.Model->Title
        << " sweep: " << plural(static_cast<std::int64_t>(Summary.Points.size()), "point", "points")
        << " of " << RunText(Summary, static_cast<std::int64_t>(count)) << ", global seed "
        << Summary.StartSeed << ", seeding per replication; " << Summary.Model->UnitsNote << '\n';
    if (!Note.empty())
        Out << Note << '\n';
    if (const std::string changes =
            ScenarioChanges(Summary.Points.front().Scenario, Summary.SweepKeys);
        !changes.empty())
        Out << "Scenario: " << changes << '\n';

    auto header = [&] {
        std::vector<std::string> row = {"point"};
        row.insert(row.end(), Summary.SweepKeys.begin(), Summary.SweepKeys.end());
        for (const Metric& m : headline)
            row.push_back(m.Key);
        return row;
    };
    auto rowOf = [&](std::size_t I) {
        std::vector<std::string> row = {std::to_string(I + 1)};
        row.insert(row.end(), Summary.Points[I].Values.begin(), Summary.Points[I].Values.end());
        return row;
    };

    Out << "\nAt each point: mean";
    if (count >= 2)
        Out << " ± half-width of the 95% confidence interval " << dfText(count);
    Out << '\n';
    std::vector<std::vector<std::string>> rows = {header()};
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        auto row = rowOf(i);
        for (const Metric& m : headline)
            row.push_back(MeanText(Across(Summary.Points[i], m), std::max(m.Decimals, 1)));
        rows.push_back(std::move(row));
    }
    writeTable(Out, rows);

    if (Summary.Points.size() < 2)
        return;
    Out << "\nPaired difference to point 1, replication by replication: mean";
    if (count >= 2)
        Out << " ± half-width of the 95% confidence interval " << dfText(count);
    Out << '\n';
    rows = {header()};
    for (std::size_t i = 1; i < Summary.Points.size(); ++i) {
        auto row = rowOf(i);
        for (const Metric& m : headline)
            row.push_back(MeanText(PairedToBase(Summary.Points.front(), Summary.Points[i], m),
                                   std::max(m.Decimals, 1)));
        rows.push_back(std::move(row));
    }
    writeTable(Out, rows);
}

// ---- JSON ----------------------------------------------------------------------------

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
    Out.Key("per_replication");
    Out.Open('[');
    for (std::size_t i = 0; i < Point.Records.size(); ++i) {
        const Record& r = Point.Records[i];
        Json record = {{"replication", i + 1}};
        for (const Metric& m : Metrics)
            record[m.Key] = number(m.Get(r), m.Integral);
        for (const RecordField* f : cuts)
            record[f->Key] = number(r[f->Offset], true);
        Out.Value(record);
    }
    Out.Close(']');
    Json across = Json::object();
    for (const Metric& m : Metrics)
        across[m.Key] = interval(Across(Point, m));
    Out.Member("across", across);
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

// What a report needs besides the figures: the model's texts and its figures' captions.
Json reportJson(const ExperimentSummary& Summary)
{
    const ModelDescription& model = *Summary.Model;
    Json figures = Json::array();
    for (const Figure& f : model.Figures)
        figures.push_back({{"name", f.Name},
                           {"kind", f.Kind == FigureKind::Count   ? "count"
                                    : f.Kind == FigureKind::Tally ? "tally"
                                    : f.Kind == FigureKind::Level ? "level"
                                                                  : "busy"},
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
    const ReportTexts& t = model.Report;
    return Json{
        {"title", t.Title},
        {"summary_title", model.Title},
        {"units_note", model.UnitsNote},
        {"run", RunText(Summary, static_cast<std::int64_t>(Summary.Points.front().Records.size()))},
        {"busy_title", t.BusyTitle},
        {"busy_axis", t.BusyAxis},
        {"profile_title", t.ProfileTitle},
        {"profile_axis", t.ProfileAxis},
        {"slot_axis", t.SlotAxis},
        {"slot_axis_units", t.SlotAxisUnits},
        {"busy_chart", t.BusyChart},
        {"profile_chart", t.ProfileChart},
        {"scenario_toml",
         ScenarioToml(Summary.Points.front().Scenario, model.ScenarioTitle, model.ScenarioNote)},
        {"figures", figures},
        {"metrics", metrics}};
}

} // namespace

std::string FixedText(double Value, int Decimals)
{
    if (!std::isfinite(Value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    return text;
}

std::string MeanText(const MeanInterval& S, int Decimals)
{
    std::string text = FixedText(S.Mean, Decimals);
    if (std::isfinite(S.Mean) && std::isfinite(S.HalfWidth))
        text += " ± " + FixedText(S.HalfWidth, Decimals);
    return text;
}

std::string NumberText(double Value)
{
    char text[32];
    const bool whole = Value == std::trunc(Value) && std::fabs(Value) < 1e15;
    const auto result =
        whole ? std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, Value);
    return std::string(text, result.ptr);
}

std::string RunText(const ExperimentSummary& Summary, std::int64_t Replications)
{
    const RunSpec& run = Summary.Model->Run;
    std::string text = plural(Replications, "replication", "replications") + " of " +
                       NumberText(Summary.Length) + " " +
                       (Summary.Length == 1.0 ? run.Noun : run.Nouns);
    if (run.WarmUp)
        text += " after a warm-up of " + NumberText(Summary.WarmUp);
    return text;
}

std::string CsvHeader(const TableSpec& Table, const std::vector<std::string>& SweepKeys)
{
    std::string text;
    if (!SweepKeys.empty()) {
        text = "point";
        for (const std::string& key : SweepKeys)
            text += ',' + csvField(key);
        text += ',';
    }
    text += "replication";
    for (const TableColumn& c : Table.Columns)
        text += ',' + c.Name;
    return text;
}

void WriteCsvHeader(std::ostream& Out, const TableSpec& Table,
                    const std::vector<std::string>& SweepKeys)
{
    Out << CsvHeader(Table, SweepKeys) << '\n';
}

std::string CsvPointColumns(std::size_t Point, const std::vector<std::string>& Values)
{
    if (Values.empty())
        return {};
    std::string text = std::to_string(Point);
    for (const std::string& v : Values)
        text += ',' + csvField(v);
    return text + ',';
}

void WriteCsvRow(std::string& Out, std::string_view PointColumns, std::int64_t Replication,
                 const TableRow& Row)
{
    char number[24];
    Out += PointColumns;
    Out.append(number, std::to_chars(number, number + sizeof number, Replication).ptr);
    for (const auto& field : Row) {
        Out += ',';
        if (field)
            Out.append(number, std::to_chars(number, number + sizeof number, *field).ptr);
    }
    Out += '\n';
}

void WriteSummaryTable(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    if (Summary.SweepKeys.empty())
        writeOnePoint(Out, Summary, Note);
    else
        writeSweep(Out, Summary, Note);
    writeCutDraws(Out, Summary);
    Out << "\nWall time: " << FixedText(Summary.WallSeconds, 3) << " s\n";
}

void WriteJson(std::ostream& Out, const ExperimentSummary& Summary)
{
    const RunSpec& run = Summary.Model->Run;
    JsonWriter json(Out);
    json.Open('{');
    json.Member("format_version", JsonFormatVersion);
    json.Member(run.Option, number(Summary.Length, run.Integral));
    if (run.WarmUp)
        json.Member("warm_up", Summary.WarmUp);
    json.Member("replications", Summary.Points.front().Records.size());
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
            writePoint(json, Summary, point, metrics);
            if (i > 0) {
                Json paired = Json::object();
                for (const Metric& m : metrics)
                    paired[m.Key] = interval(PairedToBase(Summary.Points.front(), point, m));
                json.Member("paired_difference", paired);
            }
            if (Summary.Charts)
                json.Member("charts", ChartsJson(*Summary.Model, point));
            json.Close('}');
        }
        json.Close(']');
    }
    if (Summary.Charts)
        json.Member("report", reportJson(Summary));
    json.Close('}');
    Out << '\n';
}
