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

// Standard runs are written in format 3; a run under MRG32k3a streams in format 4, and
// gives its plan back.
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
        const char format = streams == tStreamKind::Standard ? 3 : 4;
        EXPECT_EQ(bytes.substr(formatAt, 4), std::string({format, 0, 0, 0}));
        UseStreams(tStreamKind::Mrg32k3a, 1, 1);
        const tLoadedSimulation loaded = LoadCheckpointBytes(bytes, kind, version);
        EXPECT_EQ(StreamPlan().Kind, streams);
        EXPECT_EQ(StreamPlan().NextStream, plan.NextStream + (format == 4 ? 2 : 0));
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
    const std::size_t formatAt = 19, checksumAt = 31, kindAt = 35, versionAt = 40;
    auto with = [&](std::size_t At, std::string_view Bytes) {
        std::string b = good;
        b.replace(At, Bytes.size(), Bytes);
        return b;
    };
    const std::string rest = std::to_string(good.size() - kindAt);
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"empty", "", "not a Rendova checkpoint"},
        {"other file", "Rendova chec", "not a Rendova checkpoint"},
        {"other magic", with(0, "rendova"), "not a Rendova checkpoint"},
        {"format", with(formatAt, std::string("\x05\0\0\0", 4)),
         "checkpoint format version 5, this program reads 3 and 4"},
        {"format without a checksum", with(formatAt, std::string("\x01\0\0\0", 4)),
         "checkpoint format version 1, this program reads 3 and 4"},
        {"header cut", good.substr(0, checksumAt), "not a Rendova checkpoint"},
        {"cut", good.substr(0, versionAt + 2),
         "the checkpoint is cut short: 7 of its " + rest + " bytes"},
        {"longer", good + '\0', "the checkpoint has 1 byte after its end"},
        {"checksum", with(checksumAt, std::string(4, '\0')), std::string(CheckpointDamagedText)},
        {"kind", WithFreshChecksum(with(kindAt, "\x04shoe")),
         "a checkpoint of 'shoe', not of 'shop'"},
        {"version", WithFreshChecksum(with(versionAt, std::string("\x07\0\0\0", 4))),
         "'shop' checkpoint version 7, this program reads 3"},
        {"kind cut", WithFreshChecksum(good.substr(0, versionAt + 2)), "not a Rendova checkpoint"},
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
    // Behind the checksum, a cut stream is the stream's to report, with its trace.
    EXPECT_THROW((void)LoadCheckpointBytes(WithFreshChecksum(good.substr(0, good.size() - 1)), kind,
                                           version),
                 ETrace);
}

// Every byte of a checkpoint matters: whichever one is changed, the file is refused before
// its stream is read.
TEST_F(CheckpointFile, AChangedByteAnywhereIsRefusedBeforeTheStreamIsRead)
{
    ShopSimulation sim;
    sim.RunUntil(800);
    const std::string good = checkpointBytes(sim);
    std::size_t refused = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(bytes[at] ^ flip);
            try {
                (void)LoadCheckpointBytes(bytes, kind, version);
            } catch (const ETrace& e) {
                ADD_FAILURE() << "byte " << at << " read as a stream: " << e.what();
            } catch (const EKarvel&) {
                ++refused;
            }
        }
    EXPECT_EQ(refused, 3 * good.size());
}

} // namespace
