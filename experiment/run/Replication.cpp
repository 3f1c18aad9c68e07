/*
 * Runs one replication of a model, from its start, from a checkpoint or step by step under a front
 * end, and returns its record, rows, trace and charts. ReplicationParts builds what the run needs
 * in the order of its members, runTo moves the clock through the warm-up to the end, and Running
 * checks the rows as they come and the record at the close. Rows and trace gather in buffers that
 * go to a stream in blocks or, without a stream, into the result. A checkpoint written by
 * RunReplication is read and checked by LoadReplication and carried on by ResumeReplication, which
 * ends through the same Finish.
 */
#include "experiment/run/Replication.h"

#include "checkpoint/CheckpointFile.h"
#include "experiment/figures/TableCheck.h"
#include "experiment/files/InputFile.h"
#include "experiment/scenario/ScenarioFile.h"
#include "kernel/Agent.h"
#include "persistence/ClassRegister.h"
#include "persistence/Exceptions.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>

namespace {

// The buffer's size at which it is handed to its stream.
constexpr std::size_t flushAt = 1 << 16;

// Without a stream the buffer is left as it is and goes on growing; its text is then handed over
// in the ReplicationResult.
void writeOut(std::ostream* Out, std::string& Buffer)
{
    if (Out && !Buffer.empty()) {
        Out->write(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
        Buffer.clear();
    }
}

// Runs Model's simulation up to the end of the warm-up (restarting the figures there) and
// on to Until, both in time units from 0; returns early when the simulation is stopped.
void runTo(Replication& Model, FigureSet& Figures, const RunPlan& Plan, tSimTime Until)
{
    tSimulation& Simulation = Model.Simulation();
    tMessageManager& engine = *Simulation.MessageManager;
    // The test on the clock makes the restart happen once: a run called again or resumed past the
    // warm-up goes straight on. With WarmUp 100 and Until 500 from time 0, the engine runs 100,
    // the figures restart, and it runs 400 more.
    if (Plan.WarmUp > 0 && engine.Now < Plan.WarmUp) {
        // Until may lie before the end of the warm-up when a resumed run is limited. The run then
        // stops there, and the restart is left undone.
        const tSimTime warmUp = std::min(Plan.WarmUp, Until);
        // Run takes a length of time and not a moment, hence the clock is subtracted.
        Simulation.Run(warmUp - engine.Now);
        // Stopped before the warm-up ended (a window's Stop): the figures keep the run
        // from its start, rather than a window of no length at the clock.
        if (warmUp < Plan.WarmUp || engine.Stopped)
            return;
        // The figures restart before the model is told, so what the model does in Restarted falls
        // into the new window.
        Figures.Restart(std::min(engine.Now, Plan.Horizon));
        Model.Restarted();
    }
    if (engine.Now < Until)
        Simulation.Run(Until - engine.Now);
}

// Everything one replication keeps while it runs: its collectors, the model, the writers,
// and the check of its rows and record, made as they come out.
struct Running {
    // Keeps references to the plan, scenario, layout and task, so these must outlive it. A null
    // stream is allowed and leaves the text in the buffers.
    Running(const RunPlan& Plan, const Scenario& Values, const RecordLayout& Layout,
            const ReplicationTask& Task, std::ostream* Rows, std::ostream* Trace)
        : plan(Plan), values(Values), layout(Layout), task(Task), rowsOut(Rows),
          trace(Plan.Trace ? std::make_unique<TraceWriter>(*Plan.Model, Trace) : nullptr)
    {
        // The mark tells replications apart when their traces are joined, as in "# point 2
        // replication 3"; the point is named only in a sweep.
        if (trace) {
            std::string mark = "# ";
            if (Plan.Sweeping)
                mark += "point " + std::to_string(Task.Point) + " ";
            trace->Mark(mark + "replication " + std::to_string(Task.Replication));
        }
        if (const auto& table = Plan.Model->Table)
            check.emplace(*table, Values, Plan.WarmUp, Plan.Horizon, Plan.Model->Run.UnitsPerTime);
    }

    // Where the table's rows go: the check, and the CSV writer when there is one.
    RowSink Sink()
    {
        if (!check)
            return {};
        // The sink captures this, so the Running object must stay where it is for as long as rows
        // are sent.
        return [this](const TableRow& Row) {
            ++row;
            // Only the first broken rule is kept, and later rows are no longer checked. Nothing is
            // raised here; Finish raises the stored text.
            if (std::string cause = fault.empty() ? check->Row(Row) : std::string(); !cause.empty())
                fault = "its table breaks a rule: row " + std::to_string(row) + ": " + cause;
            // A plan without a row writer still has its rows checked.
            if (!plan.WriteRow)
                return;
            plan.WriteRow(rows, task.Columns, task.Replication, Row);
            if (rows.size() >= flushAt)
                writeOut(rowsOut, rows);
        };
    }

    // The record at the end, checked as merge checks it; raises EKarvel naming the rule a
    // record or a row breaks.
    ReplicationResult Finish(Replication& Model, FigureSet& Figures, EntityRows* Table,
                             std::unique_ptr<FigureSet> Owned)
    {
        // The model and then its table are closed before the record is taken, so that the record
        // and the last rows are complete when they are checked against the rules.
        Model.Finish();
        if (Table)
            Table->Finish();
        ReplicationResult result;
        result.Figures = layout.Take(Figures);
        const RunSpec& run = plan.Model->Run;
        // Only the time after the warm-up counts, in the model's time unit: a horizon of 500, a
        // warm-up of 100 and 2 units per time give 200.
        const double length = static_cast<double>(plan.Horizon - plan.WarmUp) / run.UnitsPerTime;
        // A fault of the record is raised ahead of one found in the rows, so when both exist the
        // record's is the one named.
        if (const std::string cause =
                RecordFault(*plan.Model, layout, result.Figures, values, length);
            !cause.empty())
            throw EKarvel("its record breaks a rule: " + cause);
        // The closing check is skipped once a row has failed, so the message names the first
        // cause.
        if (check && fault.empty())
            if (const std::string cause = check->End(layout, result.Figures); !cause.empty())
                fault = "its table breaks a rule: " + cause;
        if (!fault.empty())
            throw EKarvel(fault);
        // Comes after the checks, so a faulty replication does not get its last block written;
        // earlier blocks of 64 KiB may already be in the stream. With a stream the result's Rows
        // end up empty, without one they hold the whole text.
        writeOut(rowsOut, rows);
        result.Rows = std::move(rows);
        if (trace) {
            trace->Flush();
            result.Trace = trace->Take();
        }
        // Has to be read while the figures are still held here, as the next step may hand the
        // whole set to the result.
        if (plan.SeriesFigure != NoFigure)
            result.Series = Figures.Series(plan.Horizon);
        // Without charts the set in Owned ends with this call. A caller that passes null gets a
        // result without charts even if the plan asks for them.
        if (plan.Charts)
            result.Charts = std::move(Owned);
        return result;
    }

    // Connects the simulation to this run: the trace as listener (null when there is none), the
    // plan's stop signal and its limit on messages. A loaded simulation needs this as much as a
    // new one.
    void Listen(tSimulation& Simulation)
    {
        Simulation.MessageManager->DeliveryListener = trace.get();
        Simulation.MessageManager->Cancel = plan.Stop;
        Simulation.MaxMessagesAlive = plan.MaxMessagesAlive;
    }

    // These refer to the caller's objects and are not copies.
    const RunPlan& plan;
    const Scenario& values;
    const RecordLayout& layout;
    const ReplicationTask& task;
    std::ostream* rowsOut;
    std::string rows;
    std::unique_ptr<TraceWriter> trace;
    std::optional<TableCheck> check;
    // Raised before the check, so the first row is named as row 1.
    std::int64_t row = 0;
    // The first rule a row broke.
    std::string fault;
};

} // namespace

// ---- The trace -------------------------------------------------------------------------

TraceWriter::TraceWriter(const ModelDescription& Model, std::ostream* Out) : model(Model), out(Out)
{
}

// Does not flush: text still in the buffer is lost unless Flush or Take was called before.
TraceWriter::~TraceWriter() = default;

// Writes a line such as "120,7,3,42": time, receiver, code and entity. If the model can name
// entities but this message has none, the line ends in a comma, so the number of columns stays the
// same; a model without TraceEntity gets three columns.
void TraceWriter::Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg)
{
    // Four numbers of at most 20 characters each and their separators always fit.
    char line[96];
    char* p = line;
    // One byte is held back from to_chars so that a separator still fits behind the last number.
    // Four numbers of 20 characters with four separators take 84 of the 96 bytes.
    char* const last = line + sizeof line - 1;
    auto field = [&](auto Value, char Separator) {
        p = std::to_chars(p, last, Value).ptr;
        *p++ = Separator;
    };
    field(Msg.Time, ',');
    field(Receiver.Id, ',');
    if (model.TraceEntity) {
        field(Msg.Code, ',');
        if (const std::optional<std::int64_t> entity = model.TraceEntity(Msg))
            p = std::to_chars(p, last, *entity).ptr;
    } else {
        p = std::to_chars(p, last, Msg.Code).ptr;
    }
    *p++ = '\n';
    buffer.append(line, static_cast<std::size_t>(p - line));
    if (buffer.size() >= flushAt)
        Flush();
}

