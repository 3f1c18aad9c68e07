#include "experiment/results/SummaryText.h"

#include "experiment/files/Text.h"

#include "experiment/scenario/ScenarioFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

void pad(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = Text.size(); i < Width; ++i)
        Out << ' ';
    Out << Text;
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
    return ShortestNumber(Value);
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

void WriteSummaryTable(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    if (Summary.SweepKeys.empty())
        writeOnePoint(Out, Summary, Note);
    else
        writeSweep(Out, Summary, Note);
    writeCutDraws(Out, Summary);
    Out << "\nWall time: " << FixedText(Summary.WallSeconds, 3) << " s\n";
}
