#include "experiment/Options.h"

#include "model/Simulacia.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr const char* description =
    "Runs the locomotive repair depot without its window: one depot per replication,\n"
    "each for the given days, replications one after another.";

constexpr const char* footer =
    "The summary is printed on standard output unless an output goes there.\n"
    "Exit status: 0 done, 1 the simulation failed or an output could not be written,\n"
    "2 bad command line or scenario.\n"
    "\n"
    "Example: ten days of a depot with a fifth pit, each day on its own, locomotives\n"
    "every 600 s on average:\n"
    "  rendova-batch --replications 10 --set pits.count=5 --set arrivals.mean_s=600\n"
    "Would a fifth pit help if locomotives came every 600 s? Both depots, the same\n"
    "random streams in each replication, and their paired difference:\n"
    "  rendova-batch --replications 20 --set arrivals.mean_s=600 --sweep pits.count=4,5\n"
    "Start a scenario file from every key and its default:\n"
    "  rendova-batch --print-scenario > depot.toml\n"
    "The same sweep as two shards, run apart and merged (rendova-batch merge --help):\n"
    "  rendova-batch --replications 20 --sweep pits.count=4,5 --shard 1/2 --json s1.json\n"
    "  rendova-batch --replications 20 --sweep pits.count=4,5 --shard 2/2 --json s2.json\n"
    "  rendova-batch merge s1.json s2.json";

// A check that Value is an integer from Low to High, with the message of a bad one.
template <class Int>
CLI::Validator integerIn(Int Low, Int High)
{
    const std::string range =
        "an integer from " + std::to_string(Low) + " to " + std::to_string(High);
    return CLI::Validator(
        [=](std::string& Value) -> std::string {
            Int result{};
            const char* end = Value.data() + Value.size();
            const auto [ptr, ec] = std::from_chars(Value.data(), end, result);
            if (Value.empty() || ec != std::errc() || ptr != end || result < Low || result > High)
                return "invalid value '" + Value + "' (expected " + range + ")";
            return {};
        },
        "");
}

// A number of simulated seconds from 0, decimals allowed.
const CLI::Validator secondsFrom0(
    [](std::string& Value) -> std::string {
        double result = 0.0;
        const char* end = Value.data() + Value.size();
        const auto [ptr, ec] = std::from_chars(Value.data(), end, result);
        if (Value.empty() || ec != std::errc() || ptr != end || !(result >= 0.0) ||
            !std::isfinite(result))
            return "invalid value '" + Value + "' (expected a number of seconds from 0)";
        return {};
    },
    "");

const CLI::Validator fileName(
    [](std::string& Value) -> std::string {
        return Value.empty() ? "needs a file name" : std::string();
    },
    "");

