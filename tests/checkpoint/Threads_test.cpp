// Small savable simulations on several threads at once, saved and resumed on the way:
// each gives exactly what it gives alone.  Built also under ThreadSanitizer
// (./test.sh --tsan).

#include "ShopModel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace shop;

struct ShopRun {
    std::vector<std::int64_t> deliveries; // time, receiver, code and serial of each
    std::int32_t departed = 0;
    std::uint32_t seedAfter = 0;
    std::int32_t serialAfter = 0;
    bool operator==(const ShopRun&) const = default;
};

struct Recorder : tDeliveryListener {
    explicit Recorder(ShopRun& Into) : into(Into) {}
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        into.deliveries.insert(into.deliveries.end(),
                               {Msg.Time, Receiver.Id, Msg.Code, Msg.Serial});
    }
    ShopRun& into;
};

struct Job {
    std::uint32_t seed;
    tStreamKind kind;
    std::uint64_t replication;
    tSimTime breakAt; // saved and loaded back there; 0 for no break
};

constexpr tSimTime horizon = 4000;

// Job on the calling thread, from a thread state that earlier jobs left behind.
ShopRun runShop(const Job& J)
{
    // As a worker may: repeating the registration writes nothing once start-up did it.
    RegisterShopClasses();
    SetGlobalSeed(J.seed);
    SetLastEntitySerial(0);
    const tStreamScope streams(J.kind, 5, J.replication);
    ShopRun run;
    Recorder recorder(run);
    std::unique_ptr<tSimulation> sim = std::make_unique<ShopSimulation>();
    tLoadedSimulation loaded;
    if (J.breakAt) {
        sim->RunUntil(J.breakAt);
        const std::string bytes = SaveSimulationBytes(*sim);
        sim.reset();
        SetGlobalSeed(1);
        SetLastEntitySerial(1);
        loaded = LoadSimulationBytes(bytes);
        sim = std::move(loaded.Simulation);
    }
    sim->MessageManager->DeliveryListener = &recorder;
    sim->Run(horizon - sim->MessageManager->Now);
    run.departed = static_cast<ShopSimulation&>(*sim).Boss->Departed;
    sim.reset();
    run.seedAfter = GlobalSeed;
    run.serialAfter = LastEntitySerial();
    return run;
}

TEST(ShopThreads, SavedAndResumedOnFourThreadsTheyGiveWhatTheyGiveAlone)
{
    RegisterShopClasses();
    std::vector<Job> jobs;
    for (std::uint32_t r = 1; r <= 8; ++r)
        for (tStreamKind kind : {tStreamKind::Standard, tStreamKind::Mrg32k3a})
            jobs.push_back({r * 104729u, kind, r, tSimTime(r % 3) * 1110});
    std::vector<ShopRun> alone;
    for (const Job& j : jobs)
        alone.push_back(runShop(j));

    constexpr std::size_t threadCount = 4;
    std::vector<ShopRun> together(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // Backwards, so each thread meets the jobs in another order than alone.
            for (std::size_t k = jobs.size() - 1 - t; k < jobs.size(); k -= threadCount)
                together[k] = runShop(jobs[k]);
        });
    for (auto& t : threads)
        t.join();
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(alone[k].departed, 20);
        EXPECT_EQ(together[k], alone[k]);
    }
}

} // namespace
