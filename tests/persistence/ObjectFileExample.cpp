// The README's example: saving a graph of framework objects to a file and loading it back.

#include "kernel/Persistent.h"
#include "kernel/Simulation.h"
#include "persistence/ObjectFile.h"
#include "random/Distributions.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    // Once at start-up: every class that may appear in a stream.
    RegisterKernelClasses();
    RegisterRandomClasses();

    // A simulation with a message in its calendar that carries a generator.
    tSimulation sim;
    tExponential repairs(false, 1000.0);
    repairs.SetSeed(42);
    auto* msg = new tMessageForm(&sim);
    msg->Code = 1015;
    msg->Time = 5000;
    msg->Attachment = &repairs;
    sim.MessageManager->Calendar.Insert(msg);

    const std::string path = argc > 1 ? argv[1] : "depot.kvl";
    SaveGraphFile(path, &sim);

    // The loaded graph owns everything the load built.
    const tLoadedGraph loaded = LoadGraphFile(path);
    tSimulation& copy = loaded.RootAs<tSimulation>();
    tMessageForm* first = copy.MessageManager->Calendar.ExtractFirst();
    std::cout << "code " << first->Code << " at " << first->Time << ", seed "
              << dynamic_cast<tRndm&>(*first->Attachment).StartSeed << '\n';
    delete first;
    std::remove(path.c_str());
}
