#include "experiment/shards/Shard.h"

#include "experiment/files/JsonInput.h"
#include "experiment/files/Text.h"
#include "experiment/results/ChartJson.h"
#include "experiment/scenario/ScenarioJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

std::string formatOf(const ModelDescription& Model)
{
    return Model.Program + " shard";
}

// ---- Reading -------------------------------------------------------------------------

// A value of a shard file that is not what it must be; the reader adds the file name.
using Bad = JsonValueError;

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
        throw Bad{QuotedKey(Key) + " must be an integer from " + std::to_string(Low) + " to " +
                  std::to_string(High) + ", got " + ShownJson(Value)};
    return *v;
}

std::int64_t integerMember(const Json& Object, const std::string& Key, std::int64_t Low,
                           std::int64_t High)
{
    return integer(MemberOf(Object, Key), Key, Low, High);
}

double numberMember(const Json& Object, const std::string& Key)
{
    const Json& value = MemberOf(Object, Key);
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw Bad{QuotedKey(Key) + " must be a number, got " + ShownJson(value)};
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
        throw Bad{QuotedKey(Key) + " must be an array of strings"};
    return result;
}

// Refuses any key of Object that is not in Keys.
void onlyKeys(const Json& Object, std::initializer_list<std::string_view> Keys)
{
    for (const auto& [key, value] : Object.items())
        if (std::find(Keys.begin(), Keys.end(), key) == Keys.end())
            throw Bad{"unknown key " + QuotedKey(key)};
}

// The largest count a run can reach.
constexpr double countLimit = 9007199254740992.0; // 2^53

// One value of a field: an integer from 0 for a count, else a finite number; a share of
// time from 0 to 1; null for a percentile of no observations.
double fieldValue(const Json& V, const RecordField& F, FigureKind Kind)
{
    if (F.Level == LevelField::Percentile && V.is_null())
        return std::numeric_limits<double>::quiet_NaN();
    if (F.Integral) {
        const auto count =
            static_cast<double>(integer(V, F.Key, 0, std::numeric_limits<std::int64_t>::max()));
        if (count > countLimit)
            throw Bad{QuotedKey(F.Key) + " counts more than a run can reach, got " + ShownJson(V)};
        return count;
    }
    if (!V.is_number() || !std::isfinite(V.get<double>()))
        throw Bad{QuotedKey(F.Key) + " must be a number, got " + ShownJson(V)};
    const double v = V.get<double>();
    if (Kind == FigureKind::Busy && !(v >= 0.0 && v <= 1.0))
        throw Bad{QuotedKey(F.Key) + " is a share of time, from 0 to 1, got " + ShownJson(V)};
    return v;
}

// The consistency of a tally (count, sum, max), of its service levels' counts and
// percentiles with it, and of a level's mean and max.
void checkFigure(const ModelDescription& Model, const RecordLayout& Fields, const ShardRecord& R)
{
    const auto& fields = Fields.Fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const RecordField& f = fields[k];
        if (f.Level != LevelField::None) {
            const auto count = static_cast<std::size_t>(Fields.OfFigure(f.Figure) - fields.data());
            if (const std::string cause =
                    ServiceLevelFault(f, R[k][0], R[count][0], R[count + 2][0]);
                !cause.empty())
                throw Bad{"figure " + QuotedKey(Model.Figures[f.Figure].Name) + ": " + cause};
            continue;
        }
        for (std::size_t u = 0; u < R[k].size(); ++u) {
            if (f.What == FigureField::TallyCount) {
                const double count = R[k][u], sum = R[k + 1][u], max = R[k + 2][u];
                const bool ok = count == 0 ? sum == 0.0 && max == 0.0
                                           : sum / count <= max + 1e-9 * std::fabs(max) + 1e-12;
                if (!ok)
                    throw Bad{"figure " + QuotedKey(Model.Figures[f.Figure].Name) +
                              ": a count, sum and maximum no observations can have"};
            }
            if (f.What == FigureField::Mean && Model.Figures[f.Figure].ShowMax &&
                R[k][u] > R[k + 1][u] + 1e-9 * std::fabs(R[k + 1][u]) + 1e-12)
                throw Bad{"figure " + QuotedKey(Model.Figures[f.Figure].Name) +
                          ": a mean above the maximum"};
        }
    }
}