void TraceWriter::Mark(std::string_view Line)
{
    buffer.append(Line);
    buffer += '\n';
}

void TraceWriter::Flush()
{
    writeOut(out, buffer);
}

// Leaves the buffer empty, so the writer can go on. After a flush to a stream there is nothing
// left to take.
std::string TraceWriter::Take()
{
    return std::exchange(buffer, {});
}

// ---- Running ---------------------------------------------------------------------------

namespace {

// Under per-replication seeding, sets the shared generator for the replication.
bool seed(const RunPlan& Plan, const ReplicationTask& Task)
{
    // Under consecutive seeding the shared generator is left where the replication before it
    // stopped.
    if (Plan.Mode != Seeding::PerReplication)
        return false;
    // The seed depends on the start seed and the replication number and not on the point, so
    // replication 3 draws from the same seed at each point of a sweep, which is what makes the
    // paired differences meaningful.
    SetGlobalSeed(ReplicationSeed(Plan.StartSeed, static_cast<std::uint64_t>(Task.Replication)));
    return true;
}

// Hands each delivery to a front end's watcher, then to the trace.
struct Forward final : tDeliveryListener {
    // Either side may be null and is then skipped. The watcher comes first, so it has seen a
    // message before its trace line is written.
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        if (First)
            First->Delivered(Receiver, Msg);
        if (Then)
            Then->Delivered(Receiver, Msg);
    }
    // Neither listener is owned; both must live for as long as messages are delivered.
    tDeliveryListener* First = nullptr;
    tDeliveryListener* Then = nullptr;
};

