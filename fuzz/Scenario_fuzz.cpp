// Arbitrary scenario files and --set overrides given to the depot's scenario reader: the
// input is the file's text, then overrides, separated by NUL bytes.  Every input must be
// refused with one ScenarioError line, or give a scenario whose printed template and JSON
// read back to the same scenario; nothing may crash, leak, hang or raise anything else.

#include "experiment/ScenarioFile.h"
#include "experiment/ScenarioJson.h"
#include "model/Experiment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest refusal: a file name, a place, a key, a value and a cause, each cut short.
constexpr std::size_t longestMessage = 2000;

void check(bool Holds)
{
    if (!Holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t nul; (nul = input.find('\0', from)) != std::string_view::npos; from = nul + 1)
        parts.push_back(input.substr(from, nul - from));
    parts.push_back(input.substr(from));
    std::vector<ScenarioOverride> overrides;
    for (std::size_t k = 1; k < parts.size(); ++k)
        overrides.push_back({std::string(parts[k]), k % 2 ? "--set" : "--sweep"});

    const ModelDescription& model = DepotDescription();
    try {
        const Scenario s = ScenarioReader(DepotParameters(), parts[0], "f.toml").Resolve(overrides);
        const std::string toml = ScenarioToml(s, model.ScenarioTitle, model.ScenarioNote);
        check(ScenarioReader(DepotParameters(), toml, "printed").Resolve() == s);
        check(ScenarioFromJson(DepotParameters(), ScenarioJson(s), "json") == s);
        check(DepotScenarioOf(ScenarioOfDepot(DepotScenarioOf(s))) == DepotScenarioOf(s));
    } catch (const ScenarioError& e) {
        const std::string_view message = e.what();
        check(message.find('\n') == std::string_view::npos);
        check(message.find('\r') == std::string_view::npos);
        check(message.size() <= longestMessage);
    }
    return 0;
}
