#include "experiment/Shard.h"

#include "experiment/Options.h"
#include "experiment/ScenarioJson.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* formatName = "rendova-batch shard";

// ---- The record's fields, in the order they are written ------------------------------

struct CountField {
    const char* Key;
    std::int64_t ReplicationResult::*Member;
};
constexpr CountField countFields[] = {
    {"arrivals", &ReplicationResult::Arrivals},
    {"departures", &ReplicationResult::Departures},
    {"present", &ReplicationResult::Present},
    {"cut_arrival_draws", &ReplicationResult::CutArrivalDraws},
    {"cut_repair_draws", &ReplicationResult::CutRepairDraws},
};

// A running statistic as three keys: PREFIX_count, PREFIX_sum_s and PREFIX_max_s.
struct StatField {
    const char* Prefix;
    RunningStat ReplicationResult::*Member;
};
constexpr StatField statFields[] = {
    {"in_depot", &ReplicationResult::DepotTime},
    {"pit_wait", &ReplicationResult::PitWait},
};

struct ShareField {
    const char* Key;
    double ReplicationResult::*Member;
};
constexpr ShareField shareFields[] = {
    {"table_util", &ReplicationResult::TableUtilisation},
    {"waiting_mean", &ReplicationResult::MeanWaiting},
};

constexpr const char* pitField = "pit_util";

// "replication", the counts, three keys per statistic, the shares and the pits.
constexpr std::size_t recordKeys =
    1 + std::size(countFields) + 3 * std::size(statFields) + std::size(shareFields) + 1;

Json recordJson(std::int64_t Replication, const ReplicationResult& R)
{
    Json record = {{"replication", Replication}};
    for (const CountField& f : countFields)
        record[f.Key] = R.*f.Member;
    for (const StatField& f : statFields) {
        const std::string prefix = f.Prefix;
        record[prefix + "_count"] = (R.*f.Member).Count;
        record[prefix + "_sum_s"] = (R.*f.Member).Sum;
        record[prefix + "_max_s"] = (R.*f.Member).Max;
    }
    for (const ShareField& f : shareFields)
        record[f.Key] = R.*f.Member;
    record[pitField] = R.PitUtilisation;
    return record;
}

// ---- Reading -------------------------------------------------------------------------

// A value of a shard file that is not what it must be; the reader adds the file name.
struct Bad {
    std::string Cause;
};

std::string inQuotes(std::string_view Key)
{
    return "\"" + std::string(Key) + "\"";
}

const Json& member(const Json& Object, const std::string& Key)
{
    const auto it = Object.find(Key);
    if (it == Object.end())
        throw Bad{inQuotes(Key) + " is missing"};
    return *it;
}

// An integer from Low to High.
std::int64_t integer(const Json& Value, const std::string& Key, std::int64_t Low, std::int64_t High)
{
    std::optional<std::int64_t> v;
    if (Value.is_number_unsigned()) {
        if (Value.get<std::uint64_t>() <= static_cast<std::uint64_t>(High))
            v = static_cast<std::int64_t>(Value.get<std::uint64_t>());
    } else if (Value.is_number_integer()) {
        v = Value.get<std::int64_t>();
    }
    if (!v || *v < Low || *v > High)
        throw Bad{inQuotes(Key) + " must be an integer from " + std::to_string(Low) + " to " +
                  std::to_string(High) + ", got " + Value.dump()};
    return *v;
}

std::int64_t integerMember(const Json& Object, const std::string& Key, std::int64_t Low,
                           std::int64_t High)
{
    return integer(member(Object, Key), Key, Low, High);
}

double numberMember(const Json& Object, const std::string& Key)
{
    const Json& value = member(Object, Key);
    if (!value.is_number())
        throw Bad{inQuotes(Key) + " must be a number, got " + value.dump()};
    return value.get<double>();
}

std::vector<std::string> strings(const Json& Value, const std::string& Key)
{
    bool ok = Value.is_array();
    std::vector<std::string> result;
    for (const Json& v : ok ? Value : Json::array()) {
        ok = ok && v.is_string();
        if (ok)
            result.push_back(v.get<std::string>());
    }
    if (!ok)
        throw Bad{inQuotes(Key) + " must be an array of strings"};
    return result;
}