// What a replication holds while it runs, made in this order: the generator seeded, the
// streams, the writers, the collectors, the rows and the model (which goes first).
struct ReplicationParts {
    ReplicationParts(const RunPlan& Plan, const Scenario& Values, const RecordLayout& Layout,
                     ReplicationTask Where, std::ostream* Rows, std::ostream* Trace)
        : task(std::move(Where)), seeded(seed(Plan, task)),
          // The model's generators take their streams as it builds them: under MRG32k3a a
          // stream each, at substream r of replication r.
          streams(*StreamKindNamed(Values.Text(StreamsKey)), Plan.StartSeed,
                  static_cast<std::uint64_t>(task.Replication)),
          running(Plan, Values, Layout, task, Rows, Trace),
          figures(
              std::make_unique<FigureSet>(Plan.Model->Figures, Values, Plan.Horizon, Plan.Charts))
    {
        Layout.Watch(*figures);
        // The rows need the sink of running, the context needs the rows, and the model is built
        // from the context, so these steps cannot change places.
        if (Plan.Model->Table)
            table.emplace(*Plan.Model->Table, running.Sink());
        context.emplace(ReplicationContext{Values, *figures, Plan.Horizon, TableRows()});
        model = Plan.Model->Build(*context);
        running.Listen(model->Simulation());
        // The series reads the clock through a pointer into the model's simulation, so it can be
        // set up only once the model exists.
        if (Plan.SeriesFigure != NoFigure)
            figures->WatchSeries(Plan.SeriesFigure, Plan.Horizon,
                                 &model->Simulation().MessageManager->Now);
    }

    // Null for a model without a table; the callers pass that on as it is.
    EntityRows* TableRows() { return table ? &*table : nullptr; }

    // The order of these members is the order of construction, whatever the initialiser list says,
    // and the reverse of destruction. Moving one changes when the generator is seeded or lets the
    // model outlive what it refers to.
    ReplicationTask task;
    // Its place matters more than its value: initialising it runs the seeding after task is set,
    // which it reads, and before the streams and the model are made.
    bool seeded;
    tStreamScope streams;
    Running running;
    std::unique_ptr<FigureSet> figures;
    std::optional<EntityRows> table;
    std::optional<ReplicationContext> context;
    std::unique_ptr<Replication> model;
};

} // namespace

