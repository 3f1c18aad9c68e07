// Arbitrary scenario files and --set overrides given to the depot's scenario reader: the
// input is the file's text, then overrides, separated by NUL bytes.  Every input must be
// refused with one ScenarioError line, or give a scenario whose printed template and JSON
// read back to the same scenario; nothing may crash, leak, hang or raise anything else.

#include "Input.h"

#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"
#include "model/DepotDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest refusal: a file name, a place, a key, a value and a cause, each cut short.
constexpr std::size_t longestMessage = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    const std::vector<std::string_view> parts = SplitAtNul(input);
    std::vector<ScenarioOverride> overrides;
    for (std::size_t k = 1; k < parts.size(); ++k)
        overrides.push_back({std::string(parts[k]), k % 2 ? "--set" : "--sweep"});

    const ModelDescription& model = DepotDescription();
    try {
        const Scenario s = ScenarioReader(DepotParameters(), parts[0], "f.toml").Resolve(overrides);
        const std::string toml = ScenarioToml(s, model.ScenarioTitle, model.ScenarioNote);
        Require(ScenarioReader(DepotParameters(), toml, "printed").Resolve() == s);
        Require(ScenarioFromJson(DepotParameters(), ScenarioJson(s), "json") == s);
        const DepotScenario depot = s.As<DepotScenario>();
        Require(Scenario::Of(DepotParameters(), depot).As<DepotScenario>() == depot);
    } catch (const ScenarioError& e) {
        const std::string_view message = e.what();
        Require(message.find('\n') == std::string_view::npos);
        Require(message.find('\r') == std::string_view::npos);
        Require(message.size() <= longestMessage);
    }
    return 0;
}
