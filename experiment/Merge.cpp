#include "experiment/Merge.h"

#include "experiment/Options.h"
#include "experiment/Output.h"
#include "experiment/Report.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

constexpr const char* programName = "rendova-batch merge: ";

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
void requireSameExperiment(const ShardHeader& First, const std::string& FirstPath,
                           const ShardHeader& Other, const std::string& Path)
{
    auto differs = [&](const std::string& What, const auto& Value, const auto& Expected) {
        std::ostringstream text;
        text << Path << ": not of the experiment of " << FirstPath << ": " << What << ' ' << Value
             << ", not " << Expected;
        throw ShardError(text.str());
    };
    auto joined = [](const std::vector<std::string>& Texts) {
        std::string text = "[";
        for (const std::string& t : Texts)
            text += (text.size() > 1 ? ", " : "") + t;
        return text + "]";
    };
    if (Other.Days != First.Days)
        differs("days", Other.Days, First.Days);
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
    for (std::size_t i = 0; i < First.Points.size(); ++i) {
        const std::string point = "point " + std::to_string(i + 1);
        if (Other.Points[i].Values != First.Points[i].Values)
            differs(point + " values", joined(Other.Points[i].Values),
                    joined(First.Points[i].Values));
        if (Other.Points[i].Scenario == First.Points[i].Scenario)
            continue;
        const auto expected = ScenarioEntries(First.Points[i].Scenario);
        for (const auto& entry : ScenarioEntries(Other.Points[i].Scenario)) {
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

// The shards' per-locomotive tables, in shard order.  Check reads each whole against the
// records and notes where each point's rows start; Write then copies the rows of every
// point from shard after shard under one header.
class CsvMerge {
public:
    CsvMerge(const BatchSummary& Summary, const std::vector<std::string>& ShardOrder)
        : summary(Summary)
    {
        for (const std::string& shard : ShardOrder)
            paths.push_back(ShardCsvPath(shard));
        std::ostringstream header;
        WriteCsvHeader(header, Summary.SweepKeys);
        headerLine = header.str();
        headerLine.pop_back();
    }

    // Raises ShardError naming the file and the line.
    void Check()
    {
        const auto shards = static_cast<std::int64_t>(paths.size());
        const auto replications = static_cast<std::int64_t>(summary.Points.front().Records.size());
        for (std::int64_t s = 0; s < shards; ++s) {
            const std::string& path = paths[static_cast<std::size_t>(s)];
            std::ifstream in(path, std::ios::binary);
            if (!in)
                throw ShardError(path + ": cannot read the shard's table (--csv)");
            std::string line;
            std::int64_t number = 1;
            auto refuse = [&](const std::string& Cause) {
                throw ShardError(path + ":" + std::to_string(number) + ": " + Cause);
            };
            if (!std::getline(in, line) || line != headerLine)
                refuse("expected the header \"" + headerLine + "\"");
            const ReplicationBlock block = ShardBlock({s + 1, shards}, replications);
            std::vector<std::streamoff> starts;
            for (std::size_t p = 0; p < summary.Points.size(); ++p) {
                starts.push_back(in.tellg());
                const PointResult& point = summary.Points[p];
                const std::string columns = CsvPointColumns(p + 1, point.Values);
                for (std::int64_t r = block.First; r <= block.Last; ++r) {
                    const std::string lead = columns + std::to_string(r) + ",";
                    const std::int64_t rows =
                        point.Records[static_cast<std::size_t>(r - 1)].Arrivals;
                    for (std::int64_t k = 0; k < rows; ++k) {
                        ++number;
                        if (!std::getline(in, line) || line.compare(0, lead.size(), lead) != 0)
                            refuse("expected row " + std::to_string(k + 1) + " of " +
                                   std::to_string(rows) + " of " + where(p, r));
                        if (in.eof())
                            refuse("the table ends in the middle of a row");
                    }
                }
            }
            starts.push_back(in.tellg());
            ++number;
            if (in.peek() != std::char_traits<char>::eof())
                refuse("more rows than the shard's records have locomotives");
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
                    const auto n = static_cast<std::streamsize>(
                        std::min<std::streamoff>(left, static_cast<std::streamoff>(buffer.size())));
                    in.read(buffer.data(), n);
                    Out.write(buffer.data(), in.gcount());
                    left -= in.gcount();
                }
                if (left > 0)
                    throw ShardError(paths[s] + ": cannot read the shard's table again");
            }
    }

private:
    std::string where(std::size_t Point, std::int64_t Replication) const
    {
        std::string text = "replication " + std::to_string(Replication);
        if (!summary.SweepKeys.empty())
            text = "point " + std::to_string(Point + 1) + ", " + text;
        return text;
    }

    const BatchSummary& summary;
    std::vector<std::string> paths;
    std::string headerLine;
    // Per shard, the offset of each point's first row, and the end.
    std::vector<std::vector<std::streamoff>> pointStarts;
};

} // namespace

BatchSummary MergeShards(const std::vector<std::string>& Paths,
                         std::vector<std::string>& ShardOrder)
{
    // The headers first: one experiment, each shard once, none missing.
    ShardHeader first;
    std::vector<std::size_t> fileOf; // by shard index - 1
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    for (std::size_t f = 0; f < Paths.size(); ++f) {
        const ShardHeader h = ReadShard(Paths[f], {});
        if (f == 0) {
            first = h;
            fileOf.assign(static_cast<std::size_t>(h.Shard.Count), none);
        } else {
            requireSameExperiment(first, Paths.front(), h, Paths[f]);
        }
        std::size_t& slot = fileOf[static_cast<std::size_t>(h.Shard.Index - 1)];
        if (slot != none)
            throw ShardError(Paths[f] + ": shard " + shardName(h.Shard) + " (" +
                             range(ShardBlock(h.Shard, h.Replications)) + ") again, after " +
                             Paths[slot]);
        slot = f;
    }
    std::vector<std::int64_t> missing;
    for (std::size_t i = 0; i < fileOf.size(); ++i)
        if (fileOf[i] == none)
            missing.push_back(static_cast<std::int64_t>(i + 1));
    if (!missing.empty())
        throw ShardError(missingShards(missing, first.Shard.Count, first.Replications));

    // Then the records, straight into their places.
    BatchSummary summary;
    summary.Days = first.Days;
    summary.StartSeed = first.GlobalSeed;
    summary.Mode = Seeding::PerReplication;
    summary.SweepKeys = first.SweepKeys;
    for (const ShardPoint& p : first.Points) {
        summary.Points.push_back({p.Values, p.Scenario, {}});
        summary.Points.back().Records.resize(static_cast<std::size_t>(first.Replications));
    }
    ShardOrder.clear();
    for (std::size_t i = 0; i < fileOf.size(); ++i) {
        const std::string& path = Paths[fileOf[i]];
        const ShardSpec shard{static_cast<std::int64_t>(i + 1), first.Shard.Count};
        const ReplicationBlock block = ShardBlock(shard, first.Replications);
        auto place = [&](std::size_t Point, std::int64_t Replication, ReplicationResult&& R) {
            if (Point >= summary.Points.size() || Replication < block.First ||
                Replication > block.Last)
                throw ShardError(path + ": changed while it was merged");
            summary.Points[Point].Records[static_cast<std::size_t>(Replication - 1)] = std::move(R);
        };
        ShardHeader again = ReadShard(path, place);
        if (again.Shard != shard)
            throw ShardError(path + ": changed while it was merged");
        again.Shard = first.Shard;
        if (again != first)
            throw ShardError(path + ": changed while it was merged");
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

int RunMerge(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err)
{
    MergeOptions options;
    try {
        options = ParseMergeOptions(Args);
    } catch (const UsageError& e) {
        Err << programName << e.what() << '\n' << MergeUsageText();
        return 2;
    }
    if (options.Help) {
        Out << MergeUsageText();
        return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Output> csv, json;
    try {
        csv = std::make_unique<Output>(options.CsvPath, "--csv", Out);
        json = std::make_unique<Output>(options.JsonPath, "--json", Out);
    } catch (const UsageError& e) {
        Err << programName << e.what() << '\n' << MergeUsageText();
        return 2;
    }

    BatchSummary summary;
    try {
        std::vector<std::string> shardOrder;
        summary = MergeShards(options.Files, shardOrder);
        if (*csv) {
            CsvMerge tables(summary, shardOrder);
            tables.Check();
            tables.Write(**csv);
        }
    } catch (const ShardError& e) {
        Err << programName << e.what() << '\n';
        return 2;
    }
    bool written = csv->Close();
    summary.WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.CsvPath != "-" && options.JsonPath != "-")
        WriteSummaryTable(Out, summary);
    if (*json)
        WriteJson(**json, summary);
    written = json->Close() && written;
    Out.flush();
    if (!written || !Out) {
        Err << programName << "an output could not be written completely\n";
        return 1;
    }
    return 0;
}
