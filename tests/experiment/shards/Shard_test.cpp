// Shard blocks, the shard's command line, and the shard files runs write.

#include "CounterModel.h"

#include "experiment/shards/Shard.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include "TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Fixed cases pin exact bounds, then a sweep of small counts checks the rules that must hold for
// any split. Blocks count from 1 and include both ends. Where the division leaves a remainder, the
// listed cases give the extra replication to a later shard: 10 over 3 gives sizes 3, 3 and 4.
TEST(ShardBlock, TheBlocksFollowEachOtherAndCoverEveryReplication)
{
    struct Case {
        std::int64_t replications;
        std::int64_t shards;
        std::vector<std::pair<std::int64_t, std::int64_t>> blocks;
    };
    const Case cases[] = {
        {10, 3, {{1, 3}, {4, 6}, {7, 10}}},
        {5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {7, 1, {{1, 7}}},
        {7, 2, {{1, 3}, {4, 7}}},
        {1000000, 3, {{1, 333333}, {333334, 666666}, {666667, 1000000}}},
        {1000000, 1000000, {{1, 1}, {2, 2}}}, // the first two only
    };
    // The inner loop runs over the listed blocks and not over the shard count, which lets the last
    // case name two of its million shards. Shards count from 1, hence i + 1.
    for (const Case& c : cases)
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const ReplicationBlock b =
                ShardBlock({static_cast<std::int64_t>(i + 1), c.shards}, c.replications);
            EXPECT_EQ(std::make_pair(b.First, b.Last), c.blocks[i])
                << "shard " << i + 1 << "/" << c.shards << " of " << c.replications;
        }

    // Every count up to 60 with every number of shards: in order, without gap or
    // overlap, none more than one larger than another.
    for (std::int64_t r = 1; r <= 60; ++r)
        for (std::int64_t n = 1; n <= r; ++n) {
            // The first replication not yet covered. Each block must start exactly there, so a gap
            // or an overlap fails at the shard that causes it, and r + 1 at the end shows that
            // nothing is left over.
            std::int64_t next = 1;
            for (std::int64_t i = 1; i <= n; ++i) {
                const ReplicationBlock b = ShardBlock({i, n}, r);
                ASSERT_EQ(b.First, next) << i << "/" << n << " of " << r;
                // As n never exceeds r, r / n is at least 1 and no shard is empty. For 10 over 3
                // the sizes allowed are 3 and 4.
                ASSERT_TRUE(b.Size() == r / n || b.Size() == r / n + 1) << i << "/" << n;
                next = b.Last + 1;
            }
            ASSERT_EQ(next, r + 1) << n << " shards of " << r;
        }
}

TEST(ParseShard, TakesIOverNWithinRange)
{
    EXPECT_EQ(ParseShard("1/1"), (ShardSpec{1, 1}));
    EXPECT_EQ(ParseShard("3/4"), (ShardSpec{3, 4}));
    EXPECT_EQ(ParseShard("1000000/1000000"), (ShardSpec{1000000, 1000000}));
    // Refused are an index outside 1 to n, a count of 0 or above 1000000, a missing part, and any
    // sign, space or trailing text. The last one has twenty digits, more than 64 bits hold, and
    // must be refused rather than wrap round.
    for (const char* bad : {"0/4", "5/4", "1/0", "1", "/4", "1/", "a/2", "1/2x", "-1/2", "+1/2",
                            " 1/2", "1/2/3", "1/1000001", "99999999999999999999/1"})
        EXPECT_FALSE(ParseShard(bad)) << bad;
}

// Runs the counter by the day with Args and the shard I/N into Dir/shard-I.json; returns the path.
std::string runShard(const std::vector<std::string>& Args, std::int64_t I, std::int64_t N,
                     const std::string& Dir)
{
    // Dir is put in front as it stands, so it may end in a file name prefix: "records-2-" gives
    // "records-2-shard-1.json". That keeps the files of different splits apart.
    const std::string path = Dir + "shard-" + std::to_string(I) + ".json";
    std::vector<std::string> args = Args;
    args.insert(args.end(),
                {"--shard", std::to_string(I) + "/" + std::to_string(N), "--json", path});
    std::ostringstream out, err;
    SetGlobalSeed(12345); // what a shard runs does not depend on the process's state
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void. The path
    // is therefore returned even after a failed run.
    EXPECT_EQ(RunExperiment(counter::DailyDescription(), args, out, err, false), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    return path;
}

// The record lines of a shard file, by "point,replication".
std::map<std::string, std::string> recordLines(const std::string& Path)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(slurp(Path));
    // Records carry no point of their own here, so the point is taken from the latest point line
    // above them. The numbers agree between shards because every shard file lists all points in
    // the same order.
    int point = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("{\"point\":", 0) == 0)
            ++point;
        if (line.rfind("{\"replication\":", 0) != 0)
            continue;
        // 15 is the length of {"replication": up to and including the colon, so the text up to the
        // first comma is the number itself.
        const std::string r = line.substr(15, line.find(',') - 15);
        // Cutting after the last brace drops the comma that separates records. Whether it is there
        // depends on a record's place in its file, which differs between shards.
        lines[std::to_string(point) + "," + r] = line.substr(0, line.find_last_of('}') + 1);
    }
    return lines;
}

