#include "experiment/shards/Merge.h"

#include "experiment/figures/TableCheck.h"
#include "experiment/files/InputFile.h"
#include "experiment/files/Text.h"
#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Runner.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"
#include "kernel/Time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Raises RunStopped once Stop is set.
void stopWhen(const std::atomic<bool>* Stop)
{
    if (Stop && Stop->load(std::memory_order_relaxed)) [[unlikely]]
        throw RunStopped();
}

std::string range(ReplicationBlock Block)
{
    return "replications " + std::to_string(Block.First) + " to " + std::to_string(Block.Last);
}

std::string shardName(ShardSpec Shard)
{
    return std::to_string(Shard.Index) + "/" + std::to_string(Shard.Count);
}

// Raises ShardError, naming both files and the first difference, when the two headers
// are not of one experiment.
void requireSameExperiment(const ModelDescription& Model, const ShardHeader& First,
                           const std::string& FirstPath, const ShardHeader& Other,
                           const std::string& Path)
{
    auto differs = [&](const std::string& What, const auto& Value, const auto& Expected) {
        std::ostringstream text;
        text << PrintablePath(Path) << ": not of the experiment of " << PrintablePath(FirstPath)
             << ": " << What << ' ' << Value << ", not " << Expected;
        throw ShardError(Printable(text.str(), 3 * PathLimit));
    };
    auto joined = [](const std::vector<std::string>& Texts) {
        std::string text = "[";
        for (const std::string& t : Texts)
            text += (text.size() > 1 ? ", " : "") + Printable(t);
        return text + "]";
    };
    if (Other.Length != First.Length)
        differs(Model.Run.Option, NumberText(Other.Length), NumberText(First.Length));
    if (Other.WarmUp != First.WarmUp)
        differs("warm-up", NumberText(Other.WarmUp), NumberText(First.WarmUp));
    if (Other.Replications != First.Replications)
        differs("replications", Other.Replications, First.Replications);
    if (Other.Shard.Count != First.Shard.Count)
        differs("shards", Other.Shard.Count, First.Shard.Count);
    if (Other.GlobalSeed != First.GlobalSeed)
        differs("global seed", Other.GlobalSeed, First.GlobalSeed);
    if (Other.SweepKeys != First.SweepKeys)
        differs("swept keys", joined(Other.SweepKeys), joined(First.SweepKeys));
    if (Other.Points.size() != First.Points.size())
        differs("points", Other.Points.size(), First.Points.size());
    if (Other.Charts != First.Charts)
        differs("chart figures", Other.Charts ? "kept" : "not kept",
                First.Charts ? "kept" : "not kept");
    if (!(Other.Asked == First.Asked))
        differs("question", QuestionJson(Other.Asked).dump(), QuestionJson(First.Asked).dump());
    for (std::size_t i = 0; i < First.Points.size(); ++i) {
        const std::string point = "point " + std::to_string(i + 1);
        if (Other.Points[i].Values != First.Points[i].Values)
            differs(point + " values", joined(Other.Points[i].Values),
                    joined(First.Points[i].Values));
        if (Other.Points[i].Scenario == First.Points[i].Scenario)
            continue;
        const auto expected = ScenarioEntries(First.Points[i].Scenario, true);
        for (const auto& entry : ScenarioEntries(Other.Points[i].Scenario, true)) {
            const auto same = std::find_if(expected.begin(), expected.end(),
                                           [&](const auto& e) { return e.first == entry.first; });
            if (same == expected.end())
                differs(point + " " + entry.first, TomlValue(entry.second), "not set");
            if (same->second != entry.second)
                differs(point + " " + entry.first, TomlValue(entry.second),
                        TomlValue(same->second));
        }
        differs(point, "another scenario", "the same");
    }
}

// "shards 2/4 (replications 26 to 50) and 4/4 (replications 76 to 100) are missing", at
// most a few named.
std::string missingShards(const std::vector<std::int64_t>& Missing, std::int64_t Count,
                          std::int64_t Replications)
{
    constexpr std::size_t named = 5;
    std::string text = Missing.size() == 1 ? "shard " : "shards ";
    for (std::size_t k = 0; k < Missing.size() && k < named; ++k) {
        if (k > 0)
            text += k + 1 == Missing.size() ? " and " : ", ";
        const ShardSpec shard{Missing[k], Count};
        text += shardName(shard) + " (" + range(ShardBlock(shard, Replications)) + ")";
    }
    if (Missing.size() > named)
        text += " and " + std::to_string(Missing.size() - named) + " more";
    return text + (Missing.size() == 1 ? " is missing" : " are missing");
}