// With a checkpoint time the run pauses there, saves itself and then goes on to the horizon, so
// the caller gets the full result either way.
ReplicationResult RunReplication(const RunPlan& Plan, const Scenario& Scenario,
                                 const RecordLayout& Layout, const ReplicationTask& Task,
                                 std::ostream* Rows, std::ostream* Trace)
{
    const ModelDescription& model = *Plan.Model;
    ReplicationParts parts(Plan, Scenario, Layout, Task, Rows, Trace);
    Replication& replication = *parts.model;
    tSimulation& simulation = replication.Simulation();
    EntityRows* rows = parts.TableRows();
    if (Plan.CheckpointAt) {
        // The rows must be kept from the start up to the checkpoint, because a resumed run sends
        // them through its own check and writer again.
        if (rows)
            rows->Keep(true);
        // A checkpoint at or after the end of the warm-up needs the restart done first, since
        // RunUntil below only moves the clock. An earlier checkpoint is saved with the figures not
        // yet restarted, and whoever runs on does it.
        if (*Plan.CheckpointAt >= Plan.WarmUp)
            runTo(replication, *parts.figures, Plan, Plan.WarmUp);
        simulation.RunUntil(*Plan.CheckpointAt);
        ReplicationCheckpoint header;
        header.WarmUp = Plan.WarmUp;
        header.Horizon = Plan.Horizon;
        header.StartSeed = Plan.StartSeed;
        header.Mode = Plan.Mode;
        header.Replication = Task.Replication;
        // The header only borrows the scenario, figures and rows while it is being stored; the
        // Loaded members are their owning counterparts on the way back.
        header.Scenario = &Scenario;
        header.Figures = parts.figures.get();
        header.Rows = rows;
        header.State = replication.State();
        SaveCheckpoint(*Plan.Checkpoint, model.CheckpointKind, model.CheckpointVersion, simulation,
                       &header);
        // The saved rows are no longer needed, and rows from here on go to the sink without being
        // held.
        if (rows)
            rows->Keep(false);
    }
    runTo(replication, *parts.figures, Plan, Plan.Horizon);
    // The reference is taken before the pointer is moved. Written as *parts.figures inside the
    // call, it could be evaluated after the move and find the pointer empty.
    FigureSet& set = *parts.figures;
    return parts.running.Finish(replication, set, rows, std::move(parts.figures));
}

// ---- A replication run by a front end ------------------------------------------------

struct LiveReplication::Parts {
    // Copies the scenario first and builds the parts on the copy, so the caller's scenario may go.
    // The layout is held by reference and must outlive the live replication. With no streams, rows
    // and trace stay in memory until Finish.
    Parts(const RunPlan& Plan, const ::Scenario& S, const RecordLayout& Layout,
          const ReplicationTask& Task)
        : values(S), parts(Plan, values, Layout, Task, nullptr, nullptr)
    {
    }
    const ::Scenario values;
    ReplicationParts parts;
    Forward forward;
};

// The parts are built from the member plan and not from the argument, so plan has to be declared
// ahead of parts. The pointers figures and model only look into parts.
LiveReplication::LiveReplication(const RunPlan& Plan, const Scenario& Scenario,
                                 const RecordLayout& Layout, const ReplicationTask& Task)
    : plan(Plan), parts(std::make_unique<Parts>(plan, Scenario, Layout, Task)),
      figures(parts->parts.figures.get()), model(parts->parts.model.get())
{
}

LiveReplication::~LiveReplication() = default;

// Takes the trace's place as the simulation's listener and passes deliveries on to it, so watching
// does not cost the trace. A later call replaces the watcher; null leaves the trace alone.
void LiveReplication::Watch(tDeliveryListener* Watcher) noexcept
{
    parts->forward.First = Watcher;
    parts->forward.Then = parts->parts.running.trace.get();
    Simulation().MessageManager->DeliveryListener = &parts->forward;
}

// Goes on from wherever the clock stands and returns early when the simulation is stopped.
void LiveReplication::Run()
{
    runTo(*model, *figures, plan, plan.Horizon);
}

ReplicationResult LiveReplication::Finish()
{
    const tSimTime now = Simulation().MessageManager->Now;
    // A run stopped early must not count level time it did not reach. With a level from 100 to
    // 500, a stop at 300 ends it at 300, and a stop at 60 ends it at 100, so that the end does not
    // fall before the start.
    for (LevelFigure& level : figures->Levels())
        if (now < level.Level.End)
            level.Level.End = std::max(level.Level.Start, now);
    ReplicationParts& p = parts->parts;
    // Gives the figure set away, so this is the last call: Run would find no figures afterwards.
    return p.running.Finish(*model, *figures, p.TableRows(), std::move(p.figures));
}