TEST(Shard, AReplicationsRecordIsTheSameWhicheverShardRanIt)
{
    const std::string dir = ::testing::TempDir() + "records-";
    const std::vector<std::string> args = {
        "--replications", "5", "--global-seed", "7", "--sweep", "service.servers=1,2"};
    const auto whole = recordLines(runShard(args, 1, 1, dir + "1-"));
    // Two sweep points times five replications.
    ASSERT_EQ(whole.size(), 10u);
    for (std::int64_t n : {2, 3, 5}) {
        std::map<std::string, std::string> joined;
        for (std::int64_t i = 1; i <= n; ++i) {
            const auto part = recordLines(runShard(args, i, n, dir + std::to_string(n) + "-"));
            // Each shard runs its block at both points. These sizes add up to 10, so if two shards
            // ran the same replication, joined would end up short of whole, although insert
            // silently keeps the first of two equal keys.
            EXPECT_EQ(part.size(), 2 * static_cast<std::size_t>(ShardBlock({i, n}, 5).Size()));
            joined.insert(part.begin(), part.end());
        }
        EXPECT_EQ(joined, whole) << n << " shards";
    }
}

TEST(Shard, TheFileSaysWhatTheMergeNeedsAndNothingOfTheMachine)
{
    const std::string dir = ::testing::TempDir() + "file-";
    const std::vector<std::string> args = {
        "--replications",    "4", "--days", "2", "--set", "arrivals.mean=6.5", "--sweep",
        "service.time=2,3.5"};
    const std::string first = slurp(runShard(args, 2, 2, dir + "a-"));
    EXPECT_EQ(slurp(runShard(args, 2, 2, dir + "b-")), first); // no time, no path
    EXPECT_FALSE(std::filesystem::exists(dir + "a-shard-2.json.part"));
    // rfind with position 0 is a test for a prefix. No --global-seed is given, so the header shows
    // the 12345 that runShard set. Sweep values are kept as the texts given, while the scenario
    // holds numbers.
    EXPECT_EQ(first.rfind("{\"format\":\"counter shard\",\"format_version\":1,\"days\":2,"
                          "\"replications\":4,\"shard\":2,\"shards\":2,\"global_seed\":12345,"
                          "\"seeding\":\"per-replication\",\"sweep\":[\"service.time\"],"
                          "\"points\":[\n{\"point\":1,\"values\":[\"2\"],\"scenario\":{"
                          "\"arrivals\":{\"distribution\":\"exponential\",\"mean\":6.5},",
                          0),
              0u)
        << first.substr(0, 400);
    EXPECT_NE(first.find("\n{\"point\":2,\"values\":[\"3.5\"],"), std::string::npos);

    // Read back: the header, and the records in order.
    std::vector<std::pair<std::size_t, std::int64_t>> order;
    const ModelDescription& model = counter::DailyDescription();
    // The callback gets each record as it is read; the header is the return value. Points count
    // from 0 here but from 1 in the file, and replications keep their number in the whole
    // experiment, so shard 2/2 of 4 yields 3 and 4.
    const ShardHeader h =
        ReadShard(model, WithEngineParameters(model.Parameters), dir + "a-shard-2.json",
                  [&](std::size_t Point, std::int64_t Replication, ShardRecord&&) {
                      order.emplace_back(Point, Replication);
                  });
    EXPECT_EQ(h.Length, 2.0);
    EXPECT_EQ(h.Replications, 4);
    EXPECT_EQ(h.Shard, (ShardSpec{2, 2}));
    EXPECT_EQ(h.GlobalSeed, 12345u);
    EXPECT_EQ(h.SweepKeys, std::vector<std::string>{"service.time"});
    ASSERT_EQ(h.Points.size(), 2u);
    EXPECT_EQ(h.Points[1].Values, std::vector<std::string>{"3.5"});
    // The scenario of a point holds both the swept value and what --set changed.
    EXPECT_EQ(h.Points[1].Scenario.As<counter::CounterSettings>().ServiceTime, 3.5);
    EXPECT_EQ(h.Points[1].Scenario.As<counter::CounterSettings>().Arrivals.Mean, 6.5);
    EXPECT_EQ(order,
              (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 3}, {0, 4}, {1, 3}, {1, 4}}));
    EXPECT_TRUE(h.Asked.Empty());

    // With a question: version 2, the question's tables before the points, and the service
    // levels' fields after the figures' in every record.
    std::vector<std::string> asked = args;
    asked.insert(asked.end(),
                 {"--objective", "maximise served", "--set",
                  "service_levels.wait.percentiles=[90,50]", "--set", "objective.confidence=90"});
    const std::string path = runShard(asked, 1, 2, dir + "q-");
    const std::string text = slurp(path);
    EXPECT_EQ(text.rfind("{\"format\":\"counter shard\",\"format_version\":2,", 0), 0u);
    EXPECT_NE(text.find(",\"sweep\":[\"service.time\"],\"question\":{\"objective\":{"
                        "\"maximise\":\"served\",\"confidence\":90.0},\"service_levels\":{"
                        "\"wait\":{\"percentiles\":[90.0,50.0]}}},\"points\":[\n"),
              std::string::npos)
        << text.substr(0, 400);
    // Stays 0 if no record is read, which fails the comparison below. The + 2 is one field for
    // each percentile asked for, 90 and 50.
    std::size_t fields = 0;
    const ShardHeader q =
        ReadShard(model, WithEngineParameters(model.Parameters), path,
                  [&](std::size_t, std::int64_t, ShardRecord&& R) { fields = R.size(); });
    ASSERT_TRUE(q.Asked.Objective);
    EXPECT_EQ(q.Asked.Objective->Goal, Direction::Maximise);
    EXPECT_EQ(q.Asked.Objective->Expression, "served");
    EXPECT_EQ(q.Asked.Confidence, 90.0);
    ASSERT_EQ(q.Asked.ServiceLevels.size(), 1u);
    EXPECT_EQ(q.Asked.ServiceLevels[0].Percentiles, (std::vector<double>{90, 50}));
    EXPECT_EQ(fields, ShardFields(model).Fields().size() + 2);
    EXPECT_NE(text.find("\"wait_p90_t\":"), std::string::npos);
}

} // namespace
