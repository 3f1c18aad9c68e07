// Block models on several threads at once: replications run under --jobs give the outputs
// of one thread, on either kind of random streams, with conditions and expressions (each
// simulation's parsers its own) in every replication.

#include "FlowRuns.h"

#include <gtest/gtest.h>

namespace {

const std::string model = R"([model]
title = "Threads"
time_unit = "minute"
length = 2000
warm_up = 100
table = true
[arrivals]
kind = "source"
gap = { distribution = "exponential", mean = 1 }
set = { urgency = { distribution = "uniform", low = 0, high = 10 } }
to = "triage"
[triage]
kind = "branch"
when = ["urgency > 7"]
to = ["fast", "slow"]
[fast]
kind = "server"
capacity = 2
duration = { distribution = "exponential", mean = 0.8 }
to = "score"
[slow]
kind = "server"
discipline = "priority"
priority = "urgency"
duration = { distribution = "erlang", phases = 3, mean = 1.2 }
to = "score"
[score]
kind = "assign"
set = { urgency = "urgency / 2 + 1" }
to = "again"
[again]
kind = "branch"
probabilities = [0.1, 0.9]
to = ["triage", "out"]
[out]
kind = "sink"
)";

TEST(BlockThreads, EveryCoreAndEveryStreamGiveTheSameOutputs)
{
    for (const std::string streams : {"standard", "mrg32k3a"}) {
        auto with = [&](const std::string& Jobs, const std::string& Output) {
            return RunFlow(model, {"--replications", "8", "--seeding", "per-replication", "--set",
                                   "random.streams=" + streams, Output, "-", "--jobs", Jobs});
        };
        EXPECT_EQ(SummaryOf(with("1", "--json")), SummaryOf(with("4", "--json"))) << streams;
        EXPECT_EQ(with("1", "--csv").out, with("4", "--csv").out) << streams;
    }
}

} // namespace
