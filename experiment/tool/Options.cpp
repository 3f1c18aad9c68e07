/*
 * Turns argument lists into checked option structs for an experiment run and for a merge, and
 * renders the help text of both. Builder functions register CLI11 options bound by reference to a
 * struct, so parsing writes straight into it and the struct must outlive the app. Validators judge
 * one value at a time; rules that involve several options run after parsing, when the whole
 * command line is known. A broken rule leaves as a UsageError, while a request for help returns
 * early with Help set and skips those later rules.
 */
#include "experiment/tool/Options.h"
#include "experiment/run/Replication.h"

#include "experiment/files/Text.h"
#include "experiment/results/SummaryText.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Closes the help text: makeApp puts it after the model's scenario keys and before the model's
// examples.
constexpr const char* footer =
    "The summary is printed on standard output unless an output goes there.\n"
    "Exit status: 0 done, 1 the simulation failed or an output could not be written,\n"
    "2 bad command line or scenario.";

// A check that Value is an integer from Low to High, with the message of a bad one.
template <class Int>
CLI::Validator integerIn(Int Low, Int High)
{
    // Built once here and copied into the lambda. The validator is kept by the option and runs
    // long after this function has returned, so it must hold its own copies of the range and the
    // bounds.
    const std::string range =
        "an integer from " + std::to_string(Low) + " to " + std::to_string(High);
    // CLI11 takes an empty string from a validator as acceptance and any other string as the error
    // message.
    return CLI::Validator(
        [=](std::string& Value) -> std::string {
            Int result{};
            const char* end = Value.data() + Value.size();
            const auto [ptr, ec] = std::from_chars(Value.data(), end, result);
            // from_chars skips no blanks and takes no plus sign, and ptr must reach the end. With
            // bounds 1 and 1024, "12x" stops at the x, "4.0" stops at the point and "0" parses but
            // lies below Low, so the three get the same message. A number too large for Int is
            // reported through ec.
            if (Value.empty() || ec != std::errc() || ptr != end || result < Low || result > High)
                return "invalid value '" + Value + "' (expected " + range + ")";
            return {};
        },
        "");
}

// A number from Low (or above it, with Open) to High, decimals allowed.
CLI::Validator numberIn(double Low, bool Open, double High, const std::string& Expected)
{
    // Only the lower end can be open; High is included. A caller without an upper limit passes
    // HUGE_VAL.
    return CLI::Validator(
        [=](std::string& Value) -> std::string {
            double result = 0.0;
            const char* end = Value.data() + Value.size();
            const auto [ptr, ec] = std::from_chars(Value.data(), end, result);
            // from_chars reads "inf" and "nan" as numbers. With High at HUGE_VAL, infinity is not
            // above High, so isfinite is what refuses it. The lower test is written as a negation
            // so that a comparison that fails for any reason refuses the value.
            if (Value.empty() || ec != std::errc() || ptr != end || !std::isfinite(result) ||
                !(Open ? result > Low : result >= Low) || result > High)
                return "invalid value '" + Value + "' (expected " + Expected + ")";
            return {};
        },
        "");
}

// Refuses just the empty value, as in "--json=". Nothing is opened or looked up here, so a path
// that cannot be written shows up later, and "-" passes as an ordinary name. It also serves
// directories and the figure of --suggest-warm-up.
const CLI::Validator fileName(
    [](std::string& Value) -> std::string {
        return Value.empty() ? "needs a file name" : std::string();
    },
    "");

