// A run's outputs as one set, for the engine's own model: no output may be an input or
// another output, however spelled; two runs naming one output never mix; a write that fails
// leaves none of the set; a replication that fails ends the others at once; every failure
// is one line.

#include "CounterModel.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Outputs : public ToolOutputs {
protected:
    Outputs() : ToolOutputs(counter::DailyDescription(), "outputs") {}

    Result tool(const std::vector<std::string>& Args) { return RunTool(model, Args); }

    // The names in the folder, and the content of each file.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            files[fs::relative(entry.path(), dir).string()] =
                entry.is_regular_file() ? slurp(entry.path().string()) : "";
        return files;
    }
};

TEST_F(Outputs, AnOutputThatIsAnInputOrAnotherOutputIsRefusedHoweverSpelt)
{
    for (const char* shard : {"1/2", "2/2"})
        ASSERT_EQ(tool({"--replications", "4", "--shard", shard, "--json",
                        path(std::string("s") + shard[0] + ".json"), "--csv",
                        path(std::string("s") + shard[0] + ".csv")})
                      .status,
                  0);
    ASSERT_EQ(tool({"--checkpoint-at", "5", "--checkpoint", path("x.ckpt")}).status, 0);
    std::ofstream(path("f.toml")) << "[service]\ntime = 2\n";
    fs::copy_file(path("f.toml"), path("index.html"));
    fs::create_directory(dir / "sub");
    fs::create_symlink(path("s1.json"), dir / "link.json");
    fs::create_hard_link(path("s1.json"), dir / "hard.json");
    fs::create_symlink(path("absent.json"), dir / "dangling.json");
    const std::string s1 = path("s1.json"), s2 = path("s2.json");
    const std::string shardRefusal =
        "counter merge: --json would replace the shard file '" + s1 + "'";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        // The same file by name, by a path through . and .., relative, by a symbolic and a
        // hard link.
        {{"merge", "--json", s1, s1, s2}, shardRefusal},
        {{"merge", "--json", (dir / "sub" / ".." / "." / "s1.json").string(), s1, s2},
         shardRefusal},
        {{"merge", "--json", fs::relative(s1).string(), s1, s2}, shardRefusal},
        {{"merge", "--json", path("link.json"), s1, s2}, shardRefusal},
        {{"merge", "--json", path("hard.json"), s1, s2}, shardRefusal},
        {{"merge", "--csv", path("s2.csv"), s1, s2},
         "counter merge: --csv would replace the shard table '" + path("s2.csv") + "'"},
        {{"--resume", path("x.ckpt"), "--json", path("sub/../x.ckpt")},
         "counter: --json would replace the --resume file '" + path("x.ckpt") + "'"},
        {{"--scenario", path("f.toml"), "--trace", path("./f.toml")},
         "counter: --trace would replace the --scenario file '" + path("f.toml") + "'"},
        // Two outputs: one file not there yet, spelt twice; a symbolic link to where one
        // will be; a file the report's folder holds.
        {{"--json", path("./x"), "--csv", path("x")},
         "counter: --csv and --json name the same file '" + path("./x") + "'"},
        {{"--csv", path("absent.json"), "--json", path("dangling.json")},
         "counter: --csv and --json name the same file '" + path("dangling.json") + "'"},
        {{"--report", path("rep"), "--json", path("rep/index.html")},
         "counter: --json '" + path("rep/index.html") + "' is a file --report writes"},
        {{"--scenario", path("index.html"), "--report", dir.string()},
         "counter: --report would replace the --scenario file '" + path("index.html") + "'"},
    };
    const auto before = contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result r = tool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(contents(), before);
    }
}

