// Writes the seed corpus of the object_stream target: streams saved from real graphs.
//   object_stream_seeds DIR

#include "kernel/Persistent.h"
#include "kernel/Simulation.h"
#include "persistence/ObjectFile.h"
#include "petri/Loader.h"
#include "petri/Net.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

std::filesystem::path dir;

void seed(const std::string& name, const tDummy* root)
{
    SaveGraphFile((dir / (name + ".kvl")).string(), root);
}

// A simulation in the middle of a run: managers with mail, a held message in the
// calendar, one in the immediate list, registered forms and names.
void simulationSeeds()
{
    tSimulation sim;
    auto* boss = new tAgent(100, nullptr, &sim);
    auto* shop = new tAgent(500, boss, &sim);
    auto* pits = new tAgent(300, shop, &sim);
    auto* bossManager = new tPlainManager(101, "", boss);
    auto* shopManager = new tPlainManager(501, "shop.net", shop);
    auto* pitsManager = new tPlainManager(301, "", pits);
    auto* repair = new tPlainContinualAssistant(302, "", pits);
    tPlainMsgComponent component(303, "", pits);
    tPlainInstantAssistant instant(304, pits);
    tExponential repairs(false, 1000.0);
    repairs.SetSeed(1234);
    sim.RegisterAddress(pitsManager, "Jamy", 301);
    sim.RegisterAddress(repair, "Oprava", 302);
    sim.RegisterAddress(&component, "Komponent", 303);
    auto* form = new tMessageForm(&sim);
    form->FormName = "Sprava";
    sim.RegisterMessageForm(form);

    tMessageManager& engine = *sim.MessageManager;
    auto message = [&](std::int32_t code, tMsgComponent* sender, tSimComponent* addressee,
                       std::initializer_list<tManager*> returns) {
        auto* msg = new tMessageForm(&sim);
        msg->Code = code;
        msg->Sender = sender;
        msg->Addressee = addressee;
        msg->Serial = ++engine.LastSerial;
        msg->Param1 = code % 7;
        for (tManager* m : returns)
            msg->ReturnStack->Push(m);
        return msg;
    };
    tMessageForm* held =
        message(1016, pitsManager, repair, {bossManager, shopManager, pitsManager});
    held->Time = 5'000'000;
    held->CalendarSeq = ++engine.LastSeq;
    held->Attachment = &repairs;
    engine.Calendar.Insert(held);
    for (std::int32_t k = 0; k < 5; ++k) {
        tMessageForm* msg = message(1003, repair, repair, {pitsManager});
        msg->Time = 1'000'000 * (k % 3 + 1);
        msg->CalendarSeq = ++engine.LastSeq;
        msg->Context = held;
        engine.Calendar.Insert(msg);
    }
    tMessageForm* mail = message(1006, bossManager, shopManager, {bossManager});
    shopManager->Mailbox.LastIn(mail);
    engine.ImmediateList.LastIn(message(65534, pitsManager, repair, {pitsManager}));
    engine.Now = 700'000;

    seed("simulation", &sim);
    seed("message_manager", &engine);
    seed("held_message", held);
    seed("mail", mail);
    seed("manager", shopManager);
    seed("assistant", repair);
    seed("component", &component);
    seed("instant", &instant);
    seed("stack", held->ReturnStack.get());
    seed("address", sim.AddressList[1].get());
}

// Messages with return stacks in a list, and lists and heaps of other things.
void listSeeds()
{
    tSimulation sim;
    auto* boss = new tAgent(1, nullptr, &sim);
    auto* child = new tAgent(2, boss, &sim);
    tManager* managers[] = {new tPlainManager(10, "", boss), new tPlainManager(20, "", child)};
    tKVLList messages;
    for (std::int32_t k = 0; k < 12; ++k) {
        auto* msg = new tMessageForm(static_cast<tSimulation*>(nullptr));
        msg->Code = 1000 + k;
        for (std::int32_t d = 0; d < k % 9; ++d)
            msg->ReturnStack->Push(managers[d % 2]);
        messages.LastIn(msg);
    }
    seed("messages_with_stacks", &messages);

    tKVLList mixed;
    mixed.LastIn(new tEntity(1));
    mixed.LastIn(new tNode);
    mixed.LastIn(new tEntity(2));
    seed("list", &mixed);
    tMailBox box;
    box.LastIn(new tMessageForm(static_cast<tSimulation*>(nullptr)));
    seed("mailbox", &box);
    tHeapCalendar calendar;
    for (std::int32_t k = 0; k < 6; ++k) {
        auto* msg = new tMessageForm(static_cast<tSimulation*>(nullptr));
        msg->Time = (k * 37) % 5;
        msg->CalendarSeq = std::uint32_t(k + 1);
        calendar.Insert(msg);
    }
    seed("calendar", &calendar);
    tBase base;
    seed("base", &base);
    tDummy dummy;
    seed("dummy", &dummy);
    seed("nil", nullptr);
}