// Refuses any key of Object that is not in Keys.
void onlyKeys(const Json& Object, std::initializer_list<std::string_view> Keys)
{
    for (const auto& [key, value] : Object.items())
        if (std::find(Keys.begin(), Keys.end(), key) == Keys.end())
            throw Bad{"unknown key " + inQuotes(key)};
}

ReplicationResult recordFrom(const Json& Record, std::int64_t& Replication)
{
    if (!Record.is_object())
        throw Bad{"a record must be an object"};
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    Replication = integerMember(Record, "replication", 1, MaxReplications);
    ReplicationResult r;
    for (const CountField& f : countFields)
        r.*f.Member = integerMember(Record, f.Key, 0, most);
    for (const StatField& f : statFields) {
        const std::string prefix = f.Prefix;
        RunningStat& s = r.*f.Member;
        s.Count = static_cast<std::uint64_t>(integerMember(Record, prefix + "_count", 0, most));
        s.Sum = numberMember(Record, prefix + "_sum_s");
        s.Max = numberMember(Record, prefix + "_max_s");
    }
    for (const ShareField& f : shareFields)
        r.*f.Member = numberMember(Record, f.Key);
    const Json& pits = member(Record, pitField);
    bool ok = pits.is_array();
    for (const Json& v : ok ? pits : Json::array()) {
        ok = ok && v.is_number();
        if (ok)
            r.PitUtilisation.push_back(v.get<double>());
    }
    if (!ok)
        throw Bad{inQuotes(pitField) + " must be an array of numbers"};
    if (Record.size() != recordKeys)
        throw Bad{"a record has " + std::to_string(recordKeys) + " keys, this one " +
                  std::to_string(Record.size())};
    return r;
}

// What the records of one point were, as far as the header has to agree with them.
struct PointTally {
    std::int64_t Count = 0;
    std::int64_t First = 0;
    std::int64_t Last = 0;
    bool Ascending = true;
    std::size_t MinPits = std::numeric_limits<std::size_t>::max();
    std::size_t MaxPits = 0;
};

// Follows the parser through a shard file: the records (the objects in the "records"
// array of an element of "points") are taken out one at a time, handed on and dropped,
// so that what remains is the header.
class RecordTaker {
public:
    RecordTaker(const ShardRecordSink& Records) : sink(Records) {}

    bool Event(int Depth, Json::parse_event_t Event, Json& Parsed)
    {
        using E = Json::parse_event_t;
        if (Event == E::key && Depth == 1)
            rootKey = Parsed.get<std::string>();
        else if (Event == E::key && Depth == 3)
            pointKey = Parsed.get<std::string>();
        else if (Event == E::object_start && Depth == 2 && rootKey == "points") {
            tallies.emplace_back();
            pointKey.clear();
        } else if (Event == E::object_end && Depth == 4 && rootKey == "points" &&
                   pointKey == "records") {
            take(Parsed);
            return false;
        }
        return true;
    }

    std::vector<PointTally> tallies;

private:
    void take(const Json& Record)
    {
        PointTally& t = tallies.back();
        std::int64_t replication = 0;
        ReplicationResult r;
        try {
            r = recordFrom(Record, replication);
        } catch (const Bad& bad) {
            throw Bad{"point " + std::to_string(tallies.size()) + ", record " +
                      std::to_string(t.Count + 1) + ": " + bad.Cause};
        }
        if (t.Count == 0)
            t.First = replication;
        else
            t.Ascending = t.Ascending && replication > t.Last;
        t.Last = replication;
        ++t.Count;
        t.MinPits = std::min(t.MinPits, r.PitUtilisation.size());
        t.MaxPits = std::max(t.MaxPits, r.PitUtilisation.size());
        if (sink)
            sink(tallies.size() - 1, replication, std::move(r));
    }

    const ShardRecordSink& sink;
    std::string rootKey;
    std::string pointKey;
};

