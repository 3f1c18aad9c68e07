// Arbitrary file contents given to the net loader, in a small simulation with the depot's
// registered names and message form and a few names and routines for running nets.
// Every input must load or fail with the single message, without a crash, leak or
// undefined behaviour; a loaded net must stay the only one registered and be readable,
// printable and drawable without reaching outside its arrays.  A net that loaded then
// runs, on a manager or on a continual assistant (by the parity of the first byte), for a
// bounded number of deliveries: a message for each start transition's code, answered by a
// server and by assistants that hold and finish; whatever the net does must end in its
// own error or the kernel's, or in nothing at all.
// (Stored nets are fuzzed by the object_stream target.)

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "petri/Components.h"
#include "petri/Drawing.h"
#include "petri/Loader.h"
#include "petri/Net.h"
#include "petri/Print.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* FileName = "fuzz.net";
// Deliveries a loaded net runs for, and the simulated time.
constexpr std::int32_t MaxDeliveries = 200;
constexpr tSimTime Horizon = 100000;

// A component whose messages go to a handler (none: dropped).
template <class Base>
class tHandled final : public Base {
public:
    using Base::Base;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Handler)
            Handler(Msg);
    }
    std::function<void(tMessageForm*&)> Handler;
};
using tManagerProbe = tHandled<tManager>;
using tAssistantProbe = tHandled<tContinualAssistant>;

std::int64_t choose(tNetStep& Step)
{
    return Step.Message ? Step.Message->Param1 : -1;
}
std::int64_t later(tNetStep& Step)
{
    return Step.Message ? Step.Message->Param1 % 50 : 7;
}
std::int64_t mark(tNetStep& Step)
{
    if (Step.Message)
        Step.Message->Code = 10;
    return 0;
}
constexpr tNetProgram programs[] = {{"Choose", &choose}, {"Later", &later}, {"Mark", &mark}};

// Ends the run at once, before delivery MaxDeliveries (a stop would let a manager empty
// its mailbox first, and a net may fill it with many thousand messages).
class tLimit final : public tDeliveryListener {
public:
    struct tReached {};
    void Delivered(const tMsgComponent&, const tMessageForm&) override
    {
        if (++count >= MaxDeliveries)
            throw tReached();
    }

private:
    std::int32_t count = 0;
};

// The client (manager 101) asks the net component (manager 201 or assistant 202 of agent
// 200); the server (manager 301) answers requests with their code; assistants 302 and 303
// hold what they are started with and finish it.
struct tWorld {
    explicit tWorld(bool OnAssistant)
    {
        boss = new tAgent(100, nullptr, &sim);
        client = new tManagerProbe(101, "", boss);
        netAgent = new tAgent(200, boss, &sim);
        if (OnAssistant) {
            new tManagerProbe(201, "", netAgent);
            Net = new tNetAssistant(202, FileName, netAgent, programs);
        } else {
            Net = new tNetManager(201, FileName, netAgent, programs);
        }
        serverAgent = new tAgent(300, boss, &sim);
        auto* server = new tManagerProbe(301, "", serverAgent);
        server->Handler = [server](tMessageForm*& Msg) {
            if (Msg->ReturnStack->Depth > 0)
                server->Response(Msg);
        };
        for (std::int32_t id : {302, 303}) {
            auto* worker = new tAssistantProbe(id, "", serverAgent);
            worker->Handler = [worker](tMessageForm*& Msg) {
                if (Msg->Code == CodeStartAssistant) {
                    Msg->Code = 7;
                    worker->Hold(Msg, 10);
                } else if (Msg->Code == 7 && Msg->ReturnStack->Depth > 0) {
                    worker->Finish(Msg);
                }
            };
            (id == 302 ? repair : prepare) = worker;
        }
        sim.RegisterAddress(server, "ManagerServisnychJam", 301);
        sim.RegisterAddress(repair, "ProcesOpravy", 302);
        sim.RegisterAddress(prepare, "ProcesPripravy", 303);
        sim.RegisterAddress(server, "ProcesOpravy", 999); // a second entry of one name
        sim.RegisterAddress(serverAgent, "Server", 300);
        for (const auto& [name, value] :
             {std::pair{"Go", 5}, std::pair{"Ask", 10}, std::pair{"Wait", 7},
              std::pair{"Thirty", 30}, std::pair{"Start", 65534}})
            sim.RegisterAddress(nullptr, name, value);
        sim.RegisterMessageForm(new tMessageForm(&sim)); // "A"
        auto* other = new tMessageForm(&sim);
        other->FormName = "B";
        sim.RegisterMessageForm(other);
    }