ShardRecord recordFrom(const ModelDescription& Model, const RecordLayout& Fields,
                       const Json& Record, std::int64_t& Replication)
{
    if (!Record.is_object())
        throw Bad{"a record must be an object"};
    Replication = integerMember(Record, "replication", 1, MaxReplications);
    ShardRecord r;
    for (const RecordField& f : Fields.Fields()) {
        const Json& value = MemberOf(Record, f.Key);
        const FigureKind kind = Model.Figures[f.Figure].Kind;
        std::vector<double>& values = r.emplace_back();
        if (!f.Array) {
            values.push_back(fieldValue(value, f, kind));
            continue;
        }
        if (!value.is_array())
            throw Bad{QuotedKey(f.Key) + " must be an array of numbers"};
        for (const Json& v : value)
            values.push_back(fieldValue(v, f, kind));
    }
    if (Record.size() != Fields.Fields().size() + 1)
        throw Bad{"a record has " + std::to_string(Fields.Fields().size() + 1) +
                  " keys, this one " + std::to_string(Record.size())};
    checkFigure(Model, Fields, r);
    return r;
}

// The question of the shard file at Path, checked as a scenario's; raises ShardError naming
// the file and the place.
Question questionFrom(const ModelDescription& Model, const ParameterList& Parameters,
                      const Json& Tables, const std::string& Path)
{
    try {
        Question asked =
            QuestionFromJson(Parameters, Tables, PrintablePath(Path) + ": \"question\"");
        (void)WatchLevels(Model.Figures, asked.ServiceLevels);
        return asked;
    } catch (const ScenarioError& e) {
        throw ShardError(e.what());
    } catch (const QuestionError& e) {
        throw ShardError(e.what());
    }
}

// What the records of one point were, as far as the header has to agree with them.
struct PointTally {
    std::int64_t Count = 0;
    std::int64_t First = 0;
    std::int64_t Last = 0;
    bool Ascending = true;
    // Per field, the fewest and most values a record held.
    std::vector<std::size_t> MinValues;
    std::vector<std::size_t> MaxValues;
};

// Follows the parser through a shard file: the question is read as soon as it is complete,
// since it decides the records' fields; the records (the objects in the "records" array of
// an element of "points") are taken out one at a time, handed on and dropped, so that what
// remains is the header.
class RecordTaker {
public:
    RecordTaker(const ModelDescription& Model, const ParameterList& Parameters,
                const std::string& Path, const ShardRecordSink& Records)
        : fields(ShardFields(Model)), model(Model), parameters(Parameters), path(Path),
          sink(Records)
    {
    }