// The header of a parsed shard file whose records were taken out, checked against the
// tallies of its records.
ShardHeader headerFrom(const Json& Root, const std::vector<PointTally>& Tallies,
                       const std::string& Path)
{
    if (!Root.is_object() || !Root.contains("format") || Root.at("format") != formatName)
        throw Bad{"not a shard file of rendova-batch (no \"format\": \"" + std::string(formatName) +
                  "\")"};
    const Json& version = member(Root, "format_version");
    if (version != ShardFormatVersion)
        throw Bad{"unknown shard format version " + version.dump() +
                  " (this rendova-batch reads version " + std::to_string(ShardFormatVersion) + ")"};
    onlyKeys(Root, {"format", "format_version", "days", "replications", "shard", "shards",
                    "global_seed", "seeding", "sweep", "points"});
    ShardHeader h;
    h.Days = integerMember(Root, "days", 1, MaxDays);
    h.Replications = integerMember(Root, "replications", 1, MaxReplications);
    h.Shard.Count = integerMember(Root, "shards", 1, h.Replications);
    h.Shard.Index = integerMember(Root, "shard", 1, h.Shard.Count);
    h.GlobalSeed = static_cast<std::uint32_t>(integerMember(Root, "global_seed", 0, UINT32_MAX));
    if (member(Root, "seeding") != SeedingName(Seeding::PerReplication))
        throw Bad{"\"seeding\" must be \"" + std::string(SeedingName(Seeding::PerReplication)) +
                  "\""};
    h.SweepKeys = strings(member(Root, "sweep"), "sweep");
    for (std::size_t k = 0; k < h.SweepKeys.size(); ++k)
        if (!IsScenarioKey(h.SweepKeys[k]) ||
            std::find(h.SweepKeys.begin(), h.SweepKeys.begin() + k, h.SweepKeys[k]) !=
                h.SweepKeys.begin() + k)
            throw Bad{"\"sweep\": " + inQuotes(h.SweepKeys[k]) +
                      " is not a scenario key swept once"};

    const Json& points = member(Root, "points");
    if (!points.is_array() || points.empty() || (h.SweepKeys.empty() && points.size() != 1))
        throw Bad{"\"points\" must be an array of one point, or of one point for each "
                  "combination of the swept values"};
    if (static_cast<std::int64_t>(points.size()) > MaxReplications / h.Replications)
        throw Bad{"more than " + std::to_string(MaxReplications) + " replications in all"};
    const ReplicationBlock block = ShardBlock(h.Shard, h.Replications);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string name = "point " + std::to_string(i + 1);
        const Json& p = points[i];
        try {
            if (!p.is_object())
                throw Bad{"must be an object"};
            onlyKeys(p, {"point", "values", "scenario", "records"});
            if (integerMember(p, "point", 1, MaxReplications) != static_cast<std::int64_t>(i + 1))
                throw Bad{"\"point\" must be " + std::to_string(i + 1)};
            ShardPoint point;
            point.Values = strings(member(p, "values"), "values");
            if (point.Values.size() != h.SweepKeys.size())
                throw Bad{"\"values\" must hold one value for each swept key"};
            try {
                point.Scenario =
                    ScenarioFromJson(member(p, "scenario"), Path + ": " + name + " scenario");
            } catch (const ScenarioError& e) {
                throw ShardError(e.what());
            }
            const Json& records = member(p, "records");
            if (!records.is_array() || !records.empty() || i >= Tallies.size())
                throw Bad{"\"records\" must be an array of record objects"};
            const PointTally& t = Tallies[i];
            if (t.Count != block.Size() || t.First != block.First || t.Last != block.Last ||
                !t.Ascending)
                throw Bad{"the records must be replications " + std::to_string(block.First) +
                          " to " + std::to_string(block.Last) + " of shard " +
                          std::to_string(h.Shard.Index) + "/" + std::to_string(h.Shard.Count) +
                          " in order"};
            const auto pits = static_cast<std::size_t>(point.Scenario.PitCount);
            if (t.MinPits != pits || t.MaxPits != pits)
                throw Bad{"every record's \"pit_util\" must hold " + std::to_string(pits) +
                          " values, one per pit"};
            h.Points.push_back(std::move(point));
        } catch (const Bad& bad) {
            throw Bad{name + ": " + bad.Cause};
        }
    }
    return h;
}

} // namespace