    // Runs the loaded net: a message for each of the first start transitions, served by
    // every agent, then at most MaxDeliveries deliveries.
    void Run()
    {
        const auto& net = static_cast<const tMOPN&>(*Net->Net);
        std::vector<std::int32_t> codes{CodeAssistantFinished, 7};
        for (std::int32_t e = 1; e <= std::min<std::int32_t>(net.EdgeCount, 64); ++e)
            codes.push_back(net.Edge(e)->ParamA);
        std::vector<std::int32_t> starts;
        for (std::int32_t v = 1; v <= net.VertexCount() && starts.size() < 4; ++v)
            if (net.Vertex(v)->Marking > 0)
                starts.push_back(net.Vertex(v)->NamedValue);
        codes.insert(codes.end(), starts.begin(), starts.end());
        for (tAgent* agent : {boss, netAgent, serverAgent})
            for (std::int32_t code : codes)
                agent->RegisterService(code);

        tLimit limit;
        sim.MessageManager->DeliveryListener = &limit;
        auto* clock = new tMessageForm(&sim); // keeps the calendar from running dry
        clock->Code = 1;
        repair->Hold(clock, Horizon + 1);
        std::int32_t param = 0;
        for (std::int32_t code : starts) {
            auto* msg = new tMessageForm(&sim);
            msg->Code = code;
            msg->Param1 = param++;
            if (Net->IsManager()) {
                msg->Addressee = netAgent;
                client->Request(msg);
            } else {
                msg->Addressee = Net;
                client->StartAssistant(msg);
            }
        }
        sim.Initialized = true; // the net is loaded from memory, not from its file
        try {
            sim.RunUntil(Horizon);
        } catch (const std::exception&) {
            // the net's error or the kernel's: an answer like any other
        } catch (const tLimit::tReached&) {
        }
        sim.MessageManager->DeliveryListener = nullptr;
    }

    tSimulation sim;
    tAgent* boss;
    tManagerProbe* client;
    tAgent* netAgent;
    tMsgComponent* Net;
    tAgent* serverAgent;
    tAssistantProbe* repair = nullptr;
    tAssistantProbe* prepare = nullptr;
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
    static const std::string failure = NetFileErrorText(FileName);
    const std::string_view data(reinterpret_cast<const char*>(Data), Size);
    if (asksForALargeNet(data))
        return -1; // not kept in the corpus

    tWorld world(Size > 0 && (Data[0] & 1) != 0);
    tMsgComponent& probe = *world.Net;
    std::istringstream file{std::string(data)};
    bool loaded = true;
    try {
        LoadPetriNet(probe, file);
    } catch (const EKarvel& e) {
        if (e.what() != failure)
            __builtin_trap();
        loaded = false;
    }
    const auto* net = static_cast<const tMOPN*>(probe.Net.get());
    if (!net)
        return 0;
    if (world.sim.NetList.size() != 1 || world.sim.NetList[0] != net || net->Owner != &probe)
        __builtin_trap();
    // A reader's path through the net: the edges of each transition and their targets.
    // An input fills at most one line per byte; past that, vertices and edges are as made,
    // so the walk covers the lines read, the end and beyond.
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
    const bool small = V + net->EdgeCount <= 256;
    if (small) {
        std::ostringstream text;
        PrintNet(text, *net);
        WriteNetDot(text, *net, FileName);
    }
    // A net that loaded runs; one whose load failed never would (its Run fails first).
    if (loaded && small)
        world.Run();
    return 0;
}