// The command line, bound to Into.
std::unique_ptr<CLI::App> makeApp(BatchOptions& Into)
{
    auto app = std::make_unique<CLI::App>(description, "rendova-batch");
    app->footer(footer);
    app->allow_extras(); // refused after parsing, with the first one named
    app->get_formatter()->column_width(26);
    app->add_option("--days", Into.Days, "simulated days per replication (1 to 1000000; 1)")
        ->check(integerIn<std::int64_t>(1, MaxDays))
        ->type_name("D")
        ->take_last();
    app->add_option("--replications", Into.Replications,
                    "replications, one after another (1 to 1000000; 1)")
        ->check(integerIn<std::int64_t>(1, MaxReplications))
        ->type_name("R")
        ->take_last();
    app->add_option("--global-seed", Into.GlobalSeed,
                    "shared generator state before the first replication\n"
                    "(0 to 4294967295; the program-start state 0)")
        ->check(integerIn<std::uint32_t>(0, UINT32_MAX))
        ->type_name("S")
        ->take_last();
    app->add_option("--csv", Into.CsvPath, "per-locomotive table ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("--json", Into.JsonPath, "summary as JSON ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("--trace", Into.TracePath, "every message handed over ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("--report", Into.ReportDir,
                    "index.html with the summary and charts, each chart\n"
                    "also as NAME.svg and NAME.png, into DIR")
        ->check(fileName)
        ->type_name("DIR")
        ->take_last();
    AddScenarioOptions(*app, Into.Scenario);
    app->add_flag("--print-scenario", Into.PrintScenario,
                  "print the scenario in effect (every key) as TOML");
    app->add_option("--sweep", Into.Sweeps,
                    "every value of a key, e.g. pits.count=4,5 (repeatable:\n"
                    "the full grid); seeding per replication")
        ->type_name("KEY=VALUES");
    app->add_option_function<std::string>(
           "--seeding",
           [&Into](const std::string& Mode) {
               Into.Mode = Mode == SeedingName(Seeding::PerReplication) ? Seeding::PerReplication
                                                                        : Seeding::Consecutive;
           },
           "consecutive: replication N continues from N - 1 (default\n"
           "without --sweep); per-replication: each from the global\n"
           "seed and N alone")
        ->check(CLI::Validator(
            [](std::string& Mode) -> std::string {
                if (Mode == SeedingName(Seeding::Consecutive) ||
                    Mode == SeedingName(Seeding::PerReplication))
                    return {};
                return "invalid value '" + Mode + "' (expected consecutive or per-replication)";
            },
            ""))
        ->type_name("MODE")
        ->take_last();
    app->add_option("--checkpoint-at", Into.CheckpointAt,
                    "save the run after simulated second S to --checkpoint's file\n"
                    "(one replication; S from 0 to below the run's end)")
        ->check(secondsFrom0)
        ->type_name("S")
        ->take_last();
    app->add_option("--checkpoint", Into.CheckpointPath, "checkpoint file for --checkpoint-at")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("--resume", Into.ResumePath,
                    "run a checkpoint on to its end, with its days, seed and scenario")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option_function<std::string>(
           "--shard", [&Into](const std::string& Text) { Into.Shard = ParseShard(Text); },
           "only shard I of N: its block of the replications at every\n"
           "point, into the --json shard file for merge; seeding per\n"
           "replication")
        ->check(CLI::Validator(
            [](std::string& Text) -> std::string {
                if (ParseShard(Text))
                    return {};
                return "invalid value '" + Text + "' (expected I/N, 1 <= I <= N)";
            },
            ""))
        ->type_name("I/N")
        ->take_last();
    return app;
}

// Parses Args into App's options; true when help was asked for.  Raises UsageError.
bool parse(CLI::App& App, const std::vector<std::string>& Args)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(Args.rbegin(), Args.rend());
    try {
        App.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return true;
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    const std::vector<std::string> extras = App.remaining();
    if (!extras.empty()) {
        const std::string& first = extras.front();
        if (first.size() > 1 && first[0] == '-')
            throw UsageError("unknown option '" + first.substr(0, first.find('=')) + "'");
        throw UsageError("unexpected argument '" + first + "'");
    }
    return false;
}

// The command line of merge, bound to Into.
std::unique_ptr<CLI::App> makeMergeApp(MergeOptions& Into)
{
    auto app = std::make_unique<CLI::App>(
        "Merges the shard files of one experiment (rendova-batch --shard I/N --json FILE)\n"
        "into the summary that one process running every replication would give.",
        "rendova-batch merge");
    app->footer("The files may come in any order; together they must hold every shard of one\n"
                "experiment exactly once.  The summary is printed on standard output unless an\n"
                "output goes there; its wall time is the merge's.  With --csv, each shard's\n"
                "per-locomotive table is read from beside its shard file: NAME.csv for NAME.json\n"
                "(else the shard file's name and .csv).\n"
                "Exit status: 0 done, 1 an output could not be written, 2 bad command line or\n"
                "shard files that do not form one complete experiment.\n"
                "\n"
                "Example: the shards of a sweep, run on all cores by GNU parallel, then merged:\n"
                "  parallel rendova-batch --replications 100 --sweep pits.count=4,5 \\\n"
                "    --shard {}/4 --json shard-{}.json --csv shard-{}.csv ::: 1 2 3 4\n"
                "  rendova-batch merge --json all.json --csv all.csv shard-*.json");
    app->allow_extras();
    app->get_formatter()->column_width(26);
    app->add_option("--json", Into.JsonPath, "summary as JSON ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("--csv", Into.CsvPath,
                    "the shards' per-locomotive tables in replication order\n"
                    "('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    app->add_option("FILES", Into.Files, "shard files")->check(fileName)->type_name("");
    return app;
}

} // namespace

void AddScenarioOptions(CLI::App& App, ScenarioArguments& Into)
{
    App.add_option("--scenario", Into.File, "scenario file (TOML); missing keys are standard")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    App.add_option("--set", Into.Sets, "one scenario key after the file (repeatable)")
        ->type_name("KEY=VALUE");
}

DepotScenario ResolveScenario(const ScenarioArguments& Arguments,
                              const std::vector<ScenarioOverride>& Extra)
{
    std::vector<ScenarioOverride> overrides;
    for (const std::string& set : Arguments.Sets)
        overrides.push_back({set, "--set"});
    overrides.insert(overrides.end(), Extra.begin(), Extra.end());
    return ScenarioReader::FromFile(Arguments.File).Resolve(overrides);
}

const std::string& UsageText()
{
    static const std::string text = [] {
        BatchOptions unused;
        return makeApp(unused)->help();
    }();
    return text;
}

BatchOptions ParseOptions(const std::vector<std::string>& Args)
{
    BatchOptions options;
    const auto app = makeApp(options);
    if (parse(*app, Args)) {
        options.Help = true;
        return options;
    }
    const int toStdout =
        (options.CsvPath == "-") + (options.JsonPath == "-") + (options.TracePath == "-");
    if (toStdout > 1)
        throw UsageError("only one of --csv, --json and --trace may write to standard output");
    if (!options.Sweeps.empty() && options.Mode == Seeding::Consecutive)
        throw UsageError("--seeding consecutive cannot be used with --sweep: every point must "
                         "see the same random streams");
    if (options.CheckpointAt.has_value() != !options.CheckpointPath.empty())
        throw UsageError("--checkpoint-at and --checkpoint go together");
    if (options.CheckpointAt) {
        if (options.Replications != 1)
            throw UsageError("--checkpoint-at saves one replication: give --replications 1");
        if (!options.Sweeps.empty())
            throw UsageError("--checkpoint-at saves one replication: a sweep runs several");
        const double end = static_cast<double>(options.Days) * 86400.0;
        if (SecondsToUnits(*options.CheckpointAt) >= options.Days * UnitsPerDay)
            throw UsageError("--checkpoint-at must lie before the end of the run (" +
                             std::to_string(options.Days) +
                             (options.Days == 1 ? " day ends" : " days end") + " at second " +
                             std::to_string(static_cast<std::int64_t>(end)) + ")");
    }
    if (!options.ResumePath.empty())
        for (const char* decided :
             {"--days", "--replications", "--global-seed", "--scenario", "--set",
              "--print-scenario", "--sweep", "--seeding", "--checkpoint-at", "--shard"})
            if (app->count(decided) > 0)
                throw UsageError(std::string(decided) +
                                 " cannot be given with --resume: the checkpoint decides it");
    if (options.Shard) {
        if (options.Mode == Seeding::Consecutive)
            throw UsageError("--seeding consecutive cannot be used with --shard: a replication "
                             "would continue from the one before it, which another shard runs");
        if (options.Shard->Count > options.Replications)
            throw UsageError("--shard: " + std::to_string(options.Shard->Count) +
                             " shards need at least as many replications, got --replications " +
                             std::to_string(options.Replications));
        if (options.JsonPath.empty())
            throw UsageError("--shard needs --json FILE, the shard file that merge reads");
        if (!options.ReportDir.empty())
            throw UsageError("--report cannot be given with --shard: a shard holds only part of "
                             "the experiment, and its file keeps nothing of the charts");
    }
    if (!options.ResumePath.empty() && !options.ReportDir.empty())
        throw UsageError("--report cannot be given with --resume: a checkpoint does not keep "
                         "what the charts need");
    return options;
}

const std::string& MergeUsageText()
{
    static const std::string text = [] {
        MergeOptions unused;
        return makeMergeApp(unused)->help();
    }();
    return text;
}

MergeOptions ParseMergeOptions(const std::vector<std::string>& Args)
{
    MergeOptions options;
    if (parse(*makeMergeApp(options), Args)) {
        options.Help = true;
        return options;
    }
    if (options.Files.empty())
        throw UsageError("no shard files to merge");
    if (options.JsonPath == "-" && options.CsvPath == "-")
        throw UsageError("only one of --json and --csv may write to standard output");
    return options;
}