std::optional<ShardSpec> ParseShard(std::string_view Text)
{
    const auto slash = Text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view Digits) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        const char* end = Digits.data() + Digits.size();
        const auto [ptr, ec] = std::from_chars(Digits.data(), end, value);
        if (Digits.empty() || Digits[0] == '-' || ec != std::errc() || ptr != end)
            return std::nullopt;
        return value;
    };
    const auto index = number(Text.substr(0, slash));
    const auto count = number(Text.substr(slash + 1));
    if (!index || !count || *index < 1 || *index > *count || *count > MaxReplications)
        return std::nullopt;
    return ShardSpec{*index, *count};
}

ReplicationBlock ShardBlock(ShardSpec Shard, std::int64_t Replications) noexcept
{
    return {(Shard.Index - 1) * Replications / Shard.Count + 1,
            Shard.Index * Replications / Shard.Count};
}

void WriteShard(std::ostream& Out, const BatchSummary& Summary, std::int64_t Replications,
                ShardSpec Shard)
{
    // Each object is dumped without its closing brace, which follows what is streamed
    // into it.
    auto open = [](const Json& Object) {
        std::string text = Object.dump();
        text.pop_back();
        return text;
    };
    const Json header = {
        {"format", formatName},
        {"format_version", ShardFormatVersion},
        {"days", Summary.Days},
        {"replications", Replications},
        {"shard", Shard.Index},
        {"shards", Shard.Count},
        {"global_seed", Summary.StartSeed},
        {"seeding", SeedingName(Summary.Mode)},
        {"sweep", Summary.SweepKeys},
    };
    const ReplicationBlock block = ShardBlock(Shard, Replications);
    Out << open(header) << ",\"points\":[";
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        const PointResult& point = Summary.Points[i];
        const Json head = {
            {"point", i + 1},
            {"values", point.Values},
            {"scenario", ScenarioJson(point.Scenario)},
        };
        Out << (i ? ",\n" : "\n") << open(head) << ",\"records\":[";
        for (std::size_t k = 0; k < point.Records.size(); ++k)
            Out << (k ? ",\n" : "\n")
                << recordJson(block.First + static_cast<std::int64_t>(k), point.Records[k]).dump();
        Out << "\n]}";
    }
    Out << "\n]}\n";
}

void WriteShardNote(std::ostream& Out, const BatchSummary& Summary, std::int64_t Replications,
                    ShardSpec Shard)
{
    const ReplicationBlock block = ShardBlock(Shard, Replications);
    const std::size_t points = Summary.Points.size();
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.3f", Summary.WallSeconds);
    Out << "Shard " << Shard.Index << '/' << Shard.Count << ": replications " << block.First
        << " to " << block.Last << " of " << Replications << " at " << points
        << (points == 1 ? " point" : " points") << ", global seed " << Summary.StartSeed
        << ", seeding per replication\n\nWall time: " << wall << " s\n";
}

ShardHeader ReadShard(const std::string& Path, const ShardRecordSink& Records)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(Path.c_str(), "rb"), std::fclose);
    if (!in)
        throw ShardError(Path + ": cannot read: " + std::strerror(errno));
    RecordTaker taker(Records);
    try {
        const Json root =
            Json::parse(in.get(), [&taker](int Depth, Json::parse_event_t Event, Json& Parsed) {
                return taker.Event(Depth, Event, Parsed);
            });
        if (std::ferror(in.get()))
            throw ShardError(Path + ": cannot read: " + std::strerror(errno));
        return headerFrom(root, taker.tallies, Path);
    } catch (const Json::parse_error& e) {
        if (std::ferror(in.get()))
            throw ShardError(Path + ": cannot read: " + std::strerror(errno));
        // "[json.exception.parse_error.101] parse error at line 3, column 1: ..."
        std::string text = e.what();
        text.erase(0, text.find(']') + 2);
        throw ShardError(Path + ": not a complete shard file: " + text);
    } catch (const Bad& bad) {
        throw ShardError(Path + ": " + bad.Cause);
    }
}
