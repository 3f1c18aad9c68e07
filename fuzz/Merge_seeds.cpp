// Writes the seed corpus of the merge target: the shard files and tables of real
// experiments, joined as the target reads them (files and tables separated by NUL bytes).
//   merge_seeds DIR

#include "experiment/shards/Merge.h"
#include "model/DepotDescription.h"
#include "random/Generator.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: merge_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::filesystem::path work = dir / "work";
    std::filesystem::create_directories(work);
    // Sparse arrivals keep the tables short, so that a whole shard set fits in a few
    // kilobytes and mutations reach every part of it.
    const std::vector<std::vector<std::string>> experiments = {
        {"--replications", "2", "--set", "arrivals.mean_s=6000"},
        {"--replications", "3", "--set", "arrivals.mean_s=6000", "--sweep", "pits.count=2,3"},
        {"--replications", "2", "--set", "arrivals.mean_s=6000", "--set",
         "repair.distribution=normal", "--set", "repair.mean_s=1000", "--set", "repair.sigma_s=900",
         "--charts"},
        // The question: an objective and service levels, whose fields the records carry.
        {"--replications", "2", "--set", "arrivals.mean_s=6000", "--sweep", "pits.count=2,3",
         "--objective", "minimise pit_wait_mean_s + 1000 * pits.count", "--set",
         "service_levels.pit_wait.above=[60]", "--set", "service_levels.pit_wait.percentiles=[50]"},
    };
    int written = 0;
    for (std::size_t e = 0; e < experiments.size(); ++e)
        for (int shards : {1, 2}) {
            std::string seed;
            for (int i = 1; i <= shards; ++i) {
                const std::string path = (work / ("s" + std::to_string(i) + ".json")).string();
                std::vector<std::string> args = experiments[e];
                args.insert(args.end(),
                            {"--shard", std::to_string(i) + "/" + std::to_string(shards), "--json",
                             path, "--csv", ShardCsvPath(path)});
                SetGlobalSeed(0);
                std::ostringstream out, err;
                if (RunBatch(args, out, err, false) != 0) {
                    std::cerr << err.str();
                    return 1;
                }
                if (i > 1)
                    seed += '\0';
                seed += slurp(path) + '\0' + slurp(ShardCsvPath(path));
            }
            std::ofstream(dir / ("experiment-" + std::to_string(e) + "-" + std::to_string(shards)),
                          std::ios::binary)
                << seed;
            ++written;
        }
    std::filesystem::remove_all(work);
    std::cout << written << " shard sets in " << dir.string() << '\n';
    return 0;
}
