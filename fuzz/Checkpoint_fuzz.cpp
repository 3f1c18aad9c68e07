// Arbitrary bytes given to the --resume path of rendova-batch: read as a replication's
// checkpoint and, when it is accepted, run on with the tool's trace, table and summary.
// Every input must be refused with an exception or run without a crash, leak or undefined
// behaviour.  A run is bounded by simulated time and by deliveries, so no input can hang.

#include "experiment/Replication.h"
#include "experiment/Report.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterReplicationClasses();
    return 0;
}

namespace {

constexpr tSimTime simulatedLimit = 600 * UnitsPerSecond;
constexpr int deliveryLimit = 1000;

// Swallows what is written.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The tool's trace, stopping the run after deliveryLimit messages.
class BoundedTrace : public tDeliveryListener {
public:
    explicit BoundedTrace(std::ostream& Out) : trace(Out) {}
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        trace.Delivered(Receiver, Msg);
        if (++count == deliveryLimit)
            Receiver.Simulation->Stop();
    }

private:
    TraceWriter trace;
    int count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    NullBuffer null;
    std::ostream out(&null);
    try {
        SavedReplication saved =
            LoadReplicationBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
        BatchSummary summary;
        summary.Days = saved.Progress->Horizon / UnitsPerDay;
        summary.StartSeed = saved.Progress->StartSeed;
        summary.Mode = saved.Progress->Mode;
        summary.Points = {PointResult{{}, saved.Depot->Scenario, {}}};
        BoundedTrace trace(out);
        const RowSink rows = [&out](const LokoMilestones& Row) { WriteCsvRow(out, "", 1, Row); };
        summary.Points.front().Records.push_back(
            ResumeReplication(std::move(saved), rows, &trace, simulatedLimit));
        WriteSummaryTable(out, summary);
        WriteJson(out, summary);
    } catch (const std::exception&) {
    }
    return 0;
}
