// The README's example of saving a running simulation and resuming it (run as a test):
// prints how many customers the resumed run saw leave.

#include "ShopModel.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: saved-simulation FILE\n";
        return 2;
    }
    const char* path = argv[1];

    const std::uint32_t start = GlobalSeed;

    using namespace shop;  // the small model of ShopModel.h
    RegisterShopClasses(); // RegisterCheckpointClasses(), then the model's own classes

    ShopSimulation sim;
    sim.RunUntil(2500); // everything due at or before 2500, then stop
    {
        std::filebuf file;
        file.open(path, std::ios::out | std::ios::binary);
        SaveSimulation(file, sim); // SaveSimulation(file, sim, &extra) keeps an object beside it
    }
    std::filebuf file;
    file.open(path, std::ios::in | std::ios::binary);
    const tLoadedSimulation loaded = LoadSimulation(file); // also restores GlobalSeed
    tSimulation& copy = *loaded.Simulation;
    copy.Run(5000 - copy.MessageManager->Now);

    SetGlobalSeed(start);
    ShopSimulation whole;
    whole.Run(5000);
    const auto& resumed = static_cast<ShopSimulation&>(copy);
    std::cout << "departed " << resumed.Boss->Departed << ", as without the break: "
              << (resumed.Boss->Departed == whole.Boss->Departed ? "yes" : "no") << '\n';
    return 0;
}