// ---- Tables --------------------------------------------------------------------------

// The shards' per-entity tables, in shard order.  Check reads each whole against the
// records and notes where each point's rows start; Write then copies the rows of every
// point from shard after shard under one header.
class TableMerge {
public:
    TableMerge(const ExperimentSummary& Summary, const std::vector<std::string>& ShardOrder,
               const std::atomic<bool>* Stop)
        : summary(Summary), table(*Summary.Model->Table), stop(Stop)
    {
        for (const std::string& shard : ShardOrder)
            paths.push_back(ShardCsvPath(shard));
        headerLine = CsvHeader(table, Summary.SweepKeys);
        rowsCount =
            table.RowsCount == NoFigure ? nullptr : Summary.Layout.OfFigure(table.RowsCount);
        const RunSpec& run = Summary.Model->Run;
        try {
            warmUp = ToTimeUnits(Summary.WarmUp, run.UnitsPerLength);
            horizon = warmUp + ToTimeUnits(Summary.Length, run.UnitsPerLength);
        } catch (const EKarvel& e) {
            throw ShardError(e.what());
        }
    }

    // Raises ShardError naming the file and the line.
    void Check()
    {
        const auto shards = static_cast<std::int64_t>(paths.size());
        const auto replications = static_cast<std::int64_t>(summary.Points.front().Records.size());
        const double unitsPerTime = summary.Model->Run.UnitsPerTime;
        for (std::int64_t s = 0; s < shards; ++s) {
            const std::string& path = paths[static_cast<std::size_t>(s)];
            const std::string name = PrintablePath(path);
            try {
                RequireInputFile(path, ShardFileLimit);
            } catch (const InputFileError& e) {
                throw ShardError(name + ": cannot read the shard's table (--csv): " + e.what());
            }
            std::ifstream in(path, std::ios::binary);
            if (!in)
                throw ShardError(name + ": cannot read the shard's table (--csv)");
            std::string line;
            std::int64_t number = 1;
            auto refuse = [&](const std::string& Cause) {
                throw ShardError(name + ":" + std::to_string(number) + ": " + Cause);
            };
            if (!std::getline(in, line) || line != headerLine)
                refuse("expected the header \"" + Printable(headerLine, 200) + "\"");
            const ReplicationBlock block = ShardBlock({s + 1, shards}, replications);
            std::vector<std::streamoff> starts;
            for (std::size_t p = 0; p < summary.Points.size(); ++p) {
                starts.push_back(in.tellg());
                const PointResult& point = summary.Points[p];
                const std::string columns = CsvPointColumns(p + 1, point.Values);
                for (std::int64_t r = block.First; r <= block.Last; ++r) {
                    const Record& record = point.Records[static_cast<std::size_t>(r - 1)];
                    const std::string lead = columns + std::to_string(r) + ",";
                    TableCheck rows(table, point.Scenario, warmUp, horizon, unitsPerTime);
                    TableRow row;
                    auto check = [&](std::int64_t Row) {
                        stopWhen(stop);
                        if (in.eof())
                            refuse("the table ends in the middle of a row");
                        std::string cause =
                            parseRow(std::string_view(line).substr(lead.size()), row);
                        if (cause.empty())
                            cause = rows.Row(row);
                        if (!cause.empty())
                            refuse(where(p, r) + ", row " + std::to_string(Row) + ": " + cause);
                    };
                    // Rows and figures cover the same time only without a warm-up: then
                    // the record says how many rows there are.
                    if (summary.WarmUp != 0.0 || !rowsCount) {
                        for (std::int64_t k = 1;; ++k) {
                            const std::streampos at = in.tellg();
                            if (!std::getline(in, line) ||
                                line.compare(0, lead.size(), lead) != 0) {
                                in.clear();
                                in.seekg(at);
                                break;
                            }
                            ++number;
                            check(k);
                        }
                    } else {
                        const auto count = static_cast<std::int64_t>(record[rowsCount->Offset]);
                        for (std::int64_t k = 0; k < count; ++k) {
                            ++number;
                            if (!std::getline(in, line) || line.compare(0, lead.size(), lead) != 0)
                                refuse("expected row " + std::to_string(k + 1) + " of " +
                                       std::to_string(count) + " of " + where(p, r));
                            check(k + 1);
                        }
                    }
                    if (const std::string cause = rows.End(summary.Layout, record); !cause.empty())
                        refuse(where(p, r) + ": " + cause);
                }
            }
            starts.push_back(in.tellg());
            ++number;
            if (in.peek() != std::char_traits<char>::eof())
                refuse("more rows than the shard's records have");
            if (in.bad())
                refuse("cannot read the shard's table");
            pointStarts.push_back(std::move(starts));
        }
    }

