// Arbitrary model files given to the block models' reader: each input must be refused with
// one FlowError line, or give a model that the engine describes, whose scenario reads back
// as it is printed, and whose simulation runs for a bounded number of deliveries, failing if
// at all with the kernel's or a block's one-line error; nothing may crash, leak, hang or
// raise anything else.

#include "Input.h"

#include "blocks/Description.h"
#include "blocks/FlowSimulation.h"
#include "blocks/ModelFile.h"
#include "experiment/scenario/ScenarioFile.h"
#include "persistence/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The longest refusal: a file name, a place, names of blocks and a cause, each cut short.
constexpr std::size_t longestMessage = 4000;

void oneLine(std::string_view Message)
{
    Require(Message.find('\n') == std::string_view::npos);
    Require(Message.size() <= longestMessage);
}

// Stops a run after a bounded number of deliveries.
class Bound final : public tDeliveryListener {
public:
    explicit Bound(tSimulation& Simulation) : simulation(Simulation) {}
    void Delivered(const tMsgComponent&, const tMessageForm&) override
    {
        if (++deliveries == 20000)
            simulation.Stop();
    }

private:
    tSimulation& simulation;
    int deliveries = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    std::shared_ptr<FlowModel> model;
    ModelDescription d;
    try {
        model = ReadFlowModel(input, "f.toml");
        d = DescribeFlow(model);
    } catch (const FlowError& e) {
        oneLine(e.what());
        return 0;
    }
    const Scenario s(WithEngineParameters(d.Parameters));
    Require(CheckedScenario(s, "printed") == s);
    std::vector<ParameterValue> values;
    for (std::size_t i = 0; i < d.Parameters.size(); ++i)
        values.push_back(s.At(i));
    try {
        tFlowSimulation simulation(model, values, 100 * static_cast<tSimTime>(FlowUnitsPerTime));
        simulation.MaxMessagesAlive = 20000;
        simulation.MessageManager->MaxDeliveriesPerInstant = 20000;
        Bound bound(simulation);
        simulation.MessageManager->DeliveryListener = &bound;
        simulation.Run(100 * static_cast<tSimTime>(FlowUnitsPerTime));
        (void)simulation.States();
    } catch (const EKarvel& e) {
        oneLine(e.what());
    }
    return 0;
}