    bool Event(int Depth, Json::parse_event_t Event, Json& Parsed)
    {
        using E = Json::parse_event_t;
        if (Event == E::key && Depth == 1)
            rootKey = Parsed.get<std::string>();
        else if (Depth == 1 && rootKey == "question" &&
                 (Event == E::object_end || Event == E::array_end || Event == E::value))
            takeQuestion(Parsed);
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
    std::optional<Question> asked;
    RecordLayout fields;

private:
    void takeQuestion(const Json& Tables)
    {
        if (!tallies.empty())
            throw Bad{"\"question\" must come before \"points\""};
        asked = questionFrom(model, parameters, Tables, path);
        fields = ShardFields(model, WatchLevels(model.Figures, asked->ServiceLevels));
    }

    void take(const Json& Record)
    {
        PointTally& t = tallies.back();
        std::int64_t replication = 0;
        ShardRecord r;
        try {
            r = recordFrom(model, fields, Record, replication);
        } catch (const Bad& bad) {
            throw Bad{"point " + std::to_string(tallies.size()) + ", record " +
                      std::to_string(t.Count + 1) + ": " + bad.Cause};
        }
        if (t.Count == 0) {
            t.First = replication;
            t.MinValues.assign(r.size(), std::numeric_limits<std::size_t>::max());
            t.MaxValues.assign(r.size(), 0);
        } else {
            t.Ascending = t.Ascending && replication > t.Last;
        }
        t.Last = replication;
        ++t.Count;
        for (std::size_t k = 0; k < r.size(); ++k) {
            t.MinValues[k] = std::min(t.MinValues[k], r[k].size());
            t.MaxValues[k] = std::max(t.MaxValues[k], r[k].size());
        }
        if (sink)
            sink(tallies.size() - 1, replication, std::move(r));
    }

    const ModelDescription& model;
    const ParameterList& parameters;
    const std::string& path;
    const ShardRecordSink& sink;
    std::string rootKey;
    std::string pointKey;
};

// The run's length as a shard file writes it.
Json lengthJson(const RunSpec& Run, double Length)
{
    if (Run.Integral)
        return static_cast<std::int64_t>(Length);
    return Length;
}

double lengthFrom(const Json& Root, const RunSpec& Run)
{
    if (Run.Integral)
        return static_cast<double>(
            integerMember(Root, Run.Option, 1, static_cast<std::int64_t>(Run.Most)));
    const double length = numberMember(Root, Run.Option);
    if (!(length > 0.0 && length <= Run.Most))
        throw Bad{QuotedKey(Run.Option) + " must be a number > 0 and at most " +
                  ShownJson(Run.Most)};
    return length;
}

// Point Index (from 0) of a shard file with Header, checked against the tally of its records
// (null when the file holds fewer points than records).
ShardPoint pointFrom(const ModelDescription& Model, const ParameterList& Parameters,
                     const RecordLayout& Fields, const Json& Point, std::size_t Index,
                     const PointTally* Tally, const ShardHeader& Header,
                     const ReplicationBlock& Block, const std::string& Path)
{
    const std::string name = "point " + std::to_string(Index + 1);
    if (!Point.is_object())
        throw Bad{"must be an object"};
    onlyKeys(Point, {"point", "values", "scenario", "records", "charts"});
    if (integerMember(Point, "point", 1, MaxReplications) != static_cast<std::int64_t>(Index + 1))
        throw Bad{"\"point\" must be " + std::to_string(Index + 1)};
    ShardPoint point{strings(MemberOf(Point, "values"), "values"), Scenario(Parameters), {}};
    if (point.Values.size() != Header.SweepKeys.size())
        throw Bad{"\"values\" must hold one value for each swept key"};
    try {
        point.Scenario = ScenarioFromJson(Parameters, MemberOf(Point, "scenario"),
                                          PrintablePath(Path) + ": " + name + " scenario");
    } catch (const ScenarioError& e) {
        throw ShardError(e.what());
    }
    const Json& records = MemberOf(Point, "records");
    if (!records.is_array() || !records.empty() || !Tally)
        throw Bad{"\"records\" must be an array of record objects"};
    const PointTally& t = *Tally;
    if (t.Count != Block.Size() || t.First != Block.First || t.Last != Block.Last || !t.Ascending)
        throw Bad{"the records must be replications " + std::to_string(Block.First) + " to " +
                  std::to_string(Block.Last) + " of shard " + std::to_string(Header.Shard.Index) +
                  "/" + std::to_string(Header.Shard.Count) + " in order"};
    for (std::size_t k = 0; k < Fields.Fields().size(); ++k) {
        const RecordField& f = Fields.Fields()[k];
        const std::size_t units = UnitsAt(Model.Figures[f.Figure], point.Scenario);
        if (f.Array && (t.MinValues[k] != units || t.MaxValues[k] != units))
            throw Bad{"every record's " + QuotedKey(f.Key) + " must hold " + std::to_string(units) +
                      " values, one per unit of " + Model.Figures[f.Figure].PerKey};
    }
    if (Point.contains("charts")) {
        try {
            point.Charts = ChartsFromJson(Model, point.Scenario, Point.at("charts"));
        } catch (const std::runtime_error& e) {
            throw Bad{"\"charts\": " + std::string(e.what())};
        }
    }
    return point;
}

// The version of a shard file, from 1 to ShardFormatVersion.
int versionFrom(const ModelDescription& Model, const Json& Root)
{
    const Json& version = MemberOf(Root, "format_version");
    for (int v = 1; v <= ShardFormatVersion; ++v)
        if (version == v)
            return v;
    const std::string latest = std::to_string(ShardFormatVersion);
    throw Bad{"unknown shard format version " + ShownJson(version) + " (this " + Model.Program +
              " reads " +
              (ShardFormatVersion == 1   ? "version 1"
               : ShardFormatVersion == 2 ? "versions 1 and 2"
                                         : "versions 1 to " + latest) +
              ")"};
}

// The objective of Asked compiled against the figures of Points, as the merge compiles it;
// raises ShardError naming the file and the place.
void compileObjective(const ModelDescription& Model, const ParameterList& Parameters,
                      const Question& Asked, const std::vector<ShardPoint>& Points)
{
    if (!Asked.Objective)
        return;
    std::vector<const Scenario*> scenarios;
    for (const ShardPoint& p : Points)
        scenarios.push_back(&p.Scenario);
    const RecordLayout layout(Model.Figures, MaxUnits(Model.Figures, scenarios),
                              WatchLevels(Model.Figures, Asked.ServiceLevels));
    try {
        const Objective compiled(*Asked.Objective, Metrics(Model.Figures, layout), *Parameters);
    } catch (const QuestionError& e) {
        throw ShardError(e.what());
    }
}

// The header of a parsed shard file whose records were taken out by Taker, checked against
// the tallies of its records.
ShardHeader headerFrom(const ModelDescription& Model, const ParameterList& Parameters,
                       const RecordTaker& Taker, const Json& Root, const std::string& Path)
{
    const std::string format = formatOf(Model);
    if (!Root.is_object() || !Root.contains("format") || Root.at("format") != format)
        throw Bad{"not a shard file of " + Model.Program + " (no \"format\": \"" + format + "\")"};
    const int version = versionFrom(Model, Root);
    const RunSpec& run = Model.Run;
    std::vector<std::string_view> keys = {"format", "format_version", run.Option,    "replications",
                                          "shard",  "shards",         "global_seed", "seeding",
                                          "sweep",  "points"};
    if (run.WarmUp)
        keys.push_back("warm_up");
    if (version >= ShardQuestionVersion)
        keys.push_back("question");
    for (const auto& [key, value] : Root.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            throw Bad{"unknown key " + QuotedKey(key)};
    ShardHeader h;
    h.Length = lengthFrom(Root, run);
    if (run.WarmUp) {
        h.WarmUp = numberMember(Root, "warm_up");
        if (!(h.WarmUp >= 0.0 && h.WarmUp <= run.Most))
            throw Bad{"\"warm_up\" must be a number from 0 to " + ShownJson(run.Most)};
    }
    h.Replications = integerMember(Root, "replications", 1, MaxReplications);
    h.Shard.Count = integerMember(Root, "shards", 1, h.Replications);
    h.Shard.Index = integerMember(Root, "shard", 1, h.Shard.Count);
    h.GlobalSeed = static_cast<std::uint32_t>(integerMember(Root, "global_seed", 0, UINT32_MAX));
    if (MemberOf(Root, "seeding") != SeedingName(Seeding::PerReplication))
        throw Bad{"\"seeding\" must be \"" + std::string(SeedingName(Seeding::PerReplication)) +
                  "\""};
    h.SweepKeys = strings(MemberOf(Root, "sweep"), "sweep");
    for (std::size_t k = 0; k < h.SweepKeys.size(); ++k)
        if (!IsScenarioKey(*Parameters, h.SweepKeys[k]) ||
            std::find(h.SweepKeys.begin(), h.SweepKeys.begin() + k, h.SweepKeys[k]) !=
                h.SweepKeys.begin() + k)
            throw Bad{"\"sweep\": " + QuotedKey(h.SweepKeys[k]) +
                      " is not a scenario key swept once"};
    if (Root.contains("question"))
        h.Asked =
            Taker.asked ? *Taker.asked : questionFrom(Model, Parameters, Root.at("question"), Path);

    const Json& points = MemberOf(Root, "points");
    if (!points.is_array() || points.empty() || (h.SweepKeys.empty() && points.size() != 1))
        throw Bad{"\"points\" must be an array of one point, or of one point for each "
                  "combination of the swept values"};
    if (static_cast<std::int64_t>(points.size()) > MaxReplications / h.Replications)
        throw Bad{"more than " + std::to_string(MaxReplications) + " replications in all"};
    const ReplicationBlock block = ShardBlock(h.Shard, h.Replications);
    std::size_t withCharts = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        try {
            h.Points.push_back(pointFrom(Model, Parameters, Taker.fields, points[i], i,
                                         i < Taker.tallies.size() ? &Taker.tallies[i] : nullptr, h,
                                         block, Path));
        } catch (const Bad& bad) {
            throw Bad{"point " + std::to_string(i + 1) + ": " + bad.Cause};
        }
        withCharts += h.Points.back().Charts.has_value();
    }
    if (withCharts != 0 && withCharts != h.Points.size())
        throw Bad{"some points carry chart figures and some do not"};
    if (withCharts != 0 && version < ShardChartsVersion)
        throw Bad{"shard format version " + std::to_string(version) +
                  " keeps chart figures in a form this " + Model.Program +
                  " no longer reads (run the shard again)"};
    h.Charts = withCharts != 0;
    compileObjective(Model, Parameters, h.Asked, h.Points);
    return h;
}

Json recordJson(const RecordLayout& Layout, std::int64_t Replication, const Record& R,
                const std::vector<std::size_t>& Units)
{
    Json record = {{"replication", Replication}};
    for (const RecordField& f : Layout.Fields()) {
        auto value = [&](std::size_t U) -> Json {
            const double v = R[f.Offset + U];
            if (f.Integral)
                return static_cast<std::int64_t>(v);
            return v;
        };
        if (!f.Array) {
            record[f.Key] = value(0);
            continue;
        }
        Json values = Json::array();
        for (std::size_t u = 0; u < Units[f.Figure]; ++u)
            values.push_back(value(u));
        record[f.Key] = values;
    }
    return record;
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

RecordLayout ShardFields(const ModelDescription& Model, const std::vector<WatchedLevel>& Levels)
{
    return RecordLayout(Model.Figures, std::vector<std::size_t>(Model.Figures.size(), 1), Levels);
}

Record RecordFrom(const RecordLayout& Layout, const ShardRecord& Raw)
{
    Record r(Layout.Size(), std::numeric_limits<double>::quiet_NaN());
    const auto& fields = Layout.Fields();
    for (std::size_t k = 0; k < fields.size() && k < Raw.size(); ++k)
        for (std::size_t u = 0; u < Raw[k].size() && u < fields[k].Units; ++u)
            r[fields[k].Offset + u] = Raw[k][u];
    return r;
}

void WriteShard(std::ostream& Out, const ExperimentSummary& Summary, std::int64_t Replications,
                ShardSpec Shard)
{
    const ModelDescription& model = *Summary.Model;
    // Each object is dumped without its closing brace, which follows what is streamed
    // into it.
    auto open = [](const Json& Object) {
        std::string text = Object.dump();
        text.pop_back();
        return text;
    };
    const bool asked = !Summary.Asked.Empty();
    Json header = {{"format", formatOf(model)},
                   {"format_version", Summary.Charts ? ShardChartsVersion
                                      : asked        ? ShardQuestionVersion
                                                     : 1}};
    header[model.Run.Option] = lengthJson(model.Run, Summary.Length);
    if (model.Run.WarmUp)
        header["warm_up"] = Summary.WarmUp;
    header["replications"] = Replications;
    header["shard"] = Shard.Index;
    header["shards"] = Shard.Count;
    header["global_seed"] = Summary.StartSeed;
    header["seeding"] = SeedingName(Summary.Mode);
    header["sweep"] = Summary.SweepKeys;
    if (asked)
        header["question"] = QuestionJson(Summary.Asked);
    const ReplicationBlock block = ShardBlock(Shard, Replications);
    Out << open(header) << ",\"points\":[";
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        const PointResult& point = Summary.Points[i];
        std::vector<std::size_t> units;
        for (const Figure& f : model.Figures)
            units.push_back(UnitsAt(f, point.Scenario));
        const Json head = {
            {"point", i + 1},
            {"values", point.Values},
            {"scenario", ScenarioJson(point.Scenario)},
        };
        Out << (i ? ",\n" : "\n") << open(head) << ",\"records\":[";
        for (std::size_t k = 0; k < point.Records.size(); ++k)
            Out << (k ? ",\n" : "\n")
                << recordJson(Summary.Layout, block.First + static_cast<std::int64_t>(k),
                              point.Records[k], units)
                       .dump();
        Out << "\n]";
        if (Summary.Charts)
            Out << ",\"charts\":" << ChartsJson(model, point).dump();
        Out << "}";
    }
    Out << "\n]}\n";
}

void WriteShardNote(std::ostream& Out, const ExperimentSummary& Summary, std::int64_t Replications,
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

ShardHeader ReadShard(const ModelDescription& Model, const ParameterList& Parameters,
                      const std::string& Path, const ShardRecordSink& Records)
{
    const std::string name = PrintablePath(Path);
    RecordTaker taker(Model, Parameters, Path, Records);
    try {
        const Json root =
            ReadJsonInput(Path, ShardFileLimit, ShardNestingLimit,
                          [&taker](int Depth, Json::parse_event_t Event, Json& Parsed) {
                              return taker.Event(Depth, Event, Parsed);
                          });
        return headerFrom(Model, Parameters, taker, root, Path);
    } catch (const InputFileError& e) {
        throw ShardError(name + ": cannot read: " + e.what());
    } catch (const JsonSyntaxError& e) {
        throw ShardError(name + ": not a complete shard file: " + e.what());
    } catch (const Bad& bad) {
        throw ShardError(name + ": " + bad.Cause);
    }
}
