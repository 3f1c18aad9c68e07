#include "experiment/Options.h"

#include <charconv>
#include <string_view>

const char* const UsageText =
    "Usage: rendova-batch [options]\n"
    "Runs the locomotive repair depot without its window: one depot per replication,\n"
    "each for the given days, replications one after another.\n"
    "\n"
    "  --days D            simulated days per replication (default 1; 1 to 1000000)\n"
    "  --replications R    replications, run one after another (default 1;\n"
    "                      1 to 1000000)\n"
    "  --global-seed S     shared random generator state before the first replication\n"
    "                      (0 to 4294967295; default: its program-start value 0)\n"
    "  --csv FILE          per-locomotive table as CSV ('-' for standard output)\n"
    "  --json FILE         summary as JSON ('-' for standard output)\n"
    "  --trace FILE        log of every message handed over ('-' for standard output)\n"
    "  --help              show this text\n"
    "\n"
    "The summary is printed on standard output unless an output goes there.\n"
    "Exit status: 0 done, 1 the simulation failed or an output could not be written,\n"
    "2 bad command line.\n";

namespace {

template <class Int>
Int parseInteger(std::string_view Option, std::string_view Value, Int Low, Int High,
                 std::string_view Range)
{
    Int result{};
    const char* end = Value.data() + Value.size();
    auto [ptr, ec] = std::from_chars(Value.data(), end, result);
    if (Value.empty() || ec != std::errc() || ptr != end || result < Low || result > High)
        throw UsageError("invalid value '" + std::string(Value) + "' for " + std::string(Option) +
                         " (expected " + std::string(Range) + ")");
    return result;
}

} // namespace

BatchOptions ParseOptions(const std::vector<std::string>& Args)
{
    BatchOptions options;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        std::string_view arg = Args[i];
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            continue;
        }
        if (arg.substr(0, 2) != "--" || arg.size() == 2)
            throw UsageError("unexpected argument '" + std::string(arg) + "'");

        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool known = name == "--days" || name == "--replications" ||
                           name == "--global-seed" || name == "--csv" || name == "--json" ||
                           name == "--trace";
        if (!known)
            throw UsageError("unknown option '" + std::string(name) + "'");
        if (!value) {
            if (i + 1 >= Args.size())
                throw UsageError("option " + std::string(name) + " needs a value");
            value = Args[++i];
        }

        if (name == "--days") {
            options.Days = parseInteger<std::int64_t>(name, *value, 1, MaxDays,
                                                      "an integer from 1 to 1000000");
        } else if (name == "--replications") {
            options.Replications = parseInteger<std::int64_t>(name, *value, 1, MaxReplications,
                                                              "an integer from 1 to 1000000");
        } else if (name == "--global-seed") {
            options.GlobalSeed = parseInteger<std::uint32_t>(name, *value, 0, UINT32_MAX,
                                                             "an integer from 0 to 4294967295");
        } else {
            if (value->empty())
                throw UsageError("option " + std::string(name) + " needs a file name");
            std::string& path = name == "--csv"    ? options.CsvPath
                                : name == "--json" ? options.JsonPath
                                                   : options.TracePath;
            path = *value;
        }
    }
    const int toStdout =
        (options.CsvPath == "-") + (options.JsonPath == "-") + (options.TracePath == "-");
    if (toStdout > 1)
        throw UsageError("only one of --csv, --json and --trace may write to standard output");
    return options;
}
