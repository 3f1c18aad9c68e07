#pragma once

// A small simulation to load nets into: one agent whose manager names a net file, a name
// registry like the depot's and one message form named "A".

#include "kernel/Fixture.h"
#include "persistence/Exceptions.h"
#include "petri/Loader.h"
#include "petri/Net.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& Contents)
    {
        static int made = 0;
        Path = (std::filesystem::temp_directory_path() /
                ("rendova-petri-" + std::to_string(::getpid()) + "-" + std::to_string(++made) +
                 ".net"))
                   .string();
        std::ofstream(Path, std::ios::binary) << Contents;
    }
    ~TempFile() { std::filesystem::remove(Path); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string Path;
};

class NetFixture : public ::testing::Test {
protected:
    NetFixture()
    {
        InstallPetriNetLoader();
        sim.RegisterAddress(manager, "ManagerServisnychJam", 301);
        sim.RegisterAddress(repair, "ProcesOpravy", 302);
        sim.RegisterAddress(prepare, "ProcesPripravy", 303);
        formA->FormName = "A";
        sim.RegisterMessageForm(formA);
    }
    ~NetFixture() override { SetNetLoader(nullptr); }

    // Loads Contents as the manager's net file; the file is gone afterwards.
    void load(const std::string& Contents)
    {
        TempFile file(Contents);
        manager->FileName = file.Path;
        manager->LoadNet();
    }
    // The message of a failed load of Contents, or "" when it loaded.
    std::string loadError(const std::string& Contents)
    {
        TempFile file(Contents);
        manager->FileName = file.Path;
        try {
            manager->LoadNet();
        } catch (const EKarvel& e) {
            EXPECT_EQ(e.what(), NetFileErrorText(file.Path));
            return e.what();
        }
        return "";
    }
    tMOPN* net() const { return static_cast<tMOPN*>(manager->Net.get()); }

    tSimulation sim;
    tAgent* agent = new tAgent(100, nullptr, &sim);
    TestManager* manager = new TestManager(101, agent, nullptr);
    TestAssistant* repair = new TestAssistant(302, agent, nullptr);
    TestAssistant* prepare = new TestAssistant(303, agent, nullptr);
    tMessageForm* formA = new CountedMessage(&sim);
};