// Takes the saved replication over by value and runs it on for at most Limit time units, or to the
// horizon.
ReplicationResult ResumeReplication(const RunPlan& Plan, SavedReplication Saved,
                                    const RecordLayout& Layout, const ReplicationTask& Task,
                                    std::ostream* Rows, std::ostream* Trace, tSimTime Limit)
{
    Running running(Plan, *Saved.Values, Layout, Task, Rows, Trace);
    Replication& replication = *Saved.Model;
    if (Saved.Rows) {
        // The kept rows go through the new sink before the clock moves, so the check and the CSV
        // hold the table from its first row and the row numbers agree with those of an unbroken
        // run.
        Saved.Rows->SendTo(running.Sink());
        Saved.Rows->Replay();
    }
    tSimulation& simulation = replication.Simulation();
    running.Listen(simulation);
    const tSimTime now = simulation.MessageManager->Now;
    // Compares with the time left instead of adding first, so a very large Limit cannot overflow.
    // At clock 300 with horizon 500, a limit of 50 gives 350 and the largest possible one gives
    // 500.
    const tSimTime until = Limit < Plan.Horizon - now ? now + Limit : Plan.Horizon;
    runTo(replication, *Saved.Figures, Plan, until);
    FigureSet& set = *Saved.Figures;
    ReplicationResult result = running.Finish(replication, set, Saved.Rows.get(), nullptr);
    // The model goes before what it refers to.
    Saved.Model.reset();
    return result;
}

// ---- Checkpoints -----------------------------------------------------------------------

ReplicationCheckpoint::ReplicationCheckpoint(tKVLStream& Stream) : tDummy(Stream)
{
    // Reads in exactly the order in which Store writes; a field added to one must be added at the
    // same place in the other. The values are taken as they come, and savedReplication checks them
    // before use.
    Stream.Load(WarmUp);
    Stream.Load(Horizon);
    Stream.Load(StartSeed);
    Stream.Load(Mode);
    Stream.Load(Replication);
    LoadedScenario = LoadStoredScenario(Stream);
    Stream.LoadOwned(LoadedFigures, "ReplicationCheckpoint.Figures", false);
    Stream.LoadOwned(LoadedRows, "ReplicationCheckpoint.Rows", true);
    Stream.LoadOwned(LoadedState, "ReplicationCheckpoint.State", true);
}

ReplicationCheckpoint::~ReplicationCheckpoint() = default;

// Needs Scenario to be set, as it is dereferenced here. Rows is null for a model without a table
// and is stored so.
void ReplicationCheckpoint::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(WarmUp);
    Stream.Save(Horizon);
    Stream.Save(StartSeed);
    Stream.Save(Mode);
    Stream.Save(Replication);
    StoreScenario(Stream, *Scenario);
    Stream.SaveObject(Figures);
    Stream.SaveObject(Rows);
    Stream.SaveObject(State);
}

// The lock makes threads take turns at the shared register. The model's own hook runs while it is
// held, so the hook must not call this function again.
void RegisterReplicationClasses(const ModelDescription& Model)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    RegisterCheckpointClasses();
    ClassRegister.Insert(ClassRefOf<ReplicationCheckpoint>("ReplicationCheckpoint"));
    ClassRegister.Insert(ClassRefOf<FigureSet>("FigureSet"));
    ClassRegister.Insert(ClassRefOf<EntityRows>("EntityRows"));
    if (Model.RegisterClasses)
        Model.RegisterClasses();
}