void generatorSeeds()
{
    std::vector<std::pair<std::string, std::unique_ptr<tRndm>>> generators;
    generators.emplace_back("rndm", std::make_unique<tRndm>(false));
    generators.emplace_back("uniform", std::make_unique<tUniform>(false, 1.0, 3.0));
    generators.emplace_back("binomial", std::make_unique<tBinomial>(false, 5, 0.25));
    generators.emplace_back("exponential", std::make_unique<tExponential>(false, 700.0));
    generators.emplace_back("erlang", std::make_unique<tErlang>(false, 3, 9.0));
    generators.emplace_back("poisson", std::make_unique<tPoisson>(false, 4.0));
    generators.emplace_back("normal", std::make_unique<tNormal>(false, 0.0, 2.0));
    generators.emplace_back("beta", std::make_unique<tBeta>(false, 1.5, 2.5));
    generators.emplace_back("gama", std::make_unique<tGama>(false, 2.5, 3.0));
    generators.emplace_back("discrete",
                            std::make_unique<tDiscrete>(false, std::vector{1.0, 2.0, 5.0},
                                                        std::vector{0.25, 0.25, 0.5}));
    generators.emplace_back("linear", std::make_unique<tLinear>(false, std::vector{0.0, 4.0, 9.0},
                                                                std::vector{0.0, 0.5, 1.0}));
    tKVLList all; // a list holds only nodes: the generators go one per file, and together
                  // as attachments of messages
    std::int32_t seedValue = 17;
    for (auto& [name, generator] : generators) {
        generator->SetSeed(seedValue += 101);
        seed(name, generator.get());
        auto* msg = new tMessageForm(static_cast<tSimulation*>(nullptr));
        msg->Attachment = generator.get();
        all.LastIn(msg);
    }
    seed("generators", &all);
}

// Petri nets: one read from a net file into a manager (with instances, form types and
// component references), the bare net, an empty net and the parts on their own.
void netSeeds()
{
    tSimulation sim;
    auto* agent = new tAgent(100, nullptr, &sim);
    auto* manager = new tPlainManager(101, "opravy.net", agent);
    auto* repair = new tPlainContinualAssistant(302, "", agent);
    sim.RegisterAddress(manager, "ManagerServisnychJam", 301);
    sim.RegisterAddress(repair, "ProcesOpravy", 302);
    sim.RegisterMessageForm(new tMessageForm(&sim)); // "A"
    std::istringstream file(
        "net\r\n\r\n3;4\r\n"
        "1;2;DT;ProcesOpravy;End\r\n"
        "2;1;ST;-;-\r\n"
        "0;1;DT;ManagerServisnychJam;-\r\n"
        "--\r\n"
        "a;2;Request;ProcesOpravy;ManagerServisnychJam;-;Exec;ProcesOpravy;A12\r\n"
        "b;3;Response;-;-;ProcesOpravy;Fict;-;=\r\n"
        "c;1;Hold;ManagerServisnychJam;-;-;Exec;-;~*\r\n"
        "d;9;NoPlace;-;-;-;Fict;-;-\r\n");
    LoadPetriNet(*manager, file);
    auto& net = static_cast<tMOPN&>(*manager->Net);
    for (std::int32_t serial : {7, 8}) {
        auto* state = new tStateVector(3);
        state->MarkingAt(1) = serial;
        net.Instances.LastIn(state);
    }
    seed("net-manager", manager);
    seed("net", &net);
    tMOPN empty(0, 0, std::make_unique<tStateVector>(0));
    seed("net-empty", &empty);
    seed("net-edge", net.Edge(1));
    seed("net-vertex", net.Vertex(1));
    seed("net-formtype", net.Edge(2)->FormType.get());
    seed("net-state", net.InitialState.get());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: object_stream_seeds DIR\n";
        return 2;
    }
    RegisterKernelClasses();
    RegisterRandomClasses();
    RegisterNetClasses();
    dir = argv[1];
    std::filesystem::create_directories(dir);
    simulationSeeds();
    listSeeds();
    generatorSeeds();
    netSeeds();
    return 0;
}
