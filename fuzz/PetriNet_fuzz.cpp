// Arbitrary file contents given to the net loader, in a small simulation with the depot's
// registered names and message form.  Every input must load or fail with the single
// message, without a crash, leak or undefined behaviour; a loaded net must stay the only
// one registered and be readable and printable without reaching outside its arrays.
// (Stored nets are fuzzed by the object_stream target.)

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "petri/Loader.h"
#include "petri/Net.h"
#include "petri/Print.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* FileName = "fuzz.net";

// Only carries the net being loaded.
class tProbe final : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*&) override {}
};

struct tWorld {
    tWorld()
    {
        auto* agent = new tAgent(100, nullptr, &sim);
        auto* pits = new tProbe(301, "", agent);
        auto* repair = new tProbe(302, "", agent);
        auto* prepare = new tProbe(303, "", agent);
        Probe = new tProbe(900, FileName, agent);
        sim.RegisterAddress(pits, "ManagerServisnychJam", 301);
        sim.RegisterAddress(repair, "ProcesOpravy", 302);
        sim.RegisterAddress(prepare, "ProcesPripravy", 303);
        sim.RegisterAddress(pits, "ProcesOpravy", 999);  // a second entry of one name
        sim.RegisterMessageForm(new tMessageForm(&sim)); // "A"
        auto* other = new tMessageForm(&sim);
        other->FormName = "B";
        sim.RegisterMessageForm(other);
    }

    tSimulation sim;
    tProbe* Probe;
};

// Whether the header of Data asks for a net so large that building it would dominate the
// run: the loader builds every vertex and edge as soon as it has read the counts, and up
// to 65,534 and 65,535 of them cost some 50 ms under the sanitizers.  Such sizes are
// covered by the unit tests; counts that the loader refuses are still fuzzed.
bool asksForALargeNet(std::string_view Data)
{
    constexpr std::int32_t largest = 1024;
    std::size_t start = 0;
    for (int line = 1; line < 3; ++line) {
        start = Data.find('\n', start);
        if (start == std::string_view::npos)
            return false;
        ++start;
    }
    std::string_view header = Data.substr(start, Data.find('\n', start) - start);
    if (!header.empty() && header.back() == '\r')
        header.remove_suffix(1);
    const std::vector<std::string> columns = SplitNetLine(header);
    std::int32_t V = 0;
    std::int32_t E = 0;
    if (columns.size() < 2 || !ParseInteger(columns[0], V) || !ParseInteger(columns[1], E))
        return false;
    return (V > largest && V <= tMOPN::MaxTransitions) || (E > largest && E <= tMOPN::MaxEdges);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static tWorld world;
    static const std::string failure = NetFileErrorText(FileName);
    tProbe& probe = *world.Probe;
    const std::string_view data(reinterpret_cast<const char*>(Data), Size);
    if (asksForALargeNet(data))
        return -1; // not kept in the corpus

    std::istringstream file{std::string(data)};
    try {
        LoadPetriNet(probe, file);
    } catch (const EKarvel& e) {
        if (e.what() != failure)
            __builtin_trap();
    }
    if (const auto* net = static_cast<const tMOPN*>(probe.Net.get())) {
        if (world.sim.NetList.size() != 1 || world.sim.NetList[0] != net || net->Owner != &probe)
            __builtin_trap();
        // A reader's path through the net: the edges of each transition and their
        // targets.  An input fills at most one line per byte; past that, vertices and
        // edges are as made, so the walk covers the lines read, the end and beyond.
        const std::int32_t V = net->VertexCount();
        const auto filled = static_cast<std::int32_t>(std::min<std::size_t>(Size, 65536));
        auto walk = [&](std::int32_t v) {
            const tMOPN::tEdgeRange range = net->EdgesOf(v);
            for (std::int32_t e = range.First; e <= range.Last; ++e)
                if (!net->Edge(e))
                    __builtin_trap();
        };
        for (std::int32_t v = 0; v <= std::min(V, filled); ++v)
            walk(v);
        for (std::int32_t v = std::max(V - 1, 0); v <= V + 2; ++v)
            walk(v);
        for (std::int32_t e = 1; e <= std::min<std::int32_t>(net->EdgeCount, filled); ++e)
            (void)net->Vertex(net->Edge(e)->Target);
        if (V + net->EdgeCount <= 256) {
            std::ostringstream text;
            PrintNet(text, *net);
        }
    }
    probe.ReleaseNet();
    if (!world.sim.NetList.empty())
        __builtin_trap();
    return 0;
}