// The model's scenario keys, a line for each parameter: its keys with their defaults and
// what it may be.
std::string keysText(const ModelDescription& Model)
{
    // A scenario made from the parameter list alone supplies the default values shown. The
    // engine's own parameters are added first so that their keys are listed along with the
    // model's.
    const Scenario defaults(WithEngineParameters(Model.Parameters));
    const auto entries = ScenarioEntries(defaults, true);
    std::string text = "Scenario keys (--set KEY=VALUE, --sweep, a --scenario file), with their "
                       "defaults:\n";
    for (const Parameter& p : defaults.Parameters()) {
        std::string keys;
        // A distribution is spread over several keys below its own. The closing dot keeps
        // neighbours apart: for a parameter "a.gap", the key "a.gap.mean" belongs to it and
        // "a.gapmean" does not.
        const std::string table = p.Key + ".";
        for (const auto& [key, value] : entries)
            if (key == p.Key || (p.Type == ParameterType::Distribution && key.starts_with(table)))
                keys += (keys.empty() ? "" : ", ") + key + " = " + TomlValue(value);
        std::string rule;
        switch (p.Type) {
        case ParameterType::Distribution:
            rule = "a distribution";
            break;
        case ParameterType::Text:
            for (const std::string& c : p.Choices)
                rule += (rule.empty() ? "" : " or ") + c;
            break;
        default:
            // Numeric kinds share this wording. An integer from 1 to 8 reads "an integer from 1 to
            // 8"; a real number with an open lower end of 0 and the largest double as its upper
            // end reads "from 0 (excluded) to any", since that largest value stands for no limit.
            rule = std::string(p.Type == ParameterType::Array ? "numbers " : "") +
                   (p.Type == ParameterType::Integer ? "an integer " : "") + "from " +
                   NumberText(p.Range.Low) + (p.Range.LowOpen ? " (excluded)" : "") + " to " +
                   (p.Range.High == std::numeric_limits<double>::max() ? std::string("any")
                                                                       : NumberText(p.Range.High));
            break;
        }
        if (!p.Unit.empty())
            rule += ", " + p.Unit;
        text += "  " + keys + "  (" + rule + ")";
        if (!p.Help.empty())
            text += ": " + p.Help;
        text += '\n';
    }
    return text;
}

std::string placeholderOf(const std::string& Option)
{
    // The option's first letter in upper case, so "length" shows as L in the help; a model with no
    // option name gets N.
    return Option.empty() ? "N" : std::string(1, static_cast<char>(std::toupper(Option[0])));
}

// The run: its length (and warm-up), the replications, their seed and threads.
void addRunOptions(CLI::App& App, const ModelDescription& Model, ExperimentOptions& Into)
{
    // The defaults go in before the options are bound, because CLI11 leaves a bound variable
    // untouched when its option is absent.
    const RunSpec& run = Model.Run;
    Into.Length = run.Default;
    Into.WarmUp = run.DefaultWarmUp;
    const std::string most = NumberText(run.Most);
    // The option's name comes from the model. take_last makes a repeated option count with its
    // last value, where CLI11 would otherwise refuse the repetition; the single-valued options
    // below follow the same rule.
    auto* length = App.add_option("--" + run.Option, Into.Length,
                                  run.Help + " (" + (run.Integral ? "1" : "> 0") + " to " + most +
                                      "; " + NumberText(run.Default) + ")")
                       ->type_name(placeholderOf(run.Option))
                       ->take_last();
    // A model with whole lengths refuses "2.5", because integerIn stops at the point. Other models
    // accept fractions but not 0, which numberIn excludes through its open lower end.
    if (run.Integral)
        length->check(integerIn<std::int64_t>(1, static_cast<std::int64_t>(run.Most)));
    else
        length->check(numberIn(0.0, true, run.Most, "a number > 0 and at most " + most));
    // Registered just for models with a warm-up. For the others the name is unknown to the app, so
    // asking CLI11 for its count would throw; later checks have to allow for that.
    if (run.WarmUp)
        App.add_option("--warm-up", Into.WarmUp,
                       "time before the figures start counting, in the units of --" + run.Option +
                           " (0 to " + most + "; " + NumberText(run.DefaultWarmUp) + ")")
            ->check(numberIn(0.0, false, run.Most, "a number from 0 to " + most))
            ->type_name("W")
            ->take_last();
    App.add_option("--replications", Into.Replications, "replications (1 to 1000000; 1)")
        ->check(integerIn<std::int64_t>(1, MaxReplications))
        ->type_name("R")
        ->take_last();
    App.add_option("--global-seed", Into.GlobalSeed,
                   "shared generator state before the first replication\n"
                   "(0 to 4294967295; the program-start state 0)")
        ->check(integerIn<std::uint32_t>(0, UINT32_MAX))
        ->type_name("S")
        ->take_last();
    App.add_option("--jobs", Into.Jobs,
                   "threads that run replications at once (1 to 1024; the\n"
                   "CPUs this process may use)")
        ->check(integerIn<std::int64_t>(1, MaxJobs))
        ->type_name("N")
        ->take_last();
    App.add_option("--max-messages", Into.MaxMessages,
                   "the most messages a replication may hold at once, beyond\n"
                   "which it fails (1000 to " +
                       std::to_string(MostMessagesAlive) + "; " +
                       std::to_string(DefaultMaxMessagesAlive) + ")")
        ->check(integerIn<std::int64_t>(1000, MostMessagesAlive))
        ->type_name("N")
        ->take_last();
}

