#include "ShopModel.h"

#include "checkpoint/CheckpointFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace shop;

constexpr std::string_view kind = "shop";
constexpr std::uint32_t version = 3;

class CheckpointFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterShopClasses();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("checkpoint_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string checkpointBytes(const tSimulation& Sim)
    {
        std::stringbuf bytes(std::ios_base::out);
        SaveCheckpoint(bytes, kind, version, Sim);
        return std::move(bytes).str();
    }

    std::filesystem::path dir;
};

TEST_F(CheckpointFile, IsWrittenWholeAndReadBack)
{
    ShopSimulation sim;
    sim.RunUntil(800);
    const std::string path = (dir / "shop.ckpt").string();
    SaveCheckpointFile(path, kind, version, sim);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const tLoadedSimulation loaded = LoadCheckpointFile(path, kind, version);
    EXPECT_EQ(loaded.Simulation->MessageManager->Now, sim.MessageManager->Now);
    std::ifstream in(path, std::ios::binary);
    const std::string onDisk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(onDisk, checkpointBytes(sim));
    EXPECT_EQ(onDisk.substr(0, 19), "Rendova checkpoint\n");
}

// Standard runs keep format 1, byte for byte what they always wrote; a run under MRG32k3a
// streams is written in format 2 and gives its plan back.
TEST_F(CheckpointFile, TheFormatFollowsTheThreadsStreams)
{
    const std::size_t formatAt = 19;
    for (tStreamKind streams : {tStreamKind::Standard, tStreamKind::Mrg32k3a}) {
        SCOPED_TRACE(StreamKindName(streams));
        UseStreams(streams, 3, 8);
        const tStreamPlan plan = StreamPlan();
        ShopSimulation sim;
        sim.RunUntil(800);
        const std::string bytes = checkpointBytes(sim);
        const char format = streams == tStreamKind::Standard ? 1 : 2;
        EXPECT_EQ(bytes.substr(formatAt, 4), std::string({format, 0, 0, 0}));
        UseStreams(tStreamKind::Mrg32k3a, 1, 1);
        const tLoadedSimulation loaded = LoadCheckpointBytes(bytes, kind, version);
        EXPECT_EQ(StreamPlan().Kind, streams);
        EXPECT_EQ(StreamPlan().NextStream, plan.NextStream + (format == 2 ? 2 : 0));
        EXPECT_EQ(checkpointBytes(*loaded.Simulation), bytes);
    }
    UseStreams(tStreamKind::Standard, 0, 0);
}

TEST_F(CheckpointFile, AFailedSaveLeavesTheEarlierFileIntact)
{
    ShopSimulation sim;
    const std::string path = (dir / "shop.ckpt").string();
    SaveCheckpointFile(path, kind, version, sim);
    struct Unregistered : tDummy {
    } unregistered;
    EXPECT_THROW(SaveCheckpointFile(path, kind, version, sim, &unregistered), ETrace);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_NO_THROW((void)LoadCheckpointFile(path, kind, version));
}

TEST_F(CheckpointFile, AnythingElseIsRefusedByWhatItIs)
{
    ShopSimulation sim;
    const std::string good = checkpointBytes(sim);
    const std::size_t formatAt = 19, kindAt = 23, versionAt = 28;
    auto with = [&](std::size_t At, std::string_view Bytes) {
        std::string b = good;
        b.replace(At, Bytes.size(), Bytes);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"empty", "", "not a Rendova checkpoint"},
        {"other file", "Rendova chec", "not a Rendova checkpoint"},
        {"other magic", with(0, "rendova"), "not a Rendova checkpoint"},
        {"format", with(formatAt, std::string("\x03\0\0\0", 4)),
         "checkpoint format version 3, this program reads 1 and 2"},
        {"kind", with(kindAt, "\x04shoe"), "a checkpoint of 'shoe', not of 'shop'"},
        {"version", with(versionAt, std::string("\x07\0\0\0", 4)),
         "'shop' checkpoint version 7, this program reads 3"},
        {"header cut", good.substr(0, versionAt + 2), "not a Rendova checkpoint"},
    };
    ASSERT_EQ(good.substr(kindAt, 5), "\x04shop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto load :
             {+[](const std::string& b) { (void)LoadCheckpointBytes(b, kind, version); },
              +[](const std::string& b) {
                  std::stringbuf f(b, std::ios_base::in);
                  (void)LoadCheckpoint(f, kind, version);
              }}) {
            try {
                load(c.bytes);
                ADD_FAILURE() << "loaded";
            } catch (const ETrace& e) {
                ADD_FAILURE() << "a trace: " << e.what();
            } catch (const EKarvel& e) {
                EXPECT_EQ(e.what(), c.text);
            }
        }
    }
    // Past the header, a cut stream is the stream's to report, with its trace.
    EXPECT_THROW((void)LoadCheckpointBytes(good.substr(0, good.size() - 1), kind, version), ETrace);
}

} // namespace