TEST_F(Outputs, TwoRunsNamingOneOutputNeverMix)
{
    // Each run alone, then both at once into the same files.
    std::vector<std::string> alone[2];
    for (int k = 0; k < 2; ++k) {
        const Result r = tool({"--replications", "40", "--global-seed", std::to_string(k + 1),
                               "--csv", path("alone.csv")});
        ASSERT_EQ(r.status, 0) << r.err;
        alone[k] = {slurp(path("alone.csv"))};
    }
    for (int trial = 0; trial < 3; ++trial) {
        std::atomic<int> failures{0};
        std::vector<std::thread> runs;
        for (int k = 0; k < 2; ++k)
            runs.emplace_back([&, k] {
                SetGlobalSeed(0);
                std::ostringstream out, err;
                if (RunExperiment(model,
                                  {"--replications", "40", "--global-seed", std::to_string(k + 1),
                                   "--csv", path("both.csv"), "--jobs", "2"},
                                  out, err, false) != 0)
                    ++failures;
            });
        for (std::thread& t : runs)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        const std::string both = slurp(path("both.csv"));
        EXPECT_TRUE(both == alone[0][0] || both == alone[1][0]) << "a table of both runs";
        EXPECT_EQ(OnlyFiles(dir.string(), "both."), std::set<std::string>{"both.csv"});
    }
}

TEST_F(Outputs, AWriteThatFailsLeavesNoneOfTheSet)
{
    std::ofstream(path("b.csv")) << "earlier\n";
    // A device that is always full, written in place; a checkpoint there is the output that
    // failed, not its replication.
    if (fs::is_character_file("/dev/full")) {
        const Result json = tool({"--csv", path("b.csv"), "--json", "/dev/full"});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.out, "");
        EXPECT_EQ(json.err,
                  "counter: cannot write '/dev/full' for --json: No space left on device\n");
        const Result checkpoint =
            tool({"--csv", path("b.csv"), "--checkpoint-at", "5", "--checkpoint", "/dev/full"});
        EXPECT_EQ(checkpoint.status, 1);
        EXPECT_EQ(checkpoint.err,
                  "counter: cannot write '/dev/full' for --checkpoint: No space left on device\n");
    }
    // A file that may not grow past 64 KB, as on a disk that fills: the trace stops the run.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto sigxfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result trace =
        tool({"--replications", "20", "--json", path("b.json"), "--trace", path("b.trace")});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_EQ(trace.status, 1);
    EXPECT_EQ(trace.out, "");
    EXPECT_EQ(trace.err,
              "counter: cannot write '" + path("b.trace") + "' for --trace: File too large\n");
    EXPECT_EQ(slurp(path("b.csv")), "earlier\n");
    EXPECT_EQ(OnlyFiles(dir.string(), "b."), std::set<std::string>{"b.csv"});
}

// The counter, whose second replication built fails at once with Error, while the others
// run long.
ModelDescription failingSecond(const std::string& Error, std::atomic<int>& Built)
{
    ModelDescription d = counter::DailyDescription();
    d.Build = [build = d.Build, &Built, Error](const ReplicationContext& Context) {
        if (++Built == 2)
            throw EKarvel(Error);
        return build(Context);
    };
    return d;
}

TEST_F(Outputs, AFailingReplicationAmongLongOnesEndsTheRunAtOnce)
{
    std::atomic<int> built{0};
    const ModelDescription failing = failingSecond("Trace:\rbroken\rin\rA.Load\rB.Load", built);
    // One replication of this length takes many seconds.
    const std::vector<std::string> args = {"--days",    "1000000",         "--replications", "4",
                                           "--seeding", "per-replication", "--jobs",         "4",
                                           "--csv",     path("c.csv")};
    const auto started = std::chrono::steady_clock::now();
    const Result r = RunTool(failing, args);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find(" failed: ")), " failed: Trace: broken in A.Load, B.Load\n");
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(OnlyFiles(dir.string(), "c.").empty());

    // Without the failure, one such replication would take far longer: its 10,000th part
    // alone takes longer than that.
    const auto alone = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTool(model, {"--days", "100"}).status, 0);
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - alone).count(),
              seconds);
}

} // namespace
