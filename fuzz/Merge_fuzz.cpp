// Arbitrary shard sets given to the depot's merge: the input is up to four shard files
// (and, after a NUL byte of their own, each one's table) separated by NUL bytes, written to
// a directory of this process's and merged with their tables.  Every input must be refused
// with one ShardError line, or merge into a summary, JSON and table; nothing may crash,
// leak, hang or raise anything else.

#include "Input.h"

#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/shards/Merge.h"
#include "model/DepotDescription.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t files = 4;

// Swallows what is written.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::filesystem::path directory()
{
    static const std::filesystem::path dir = [] {
        const char* shm = "/dev/shm";
        std::filesystem::path base = std::filesystem::is_directory(shm)
                                         ? std::filesystem::path(shm)
                                         : std::filesystem::temp_directory_path();
        auto dir = base / ("rendova-merge-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    const std::vector<std::string_view> parts = SplitAtNul(input, 2 * files);

    std::vector<std::string> paths;
    for (std::size_t k = 0; k < parts.size(); k += 2) {
        const std::string path =
            (directory() / ("shard-" + std::to_string(k / 2) + ".json")).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << parts[k];
        std::ofstream table(ShardCsvPath(path), std::ios::binary | std::ios::trunc);
        if (k + 1 < parts.size())
            table << parts[k + 1];
        paths.push_back(path);
    }
    NullBuffer null;
    std::ostream out(&null);
    try {
        std::vector<std::string> order;
        const ExperimentSummary summary =
            MergeShards(DepotDescription(), DepotParameters(), paths, order);
        MergeTables(summary, order, out);
        WriteSummaryTable(out, summary);
        WriteJson(out, summary);
    } catch (const ShardError& e) {
        const std::string_view message = e.what();
        Require(message.find('\n') == std::string_view::npos);
        Require(message.size() <= 3000);
    }
    return 0;
}
