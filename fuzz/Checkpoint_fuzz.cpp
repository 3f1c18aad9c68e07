// Arbitrary bytes given to the --resume path of rendova-batch: read as a replication's
// checkpoint and, when it is accepted, run on with the tool's trace, table and summary.
// Every input must be refused with an exception or run without a crash, leak or undefined
// behaviour.  A run is bounded by simulated time (and the kernel stops an instant that
// never ends), so no input can hang.  The input's length and checksum are made to fit
// before it is read: a mutation would otherwise almost never get past the checksum to the
// reader behind it.

#include "checkpoint/CheckpointFile.h"
#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Replication.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterReplicationClasses(DepotDescription());
    return 0;
}

namespace {

constexpr tSimTime simulatedLimit = 600 * UnitsPerSecond;

// Swallows what is written.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    NullBuffer null;
    std::ostream out(&null);
    const ModelDescription& model = DepotDescription();
    try {
        const std::string bytes =
            WithFreshChecksum(std::string_view(reinterpret_cast<const char*>(Data), Size));
        SavedReplication saved = LoadReplicationBytes(model, DepotParameters(), bytes);
        ExperimentSummary summary(model);
        RunPlan plan;
        plan.Model = &model;
        plan.WarmUp = saved.Header->WarmUp;
        plan.Horizon = saved.Header->Horizon;
        plan.Mode = saved.Header->Mode;
        plan.StartSeed = saved.Header->StartSeed;
        plan.WriteRow = &WriteCsvRow;
        plan.Trace = true;
        summary.Length = static_cast<double>(plan.Horizon - plan.WarmUp) / model.Run.UnitsPerLength;
        summary.StartSeed = plan.StartSeed;
        summary.Mode = plan.Mode;
        summary.Points.push_back({{}, *saved.Values, {}, {}});
        summary.LayOut();
        ReplicationResult result = ResumeReplication(plan, std::move(saved), summary.Layout,
                                                     {1, 1, ""}, &out, &out, simulatedLimit);
        summary.Points.front().Records.push_back(std::move(result.Figures));
        WriteSummaryTable(out, summary);
        WriteJson(out, summary);
    } catch (const std::exception&) {
    }
    return 0;
}
