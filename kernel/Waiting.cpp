#include "kernel/Waiting.h"

#include "kernel/Agent.h"

#include <vector>

void ForEachWaitingMessage(tSimulation& Simulation,
                           const std::function<void(tMessageForm& Msg, const tDummy& Where)>& Visit)
{
    tMessageManager& engine = *Simulation.MessageManager;
    std::vector<tMessageForm*> scheduled;
    scheduled.reserve(engine.Calendar.Count());
    while (tMessageForm* msg = engine.Calendar.ExtractFirst())
        scheduled.push_back(msg);
    for (tMessageForm* msg : scheduled)
        engine.Calendar.Insert(msg);
    for (tMessageForm* msg : scheduled)
        Visit(*msg, engine.Calendar);
    auto list = [&](const tKVLList& List) {
        for (tBase* m = List.First(); m; m = m->NextItem())
            Visit(*static_cast<tMessageForm*>(m), List);
    };
    list(engine.ImmediateList);
    for (const tManager* manager : engine.Managers)
        list(manager->Mailbox);
}