    // Raises ShardError when a file cannot be read again.
    void Write(std::ostream& Out) const
    {
        Out << headerLine << '\n';
        std::vector<char> buffer(1 << 16);
        for (std::size_t p = 0; p < summary.Points.size(); ++p)
            for (std::size_t s = 0; s < paths.size(); ++s) {
                std::ifstream in(paths[s], std::ios::binary);
                in.seekg(pointStarts[s][p]);
                std::streamoff left = pointStarts[s][p + 1] - pointStarts[s][p];
                while (left > 0 && in) {
                    stopWhen(stop);
                    const auto n = static_cast<std::streamsize>(
                        std::min<std::streamoff>(left, static_cast<std::streamoff>(buffer.size())));
                    in.read(buffer.data(), n);
                    Out.write(buffer.data(), in.gcount());
                    left -= in.gcount();
                }
                if (left > 0)
                    throw ShardError(PrintablePath(paths[s]) +
                                     ": cannot read the shard's table again");
            }
    }

private:
    // Fields (the row after its replication) as a row, or the cause why they are none.
    std::string parseRow(std::string_view Fields, TableRow& Row) const
    {
        Row.assign(table.Columns.size(), std::nullopt);
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            const TableColumn& column = table.Columns[c];
            const std::size_t comma = Fields.find(',');
            if ((comma == std::string_view::npos) != (c + 1 == table.Columns.size()))
                return "expected " + std::to_string(table.Columns.size()) +
                       " fields after the replication";
            const std::string_view text = Fields.substr(0, comma);
            Fields =
                comma == std::string_view::npos ? std::string_view() : Fields.substr(comma + 1);
            if (text.empty())
                continue;
            std::int64_t v = 0;
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || ptr != text.data() + text.size())
                return column.Name + " must be an integer, got '" + Printable(text) + "'";
            Row[c] = v;
        }
        return {};
    }

    std::string where(std::size_t Point, std::int64_t Replication) const
    {
        std::string text = "replication " + std::to_string(Replication);
        if (!summary.SweepKeys.empty())
            text = "point " + std::to_string(Point + 1) + ", " + text;
        return text;
    }

    const ExperimentSummary& summary;
    const TableSpec& table;
    std::vector<std::string> paths;
    std::string headerLine;
    const RecordField* rowsCount = nullptr;
    tSimTime warmUp = 0;
    tSimTime horizon = 0;
    const std::atomic<bool>* stop;
    // Per shard, the offset of each point's first row, and the end.
    std::vector<std::vector<std::streamoff>> pointStarts;
};

} // namespace

