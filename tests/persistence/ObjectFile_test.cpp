/*
 * Checks saving a graph to a named file and loading it back, including the cases that must fail.
 * SaveGraphFile and LoadGraphFile work on paths inside a temporary directory that the fixture
 * makes before each test and removes after it. SaveGraphBytes and LoadGraph cover the same format
 * in memory and from a plain stream buffer. Failures are compared as exact text through traceOf.
 */
#include "StreamTesting.h"

#include "persistence/DynArray.h"
#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class ObjectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFrameworkClasses();
        // The process id keeps test runs that share one temporary directory from deleting each
        // other's files.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("object_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_F(ObjectFile, SavesAGraphToAFileAndLoadsItBack)
{
    tKVLList queue;
    queue.LastIn(new tEntity(1));
    queue.LastIn(new tEntity(2));
    const std::string path = (dir / "queue.kvl").string();
    SaveGraphFile(path, &queue);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const tLoadedGraph graph = LoadGraphFile(path);
    const auto& loaded = graph.RootAs<tKVLList>();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(static_cast<tEntity*>(loaded.First())->Id, 1);
    // RootAs throws an error without places, so the lambda catches it and adds "here" through
    // ETrace, which gives traceOf a full chain to compare.
    EXPECT_EQ(traceOf([&] {
                  try {
                      (void)graph.RootAs<tSimulation>();
                  } catch (const EKarvel& e) {
                      throw ETrace(e, "here");
                  }
              }),
              "Trace:\rLoaded root needs tSimulation, not tKVLList\rin\rhere");
}

TEST_F(ObjectFile, AFailedSaveLeavesTheEarlierFileIntact)
{
    const std::string path = (dir / "state.kvl").string();
    tEntity first(1);
    SaveGraphFile(path, &first);

    tSimulation sim;
    // tAgent is not among the registered classes, so the save fails after the first file already
    // exists under the same path.
    tAgent unregistered(5, nullptr, &sim);
    EXPECT_THROW(SaveGraphFile(path, &unregistered), ETrace);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_EQ(LoadGraphFile(path).RootAs<tEntity>().Id, 1);
}

TEST_F(ObjectFile, RefusesAMissingFileAndDataAfterTheGraph)
{
    const std::string missing = (dir / "missing.kvl").string();
    EXPECT_EQ(traceOf([&] { (void)LoadGraphFile(missing); }),
              "<not a trace> Cannot open file " + missing + ": iostream error");

    tEntity entity(3);
    const std::string bytes = SaveGraphBytes(&entity) + "x";
    EXPECT_EQ(traceOf([&] { (void)LoadGraphBytes(bytes); }),
              "<not a trace> Stream continues after its first object");
}

// A stream that cannot seek, so the size of what is left is unknown.
class tPipe : public std::streambuf {
public:
    explicit tPipe(std::string data) : data(std::move(data))
    {
        // The parameter hides the member and has been moved from, so this-> is needed to point the
        // read area at the stored bytes.
        setg(this->data.data(), this->data.data(), this->data.data() + this->data.size());
    }

private:
    std::string data;
};

TEST_F(ObjectFile, LoadsFromAStreamOfUnknownSizeAndStillStopsAtItsEnd)
{
    tDiscrete discrete(false, {1.0, 2.0}, {0.5, 0.5});
    discrete.SetSeed(9);
    tPipe pipe(SaveGraphBytes(&discrete));
    const tLoadedGraph graph = LoadGraph(pipe);
    EXPECT_EQ(graph.RootAs<tDiscrete>().StartSeed, 9);
    EXPECT_EQ(DynDim1(graph.RootAs<tDiscrete>().Values), 2);

    // The dimensions announce 65535 * 65535 = 4294836225 bytes but only 3 follow. With no known
    // size to check against, the load still has to end with the read error.
    tPipe shortPipe(tBytes().full("tDiscrete").i32(1).array(65535, 65535, "abc").bytes);
    EXPECT_EQ(traceOf([&] { (void)LoadGraph(shortPipe); }),
              "Trace:\r" + readPastEnd + "\rin\rtKVLStream.LoadArray\rtKVLStream.LoadObject");
}

} // namespace