// The outputs: the table, the JSON, the trace, the report and its figures.
void addOutputOptions(CLI::App& App, const ModelDescription& Model, ExperimentOptions& Into)
{
    // A model without a table has no --csv, so the option ends among the extra arguments and is
    // refused there as unknown.
    if (Model.Table)
        App.add_option("--csv", Into.CsvPath, Model.Table->What + " ('-': standard output)")
            ->check(fileName)
            ->type_name("FILE")
            ->take_last();
    App.add_option("--json", Into.JsonPath, "summary as JSON ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    App.add_option("--trace", Into.TracePath, "every message handed over ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    App.add_option("--report", Into.ReportDir,
                   "index.html with the summary and charts, each chart\n"
                   "also as NAME.svg and NAME.png, into DIR")
        ->check(fileName)
        ->type_name("DIR")
        ->take_last();
    App.add_flag("--charts", Into.Charts,
                 "keep the chart figures in the --json file (and a shard\n"
                 "file), for rendova-report or merge --report");
}

// The scenario, its sweeps and the seeding.
void addScenarioAndSeedingOptions(CLI::App& App, ExperimentOptions& Into)
{
    AddScenarioOptions(App, Into.Scenario);
    App.add_flag("--print-scenario", Into.PrintScenario,
                 "print the scenario in effect (every key) as TOML");
    // No take_last here: repetitions add up in the vector, and each one adds a key to the grid.
    // The text is stored as given, without a check at this stage.
    App.add_option("--sweep", Into.Sweeps,
                   "every value of a key, e.g. table.key=4,5 (repeatable:\n"
                   "the full grid); seeding per replication")
        ->type_name("KEY=VALUES");
    App.add_option_function<std::string>(
           "--seeding",
           [&Into](const std::string& Mode) {
               // Whatever is not per-replication becomes consecutive. That is sound because CLI11
               // runs the check below before this callback, so no third word gets here. The
               // callback does not run when the option is absent, which leaves Mode at its initial
               // value.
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
}

// Checkpoints (for a model that resumes) and shards.
void addCheckpointAndShardOptions(CLI::App& App, const ModelDescription& Model,
                                  ExperimentOptions& Into)
{
    const RunSpec& run = Model.Run;
    const std::string nouns = run.TimeNoun + "s";
    if (Model.Resume) {
        // There is no upper limit here because the end of the run depends on the length and the
        // warm-up, which may come later on the command line. ParseOptions compares the two once
        // everything is parsed.
        App.add_option("--checkpoint-at", Into.CheckpointAt,
                       "save the run after simulated " + run.TimeNoun +
                           " S to --checkpoint's file\n"
                           "(one replication; S from 0 to below the run's end)")
            ->check(numberIn(0.0, false, HUGE_VAL, "a number of " + nouns + " from 0"))
            ->type_name("S")
            ->take_last();
        App.add_option("--checkpoint", Into.CheckpointPath, "checkpoint file for --checkpoint-at")
            ->check(fileName)
            ->type_name("FILE")
            ->take_last();
        App.add_option("--resume", Into.ResumePath,
                       "run a checkpoint on to its end, with its " + run.Option +
                           ", seed and scenario")
            ->check(fileName)
            ->type_name("FILE")
            ->take_last();
    }
    // The text is parsed twice, by the check and then by the callback, so a given --shard leaves
    // Into.Shard set. Whether there are enough replications for N shards depends on another option
    // and is tested in ParseOptions.
    App.add_option_function<std::string>(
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
}

// The decisions: the objective, the selection of the best point, the precision, the
// warm-up pilot and the summary CSV.
void addDecisionOptions(CLI::App& App, const ModelDescription& Model, ExperimentOptions& Into)
{
    App.add_option("--objective", Into.Objective,
                   "'minimise EXPR' or 'maximise EXPR': a figure of the\n"
                   "summary, or an expression over figures and numeric\n"
                   "parameters (over the scenario's [objective])")
        ->type_name("GOAL")
        ->take_last();
    App.add_flag("--select-best", Into.SelectBest,
                 "the best point of the sweep by the objective, with a\n"
                 "guarantee: --replications (10) at every point first,\n"
                 "then one more at each point still in until one is left");
    App.add_option("--indifference", Into.Indifference,
                   "the smallest difference of the objective worth telling\n"
                   "apart, in its unit (for --select-best)")
        ->check(numberIn(0.0, true, HUGE_VAL, "a number > 0"))
        ->type_name("D")
        ->take_last();
    // numberIn can leave out its lower end but not its upper one, so "below 100" is expressed as
    // at most 99.9999.
    App.add_option("--confidence", Into.Confidence,
                   "per cent: of selecting the best point, and of the all-pairs\n"
                   "intervals together (50 to below 100; 95)")
        ->check(numberIn(50.0, false, 99.9999, "a number of per cent from 50 to below 100"))
        ->type_name("P")
        ->take_last();
    // The texts are kept as strings and parsed here just to accept or refuse them; ParseOptions
    // parses them again into Options.Precision. Repetitions add up, one target for each.
    App.add_option("--precision", Into.PrecisionTexts,
                   "FIGURE=5% (relative) or FIGURE=0.5 (in its unit): add\n"
                   "replications until the 95% half-width is met at every point\n"
                   "(repeatable; FIGURE a key of the summary, or objective)")
        ->check(CLI::Validator(
            [](std::string& Text) -> std::string {
                if (ParsePrecision(Text))
                    return {};
                return "invalid value '" + Text +
                       "' (expected FIGURE=HALF-WIDTH or FIGURE=PERCENT%, above 0)";
            },
            ""))
        ->type_name("FIGURE=H");
    App.add_option("--batch", Into.Batch,
                   "replications added at a time for --precision (1 to\n"
                   "1000000; --replications)")
        ->check(integerIn<std::int64_t>(1, MaxReplications))
        ->type_name("B")
        ->take_last();
    // Starts at 2 because both procedures that use it need a first stage of at least two
    // replications. checkDecisions compares it with that first stage.
    App.add_option("--max-replications", Into.MaxReplications,
                   "the most replications at a point for --precision and\n"
                   "--select-best (2 to 1000000; 1000)")
        ->check(integerIn<std::int64_t>(2, MaxReplications))
        ->type_name("M")
        ->take_last();
    // Tied to the same flag as --warm-up, so whenever this option can be given, --warm-up is
    // registered too. checkDecisions relies on that.
    if (Model.Run.WarmUp)
        App.add_option("--suggest-warm-up", Into.SuggestWarmUp,
                       "a pilot run from time 0 that suggests the warm-up for\n"
                       "FIGURE (a tally or a level) by MSER-5")
            ->check(fileName)
            ->type_name("FIGURE")
            ->take_last();
    App.add_option("--summary-csv", Into.SummaryCsvPath,
                   "one row per point and figure: mean, half-width,\n"
                   "replications ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
}

// The command line, bound to Into.
std::unique_ptr<CLI::App> makeApp(const ModelDescription& Model, ExperimentOptions& Into)
{
    // The app keeps references into Into, and the add functions also write the model's defaults
    // there, so even a caller that wants nothing but the help has to supply a struct. CLI11 lists
    // options in the order they are added, so the order of the calls below is the order in the
    // help.
    auto app = std::make_unique<CLI::App>(Model.About, Model.Program);
    app->footer("Subcommands:\n  merge [OPTIONS] FILES...  the shard files of one experiment "
                "joined into what one\n"
                "                            process gives (" +
                Model.Program + " merge --help)\n\n" + keysText(Model) + "\n" + footer +
                (Model.Examples.empty() ? "" : "\n\n" + Model.Examples));
    app->allow_extras(); // refused after parsing, with the first one named
    app->get_formatter()->column_width(26);
    addRunOptions(*app, Model, Into);
    addOutputOptions(*app, Model, Into);
    addScenarioAndSeedingOptions(*app, Into);
    addCheckpointAndShardOptions(*app, Model, Into);
    addDecisionOptions(*app, Model, Into);
    return app;
}

// The decisions' options checked against each other and the rest of the command line.
void checkDecisions(const CLI::App& App, ExperimentOptions& Options)
{
    // Counts occurrences, since the value alone cannot tell a typed "--replications 1" from the
    // default.
    const bool given = App.count("--replications") > 0;
    const bool warmUp = !Options.SuggestWarmUp.empty();
    auto refuseWith = [&](const std::string& Option, const char* Why) {
        throw UsageError(Option + " cannot be given with " + Why);
    };
    // These three share their conflicts with shards and checkpoints. The option named in the
    // message is the first that applies, in the order selection, precision, pilot; their conflicts
    // with one another are tested further down, so a shard conflict is reported before those.
    if (Options.SelectBest || !Options.Precision.empty() || warmUp) {
        const std::string option = Options.SelectBest           ? "--select-best"
                                   : !Options.Precision.empty() ? "--precision"
                                                                : "--suggest-warm-up";
        const char* why = Options.SelectBest
                              ? "the selection decides each stage from the stages before it"
                          : !Options.Precision.empty()
                              ? "each batch of replications is decided from the batches before it"
                              : "a shard file does not keep the pilot's course of the figure";
        if (Options.Shard)
            throw UsageError("--shard cannot be given with " + option + ": " + why +
                             ", so it runs in one process (on every core with --jobs)");
        if (Options.CheckpointAt || !Options.ResumePath.empty())
            throw UsageError(std::string(Options.CheckpointAt ? "--checkpoint-at" : "--resume") +
                             " cannot be given with " + option +
                             ": a checkpoint keeps one replication");
    }
    if (Options.SelectBest && !Options.Precision.empty())
        refuseWith("--precision", "--select-best: the selection decides the replications");
    if (warmUp && (Options.SelectBest || !Options.Precision.empty()))
        refuseWith("--suggest-warm-up", "--select-best or --precision: the pilot runs as given");
    // The order of the operands matters: count throws for an option that was not registered.
    // warmUp can be true just for a model with a warm-up, and there --warm-up exists.
    if (warmUp && App.count("--warm-up") > 0)
        refuseWith("--warm-up", "--suggest-warm-up: the pilot runs from time 0");
    if (!Options.SelectBest && Options.Indifference)
        throw UsageError("--indifference needs --select-best");
    if (Options.Precision.empty() && Options.Batch)
        throw UsageError("--batch needs --precision");
    if (Options.Precision.empty() && !Options.SelectBest && Options.MaxReplications)
        throw UsageError("--max-replications needs --precision or --select-best");
    if (Options.SelectBest) {
        if (Options.Sweeps.empty())
            throw UsageError("--select-best needs a sweep (--sweep KEY=V1,V2,...): the points "
                             "to choose from");
        // Has to come before the test for 2 and the comparison with the maximum, which both need
        // the number that will really run. Without --replications the first stage takes its
        // default (10 by the help), while an explicit "--replications 1" stays 1 and is refused.
        if (!given)
            Options.Replications = DefaultFirstStage;
        if (Options.Replications < 2)
            throw UsageError("--select-best needs --replications of 2 or more: its first "
                             "stage estimates the variances");
    }
    // Unlike the selection, --precision has no first-stage default of its own. The ordinary
    // default of one replication fails here, so the user has to choose the first batch.
    if (!Options.Precision.empty() && Options.Replications < 2)
        throw UsageError("--precision needs --replications of 2 or more: the first batch, "
                         "whose intervals say whether more are needed");
    if (Options.SelectBest || !Options.Precision.empty()) {
        // The default maximum is held to the same test as a typed one. With 1000 as the default,
        // "--replications 2000" together with --precision is refused until --max-replications is
        // raised to at least 2000.
        const std::int64_t most = Options.MaxReplications.value_or(DefaultMostReplications);
        if (most < Options.Replications)
            throw UsageError("--max-replications " + std::to_string(most) + " is below the first " +
                             std::to_string(Options.Replications) + " replications");
    }
}

// Parses Args into App's options; true when help was asked for.  Raises UsageError.
bool parse(CLI::App& App, const std::vector<std::string>& Args)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(Args.rbegin(), Args.rend());
    try {
        // Fills the bound struct as it goes, so after an exception the struct may hold part of the
        // command line and must not be used.
        App.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so this handler has to come first; otherwise --help
        // would end as a usage error. Returning here also means that extra arguments beside --help
        // are not reported.
        return true;
    } catch (const CLI::ParseError& e) {
        throw UsageError(Printable(e.what(), 200));
    }
    // Both apps allow extras, so unknown arguments gather here instead of raising CLI11's own
    // error. A bad value of a known option is therefore reported ahead of an unknown one.
    const std::vector<std::string> extras = App.remaining();
    if (!extras.empty()) {
        const std::string& first = extras.front();
        // A lone "-" is treated as an argument, not as an option. For "--foo=3" the message names
        // "--foo"; without an equals sign find gives npos and the whole text is kept.
        if (first.size() > 1 && first[0] == '-')
            throw UsageError("unknown option '" + Printable(first.substr(0, first.find('='))) +
                             "'");
        throw UsageError("unexpected argument '" + Printable(first) + "'");
    }
    return false;
}

// The command line of merge, bound to Into.
std::unique_ptr<CLI::App> makeMergeApp(const ModelDescription& Model, MergeOptions& Into)
{
    // Works like makeApp: options are bound to Into, and the texts about tables appear just for a
    // model that has one.
    const std::string& program = Model.Program;
    auto app = std::make_unique<CLI::App>(
        "Merges the shard files of one experiment (" + program +
            " --shard I/N --json FILE)\n"
            "into the summary that one process running every replication would give.",
        program + " merge");
    std::string text =
        "The files may come in any order; together they must hold every shard of one\n"
        "experiment exactly once.  The summary is printed on standard output unless an\n"
        "output goes there; its wall time is the merge's.";
    if (Model.Table)
        text += "  With --csv, each shard's\n" + Model.Table->What +
                " is read from beside its shard file: NAME.csv for NAME.json\n"
                "(else the shard file's name and .csv).";
    text += "\nWith --report, the shards must have kept their chart figures (--charts).\n"
            "Exit status: 0 done, 1 an output could not be written, 2 bad command line or\n"
            "shard files that do not form one complete experiment.\n"
            "\n"
            "Example: the shards of an experiment, run on all cores by GNU parallel, then\n"
            "merged:\n"
            "  parallel " +
            program + " --replications 100 --shard {}/4 --json shard-{}.json ::: 1 2 3 4\n" + "  " +
            program + " merge --json all.json shard-*.json";
    app->footer(text);
    app->allow_extras();
    app->get_formatter()->column_width(26);
    app->add_option("--json", Into.JsonPath, "summary as JSON ('-': standard output)")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    if (Model.Table)
        app->add_option("--csv", Into.CsvPath,
                        "the shards' " + Model.Table->What +
                            "s in replication order\n('-': standard output)")
            ->check(fileName)
            ->type_name("FILE")
            ->take_last();
    app->add_option("--report", Into.ReportDir, "index.html with the summary and charts into DIR")
        ->check(fileName)
        ->type_name("DIR")
        ->take_last();
    // The positional option takes the arguments that are no option, in the order given. It is not
    // marked as required, so an empty list passes the parser and ParseMergeOptions refuses it.
    app->add_option("FILES", Into.Files, "shard files")->check(fileName)->type_name("");
    return app;
}

} // namespace

// Into is bound by reference and has to live until App has parsed. The --set texts are taken
// without a check; they are interpreted when ResolveScenario hands them to the scenario reader.
void AddScenarioOptions(CLI::App& App, ScenarioArguments& Into)
{
    App.add_option("--scenario", Into.File, "scenario file (TOML); missing keys are standard")
        ->check(fileName)
        ->type_name("FILE")
        ->take_last();
    App.add_option("--set", Into.Sets, "one scenario key after the file (repeatable)")
        ->type_name("KEY=VALUE");
}

// Keeps the order of the command line and labels each entry with "--set" as its origin.
std::vector<ScenarioOverride> SetOverrides(const ScenarioArguments& Arguments)
{
    std::vector<ScenarioOverride> overrides;
    for (const std::string& set : Arguments.Sets)
        overrides.push_back({set, "--set"});
    return overrides;
}

// The reader gets the --set entries first and Extra after them, in one list. Without --scenario
// the file name it receives is empty.
Scenario ResolveScenario(const ParameterList& Parameters, const ScenarioArguments& Arguments,
                         const std::vector<ScenarioOverride>& Extra)
{
    std::vector<ScenarioOverride> overrides = SetOverrides(Arguments);
    overrides.insert(overrides.end(), Extra.begin(), Extra.end());
    return ScenarioReader::FromFile(Parameters, Arguments.File).Resolve(overrides);
}

std::string UsageText(const ModelDescription& Model)
{
    ExperimentOptions unused;
    return makeApp(Model, unused)->help();
}

// The app is kept in a variable because the checks after parsing ask it which options were typed.
// Callers have to look at Help first: when it is set, the remaining fields have not been checked
// against each other.
ExperimentOptions ParseOptions(const ModelDescription& Model, const std::vector<std::string>& Args)
{
    ExperimentOptions options;
    const auto app = makeApp(Model, options);
    if (parse(*app, Args)) {
        options.Help = true;
        return options;
    }
    const RunSpec& run = Model.Run;
    // Adds up four comparisons as 0 or 1, so "--csv - --json -" gives 2 and is refused. Two
    // outputs on one stream would run into each other.
    const int toStdout = (options.CsvPath == "-") + (options.JsonPath == "-") +
                         (options.TracePath == "-") + (options.SummaryCsvPath == "-");
    if (toStdout > 1)
        throw UsageError(
            "only one of --csv, --json, --trace and --summary-csv may write to standard output");
    if (!options.Sweeps.empty() && options.Mode == Seeding::Consecutive)
        throw UsageError("--seeding consecutive cannot be used with --sweep: every point must "
                         "see the same random streams");
    // True when exactly one of the two was given. Presence is tested, not the value, so
    // "--checkpoint-at 0" counts as given.
    if (options.CheckpointAt.has_value() != !options.CheckpointPath.empty())
        throw UsageError("--checkpoint-at and --checkpoint go together");
    if (options.CheckpointAt) {
        if (options.Replications != 1)
            throw UsageError("--checkpoint-at saves one replication: give --replications 1");
        if (!options.Sweeps.empty())
            throw UsageError("--checkpoint-at saves one replication: a sweep runs several");
        // Both times are brought to the same base units and rounded before they are compared.
        // Suppose 3600 units per length and 60 per time: warm-up 1 and length 2 end at 10800, so S
        // = 179 (10740) passes, S = 180 is refused, and so is 179.999, which rounds to 10800. The
        // message gives the end as 10800 / 60 = 180.
        const double end = (options.WarmUp + options.Length) * run.UnitsPerLength;
        if (std::nearbyint(*options.CheckpointAt * run.UnitsPerTime) >= std::nearbyint(end))
            throw UsageError("--checkpoint-at must lie before the end of the run (" +
                             NumberText(options.Length) + " " +
                             (options.Length == 1.0 ? run.Noun + " ends" : run.Nouns + " end") +
                             " at " + run.TimeNoun + " " +
                             NumberText(std::floor(end / run.UnitsPerTime)) + ")");
    }
    // Typing one of these is enough to be refused, even with its default value, since count looks
    // at occurrences. get_option_no_throw comes first because --warm-up is missing for some models
    // and count would throw on it. Outputs and --jobs are not in the list and remain free to
    // choose.
    if (!options.ResumePath.empty())
        for (const std::string& decided :
             {"--" + run.Option, std::string("--warm-up"), std::string("--replications"),
              std::string("--global-seed"), std::string("--scenario"), std::string("--set"),
              std::string("--print-scenario"), std::string("--sweep"), std::string("--seeding"),
              std::string("--checkpoint-at"), std::string("--shard")})
            if (app->get_option_no_throw(decided) && app->count(decided) > 0)
                throw UsageError(decided +
                                 " cannot be given with --resume: the checkpoint decides it");
    if (options.Shard) {
        if (options.Mode == Seeding::Consecutive)
            throw UsageError("--seeding consecutive cannot be used with --shard: a replication "
                             "would continue from the one before it, which another shard runs");
        // Keeps the precondition of ShardBlock. With 4 shards of 3 replications, shard 1 would run
        // from 1 to floor(3 / 4) = 0, an empty block.
        if (options.Shard->Count > options.Replications)
            throw UsageError("--shard: " + std::to_string(options.Shard->Count) +
                             " shards need at least as many replications, got --replications " +
                             std::to_string(options.Replications));
        if (options.JsonPath.empty())
            throw UsageError("--shard needs --json FILE, the shard file that merge reads");
        if (!options.ReportDir.empty())
            throw UsageError("--report cannot be given with --shard: a shard holds only part of "
                             "the experiment (give --charts, and merge --report draws the "
                             "report)");
    }
    if (!options.ResumePath.empty() && (!options.ReportDir.empty() || options.Charts))
        throw UsageError(std::string(options.Charts ? "--charts" : "--report") +
                         " cannot be given with --resume: a checkpoint does not keep what the "
                         "charts need");
    // The dereference holds because the option's check has accepted the same strings with the same
    // function. This has to precede checkDecisions, which reads Options.Precision and not the
    // texts.
    for (const std::string& text : options.PrecisionTexts)
        options.Precision.push_back(*ParsePrecision(text));
    checkDecisions(*app, options);
    return options;
}

// Splits at the first equals sign. "wait=5%" gives the figure "wait", Relative set and HalfWidth 5
// / 100 = 0.05; "wait=0.5" gives 0.5 in the figure's unit. The figure's name is not compared with
// the model's figures here, so an unknown one passes.
std::optional<PrecisionTarget> ParsePrecision(const std::string& Text)
{
    const auto eq = Text.find('=');
    if (eq == std::string::npos || eq == 0)
        return std::nullopt;
    PrecisionTarget target;
    target.Figure = Text.substr(0, eq);
    std::string value = Text.substr(eq + 1);
    // The sign is removed before the end pointer is taken, so that the number has to fill what is
    // left. "wait=%" leaves nothing and "wait=5 %" leaves a blank after the 5; both are refused.
    if (!value.empty() && value.back() == '%') {
        target.Relative = true;
        value.pop_back();
    }
    double number = 0.0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, number);
    // The limit of 100 is tested on the per cent as typed, before the division, and applies to
    // relative targets alone: "wait=100%" is refused while "wait=100" is accepted.
    if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(number) ||
        !(number > 0.0) || (target.Relative && number >= 100.0))
        return std::nullopt;
    target.HalfWidth = target.Relative ? number / 100.0 : number;
    return target;
}

std::string MergeUsageText(const ModelDescription& Model)
{
    MergeOptions unused;
    return makeMergeApp(Model, unused)->help();
}

MergeOptions ParseMergeOptions(const ModelDescription& Model, const std::vector<std::string>& Args)
{
    MergeOptions options;
    // The app is a temporary that lives to the end of this expression. That suffices here because
    // parsing has by then written the values into options, and the checks below read just those.
    if (parse(*makeMergeApp(Model, options), Args)) {
        options.Help = true;
        return options;
    }
    // Comes after the return for help, so that "merge --help" works without files.
    if (options.Files.empty())
        throw UsageError("no shard files to merge");
    if (options.JsonPath == "-" && options.CsvPath == "-")
        throw UsageError("only one of --json and --csv may write to standard output");
    return options;
}