ExperimentSummary MergeShards(const ModelDescription& Model, const ParameterList& Parameters,
                              const std::vector<std::string>& Paths,
                              std::vector<std::string>& ShardOrder, const std::atomic<bool>* Stop)
{
    // The headers first: one experiment, each shard once, none missing.
    ShardHeader first;
    std::vector<std::size_t> fileOf; // by shard index - 1
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    for (std::size_t f = 0; f < Paths.size(); ++f) {
        ShardHeader h = ReadShard(Model, Parameters, Paths[f], {});
        if (f == 0) {
            fileOf.assign(static_cast<std::size_t>(h.Shard.Count), none);
        } else {
            requireSameExperiment(Model, first, Paths.front(), h, Paths[f]);
        }
        std::size_t& slot = fileOf[static_cast<std::size_t>(h.Shard.Index - 1)];
        if (slot != none)
            throw ShardError(PrintablePath(Paths[f]) + ": shard " + shardName(h.Shard) + " (" +
                             range(ShardBlock(h.Shard, h.Replications)) + ") again, after " +
                             PrintablePath(Paths[slot]));
        slot = f;
        if (f == 0)
            first = std::move(h);
    }
    std::vector<std::int64_t> missing;
    for (std::size_t i = 0; i < fileOf.size(); ++i)
        if (fileOf[i] == none)
            missing.push_back(static_cast<std::int64_t>(i + 1));
    if (!missing.empty())
        throw ShardError(missingShards(missing, first.Shard.Count, first.Replications));

    // Then the records, straight into their places.
    ExperimentSummary summary(Model);
    summary.Length = first.Length;
    summary.WarmUp = first.WarmUp;
    summary.StartSeed = first.GlobalSeed;
    summary.Mode = Seeding::PerReplication;
    summary.SweepKeys = first.SweepKeys;
    summary.Charts = first.Charts;
    summary.Asked = first.Asked;
    for (const ShardPoint& p : first.Points)
        summary.Points.push_back({p.Values, p.Scenario, {}, {}});
    try {
        summary.LayOut();
        summary.CompileObjective();
    } catch (const QuestionError& e) {
        throw ShardError(e.what());
    }
    for (PointResult& p : summary.Points)
        p.Records.resize(static_cast<std::size_t>(first.Replications));
    ShardOrder.clear();
    const double length = summary.Length * Model.Run.UnitsPerLength / Model.Run.UnitsPerTime;
    for (std::size_t i = 0; i < fileOf.size(); ++i) {
        const std::string& path = Paths[fileOf[i]];
        const std::string name = PrintablePath(path);
        const ShardSpec shard{static_cast<std::int64_t>(i + 1), first.Shard.Count};
        const ReplicationBlock block = ShardBlock(shard, first.Replications);
        auto place = [&](std::size_t Point, std::int64_t Replication, ShardRecord&& Raw) {
            stopWhen(Stop);
            if (Point >= summary.Points.size() || Replication < block.First ||
                Replication > block.Last)
                throw ShardError(name + ": changed while it was merged");
            PointResult& point = summary.Points[Point];
            Record record = RecordFrom(summary.Layout, Raw);
            if (const std::string cause =
                    RecordFault(Model, summary.Layout, record, point.Scenario, length);
                !cause.empty())
                throw ShardError(name + ": point " + std::to_string(Point + 1) + ", replication " +
                                 std::to_string(Replication) + ": " + cause);
            point.Records[static_cast<std::size_t>(Replication - 1)] = std::move(record);
        };
        ShardHeader again = ReadShard(Model, Parameters, path, place);
        if (again.Shard != shard || again.Length != first.Length ||
            again.Replications != first.Replications || again.GlobalSeed != first.GlobalSeed ||
            again.SweepKeys != first.SweepKeys || !(again.Asked == first.Asked) ||
            again.Points.size() != first.Points.size())
            throw ShardError(name + ": changed while it was merged");
        for (std::size_t p = 0; p < again.Points.size(); ++p) {
            if (again.Points[p].Values != first.Points[p].Values ||
                !(again.Points[p].Scenario == first.Points[p].Scenario))
                throw ShardError(name + ": changed while it was merged");
            if (again.Points[p].Charts)
                summary.Points[p].Charts.Merge(*again.Points[p].Charts);
        }
        ShardOrder.push_back(path);
    }
    return summary;
}

std::string ShardCsvPath(const std::string& ShardPath)
{
    constexpr std::string_view json = ".json";
    if (ShardPath.size() > json.size() && ShardPath.ends_with(json))
        return ShardPath.substr(0, ShardPath.size() - json.size()) + ".csv";
    return ShardPath + ".csv";
}

void MergeTables(const ExperimentSummary& Summary, const std::vector<std::string>& ShardOrder,
                 std::ostream& Out, const std::atomic<bool>* Stop)
{
    TableMerge tables(Summary, ShardOrder, Stop);
    tables.Check();
    tables.Write(Out);
}