namespace {

// Takes a loaded checkpoint apart and checks each piece before the next step relies on it: times
// and seeding, then the scenario, then the figures bound to it, then the rows, and the model last.
// What breaks a rule raises EKarvel.
SavedReplication savedReplication(const ModelDescription& Model, const ParameterList& Parameters,
                                  tLoadedSimulation Loaded)
{
    SavedReplication saved;
    // Null both when there is no extra object and when it is of another class. Ownership is
    // released only after this test, so a refused object is still freed by Loaded.
    auto* header = dynamic_cast<ReplicationCheckpoint*>(Loaded.Extra.get());
    if (!header)
        throw EKarvel("the checkpoint holds no replication of " + Model.Program);
    (void)Loaded.Extra.release();
    saved.Header.reset(header);
    const RunSpec& run = Model.Run;
    // The longest run the model allows, in time units. The comparison is made in doubles, so
    // adding the warm-up cannot overflow: at most 10 lengths of 100 units and a warm-up of 50
    // allow a horizon up to 1050.
    const double most = run.Most * run.UnitsPerLength;
    if (header->WarmUp < 0 || header->Horizon <= header->WarmUp ||
        static_cast<double>(header->Horizon) > most + static_cast<double>(header->WarmUp))
        throw EKarvel("a run from " + std::to_string(header->WarmUp) + " to " +
                      std::to_string(header->Horizon) + " time units");
    // The mode was loaded as a bare value and may hold a number that is no seeding.
    if (header->Mode != Seeding::Consecutive && header->Mode != Seeding::PerReplication)
        throw EKarvel("an unknown seeding " + std::to_string(static_cast<int>(header->Mode)));
    if (header->Replication < 1)
        throw EKarvel("replication " + std::to_string(header->Replication));
    if (!header->LoadedFigures)
        throw EKarvel("the checkpoint holds no figures");
    // Held by pointer, so its address stays the same when saved is moved; the figures and the
    // model are built on it.
    saved.Values = std::make_unique<Scenario>(CheckedScenario(
        ScenarioOfStored(Parameters, header->LoadedScenario), "the checkpoint's scenario"));
    const tSimTime now = Loaded.Simulation->MessageManager->Now;
    // A clock exactly at the horizon is refused too, as nothing would be left to run.
    // ResumeReplication relies on this when it subtracts the clock from the horizon.
    if (now < 0 || now >= header->Horizon)
        throw EKarvel("the checkpoint lies outside its run");
    saved.Figures = std::move(header->LoadedFigures);
    saved.Figures->Bind(Model.Figures, *saved.Values, header->Horizon);
    for (const LevelFigure& level : saved.Figures->Levels())
        if (level.Level.Last > now)
            throw EKarvel("the checkpoint's figures run ahead of its clock");
    // What the figures hold so far must be a record a run can reach.
    const RecordLayout layout(Model.Figures, MaxUnits(Model.Figures, {saved.Values.get()}));
    if (const std::string cause = RecordFault(
            Model, layout, layout.Take(*saved.Figures), *saved.Values,
            static_cast<double>(header->Horizon - header->WarmUp) / run.UnitsPerTime, false);
        !cause.empty())
        throw EKarvel("the checkpoint's figures break a rule: " + cause);
    // Table and rows must agree in both directions: a model with a table needs its rows, and rows
    // without a table are refused.
    if (Model.Table) {
        if (!header->LoadedRows)
            throw EKarvel("the checkpoint holds no rows of the " + Model.Table->What);
        saved.Rows = std::move(header->LoadedRows);
        saved.Rows->Bind(*Model.Table, *saved.Values, now);
    } else if (header->LoadedRows) {
        throw EKarvel("the checkpoint holds rows of a table the model does not have");
    }
    const ReplicationContext context{*saved.Values, *saved.Figures, header->Horizon,
                                     saved.Rows.get()};
    // The simulation is handed over last, after the checks that read its clock. The model refers
    // to the scenario, figures and rows in saved, which must therefore outlive it.
    saved.Model =
        Model.Resume(std::move(Loaded.Simulation), std::move(header->LoadedState), context);
    return saved;
}

} // namespace

// Reads the whole file into memory, up to CheckpointFileLimit. A failure to read is turned into
// EKarvel, so a caller handles it like a fault in the contents.
SavedReplication LoadReplication(const ModelDescription& Model, const ParameterList& Parameters,
                                 const std::string& Path)
{
    std::string bytes;
    try {
        bytes = ReadInputFile(Path, CheckpointFileLimit);
    } catch (const InputFileError& e) {
        throw EKarvel(std::string("cannot be opened: ") + e.what());
    }
    return LoadReplicationBytes(Model, Parameters, bytes);
}

SavedReplication LoadReplicationBytes(const ModelDescription& Model,
                                      const ParameterList& Parameters, std::string_view Bytes)
{
    // Kind and version are the same two that RunReplication gives to SaveCheckpoint, so a file is
    // matched against the model that is to continue it.
    return savedReplication(
        Model, Parameters,
        LoadCheckpointBytes(Bytes, Model.CheckpointKind, Model.CheckpointVersion));
}
