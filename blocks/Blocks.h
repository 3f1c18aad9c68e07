#pragma once

#include "blocks/Entity.h"
#include "blocks/Expression.h"
#include "blocks/Flow.h"
#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "random/Distributions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The blocks of a block model as they run: each block an agent (tBlockAgent) under the
// model's boss agent, with its manager (a tBlock) and a timer assistant that holds an entity
// for a while.  An entity reaches a block as a message with code FlowCodeEntity, sent by the
// block before it; the block's manager handles it in Enter and sends it on with Leave, keeps
// it in a waiting line, or destroys it.  Everything runs on the one kernel.

class tFlowSimulation;
class tBlock;
struct TallyFigure;
struct LevelFigure;

// Message codes of a block model.
inline constexpr std::int32_t FlowCodeEntity = 1;   // an entity reaches a block
inline constexpr std::int32_t FlowCodeStart = 2;    // a block starts (a source's first message)
inline constexpr std::int32_t FlowCodeWaitOver = 3; // a timer's wait
inline constexpr std::int32_t FlowCodeGap = 4;      // a source's wait for its next arrival
inline constexpr std::int32_t FlowCodeArrival = 5;  // a source's new entity, to its manager
inline constexpr std::int32_t FlowCodeEnd = 6;      // the end of the run, held by the boss

// A block: its name, and its place in the model.  Its manager is the block's tBlock.
class tBlockAgent : public tAgent {
public:
    tBlockAgent(std::int32_t Id, tAgent* Parent, tSimulation* Simulation, std::string Name);
    explicit tBlockAgent(tKVLStream& Stream);
    // The agent's fields, then Name.
    void Store(tKVLStream& Stream) const override;

    [[nodiscard]] tBlock& Block() const;

    std::string Name;
};

// Holds an entity for its Due, then finishes it back to its block.
class tBlockTimer final : public tContinualAssistant {
public:
    tBlockTimer(std::int32_t Id, tAgent* Agent) : tContinualAssistant(Id, "", Agent) {}
    explicit tBlockTimer(tKVLStream& Stream) : tContinualAssistant(Stream) {}
    void ProcessMessage(tMessageForm*& Msg) override;
};

// What a picture of a block model shows of one block, read from its state (blocks never
// change for it): entities waiting in its line, units busy of its capacity, entities inside
// it (delays and servers), the entities a source created and a sink saw leave as their
// figures count them (0 outside an experiment), and its routes by block index.
struct BlockState {
    std::string Name;
    BlockKind Kind = BlockKind::Sink;
    std::int64_t Waiting = 0;
    std::int64_t Busy = 0;
    std::int64_t Capacity = 0;
    std::int64_t Inside = 0;
    std::int64_t Count = 0;
    std::vector<std::size_t> Routes;
};

// What a block is built from: its model, its place in it, and the model's settings.
struct BlockPlace {
    const FlowModel& Model;
    std::size_t Index;
    // Every setting of the model by parameter, the block's from First on, in its order.
    const std::vector<ParameterValue>& Values;
    std::size_t First;
    tFlowSimulation& Simulation;

    [[nodiscard]] const BlockSpec& Spec() const { return Model.Blocks[Index]; }
    // The value of the block's setting Key; raises EKarvel for a key it does not have.
    [[nodiscard]] const ParameterValue& Value(std::string_view Key) const;
    [[nodiscard]] std::int64_t Integer(std::string_view Key) const;
    [[nodiscard]] double Number(std::string_view Key) const;
    [[nodiscard]] const std::string& Text(std::string_view Key) const;
};

// The context an own kind's Make gets: the block's manager Id and agent, and its place.
struct OwnContext {
    std::int32_t Id;
    tBlockAgent* Agent;
    const BlockPlace& Place;
};

// The manager of a block.  A block of the model's own kind derives from it (OwnKind in
// blocks/Flow.h) and overrides Enter, and Waited when it waits; it sends entities on with
// Leave and lets them wait with Wait.  Its figures are those its kind declares (Figure); a
// saved block keeps its own state in Store and its stream constructor, with its class
// registered (OwnKind::RegisterClasses).
class tBlock : public tManager {
public:
    tBlock(std::int32_t Id, tBlockAgent* Agent);
    explicit tBlock(tKVLStream& Stream) : tManager(Stream), Loaded(true) {}

    // Dispatches: an entity reaching the block to Enter, a timer's end to Waited, the
    // start to Started.  Other codes are ignored.
    void ProcessMessage(tMessageForm*& Msg) final;

    // Entity reached the block and belongs to it: it sends it on (Leave), keeps it in a
    // kernel list, or deletes it.
    virtual void Enter(tFlowEntity& Entity) = 0;
    // A Wait of Entity ended; by default it leaves by the first route.
    virtual void Waited(tFlowEntity& Entity) { Leave(Entity); }
    // The first run starts (only blocks that ask for it with Start).
    virtual void Started() {}
    // After building or loading: takes the model's structure and settings.  Raises
    // EKarvel when a loaded block does not fit them.
    virtual void Link(const BlockPlace& Place);
    // Its state for a picture.
    [[nodiscard]] virtual BlockState State() const;

    // Sends Entity to the block of its route Route (from 0).
    void Leave(tFlowEntity& Entity, std::size_t Route = 0);
    // Holds Entity in the block's timer for Duration, then hands it to Waited.
    void Wait(tFlowEntity& Entity, tSimTime Duration);
    // Asks for Started at the first run.
    void Start();

    [[nodiscard]] tSimTime Now() const noexcept;
    [[nodiscard]] tFlowSimulation& Flow() const noexcept;
    [[nodiscard]] tBlockAgent& BlockAgent() const noexcept;
    // Whether a figure recorded now still counts (the clock within the run).
    [[nodiscard]] bool Counting() const noexcept;
    // The collectors of the figure Name its own kind declared (null outside an experiment):
    // a Count's counter, a Tally, a Level or Busy share.
    [[nodiscard]] std::int64_t* Count(std::string_view Name) const;
    [[nodiscard]] TallyFigure* Tally(std::string_view Name) const;
    [[nodiscard]] LevelFigure* Level(std::string_view Name) const;

    // The blocks after it (not stored: linked from the model).
    std::vector<tBlockAgent*> Routes;
    tBlockTimer* Timer = nullptr;
    std::size_t Index = 0;
    // Loaded from a checkpoint: its generators are the loaded ones, not built anew.
    bool Loaded = false;
};

// Durations (or values) drawn for entities: fixed, or from a generator, one per class of
// an attribute when the block has ClassBy.
class tDraws {
public:
    // From the block's settings Key ("duration", "gap") and Key.CLASS; generators come from
    // Generators, in order, built when Build is set.
    void Link(const BlockPlace& Place, std::string_view Key, bool Build,
              std::vector<std::unique_ptr<tRndm>>& Generators, std::size_t& Next);
    // A duration for Entity in time units; a negative draw counts as 0 (and in Cut).
    [[nodiscard]] tSimTime Duration(const tFlowEntity& Entity, const tBlock& Block);

    std::int64_t* Cut = nullptr;

private:
    struct Way {
        std::int64_t Class = 0;
        tSimTime Fixed = 0;
        tRndm* Generator = nullptr;
    };
    std::vector<Way> ways;
    std::size_t classAt = 0;
    bool byClass = false;
};

// Generators of a block in an object stream: their count (4), then each (object).
void StoreGenerators(tKVLStream& Stream, const std::vector<std::unique_ptr<tRndm>>& Generators);
void LoadGenerators(tKVLStream& Stream, std::vector<std::unique_ptr<tRndm>>& Generators);

// Entities waiting, in the order they go: first in first out, last in first out, or by an
// attribute (the highest first, equal ones first in first out; a value that is not a number
// as the lowest).  The line of a queue block, or of a seize or a server without one.  Its
// figures: the wait of each entity that leaves it, its length, and the entities lost because
// it was full.  An entity joins and leaves in constant time, or by priority in time
// logarithmic in the priorities waiting.
class tWaitingLine {
public:
    tWaitingLine() = default;
    tWaitingLine(const tWaitingLine&) = delete;
    tWaitingLine& operator=(const tWaitingLine&) = delete;

    enum class Order : std::uint8_t { Fifo, Lifo, Priority };

    [[nodiscard]] bool Full() const noexcept { return Capacity > 0 && Length >= Capacity; }
    [[nodiscard]] tFlowEntity* Head() const noexcept
    {
        return static_cast<tFlowEntity*>(Entities.First());
    }
    // Entity joins the line at Now (its Entered).
    void Add(tFlowEntity& Entity, tSimTime Now);
    // The head leaves the line at Now; its wait counts when Counted.
    [[nodiscard]] tFlowEntity& Take(tSimTime Now, bool Counted);
    // An entity leaves without waiting; its wait of 0 counts when Counted.
    void Passed(bool Counted);
    // Counts Length, and finds the last entity of each priority, after a load.
    void Recount();

    Order Discipline = Order::Fifo;
    std::size_t PriorityAt = 0;
    std::int64_t Capacity = 0;
    tKVLList Entities;
    std::int64_t Length = 0;
    TallyFigure* Wait = nullptr;
    LevelFigure* LengthFigure = nullptr;
    std::int64_t* Lost = nullptr;
    // The block whose settings it has, and whether it sends lost entities by its second
    // route (else it destroys them).
    tBlock* Owner = nullptr;
    bool LostRoute = false;

private:
    [[nodiscard]] double priorityOf(const tFlowEntity& Entity) const;

    // By priority: the last entity of each priority waiting, the highest first.
    std::map<double, tFlowEntity*, std::greater<>> lastOf;
};

// A block where entities wait for units: a seize or a server.  Its line is its own, or that
// of the queue block before it.
class tSeizePoint : public tBlock {
public:
    using tBlock::tBlock;
    explicit tSeizePoint(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // Entity comes to the point (at its queue block, or at the point itself): it is granted
    // its units at once when none waits before it and enough are free, is lost when the
    // line is full (and goes by the line's lost route, if any), or waits.
    void Arrive(tFlowEntity& Entity);
    // Grants the head of the line its units if enough are free; false when it cannot.
    bool TakeNext();

    [[nodiscard]] virtual std::int64_t Free() const noexcept = 0;
    [[nodiscard]] virtual std::int64_t Need() const noexcept = 0;
    // Entity has its units: it goes on.
    virtual void Granted(tFlowEntity& Entity) = 0;

    tWaitingLine OwnLine;
    tWaitingLine* Line = &OwnLine;
    // The queue block before it (null for none).
    tBlock* QueueBlock = nullptr;
};

// The units of a resource or a server, with their figures: units busy and their share.
struct tUnits {
    void Change(std::int64_t By, tSimTime Now) noexcept;

    std::int64_t Capacity = 1;
    std::int64_t Busy = 0;
    LevelFigure* BusyFigure = nullptr;
    LevelFigure* Share = nullptr;
};

class tSourceBlock;

// A source's arrivals: holds its pattern until the first arrival, then for each gap; makes
// a new entity (a clone) each time, or the whole population once, and sends it to the
// block after its source.
class tArrivals final : public tContinualAssistant {
public:
    tArrivals(std::int32_t Id, tAgent* Agent) : tContinualAssistant(Id, "", Agent) {}
    explicit tArrivals(tKVLStream& Stream) : tContinualAssistant(Stream) {}
    void ProcessMessage(tMessageForm*& Msg) override;

    tSourceBlock* Source = nullptr;
};

// Sets attributes of entities: values, draws, or expressions of attributes (assign).
class tSetter {
public:
    void Link(const BlockPlace& Place, bool Build, std::vector<std::unique_ptr<tRndm>>& Generators,
              std::size_t& Next);
    void Apply(tFlowEntity& Entity);

private:
    struct Value {
        std::size_t At = 0;
        double Fixed = 0.0;
        tRndm* Generator = nullptr;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::size_t, std::unique_ptr<tExpression>>> expressions;
};

class tSourceBlock final : public tBlock {
public:
    tSourceBlock(std::int32_t Id, tBlockAgent* Agent) : tBlock(Id, Agent) {}
    explicit tSourceBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Started() override;
    void Link(const BlockPlace& Place) override;

    [[nodiscard]] BlockState State() const override;

    // A new entity from the arrivals: numbered, typed, its attributes set, counted.
    void Created(tFlowEntity& Entity);

    tArrivals* Arrivals = nullptr;
    std::vector<std::unique_ptr<tRndm>> Generators;
    // From the settings.
    tDraws Gaps;
    std::int64_t Population = 0;
    std::int64_t Limit = 0;
    tSimTime First = 0;
    std::int32_t Type = 0;
    tSetter Setter;
    std::int64_t* CreatedFigure = nullptr;
};

class tQueueBlock final : public tBlock {
public:
    using tBlock::tBlock;
    explicit tQueueBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;

    tWaitingLine Line;
    tSeizePoint* Point = nullptr;
};

class tSeizeBlock;

class tResourceBlock final : public tBlock {
public:
    using tBlock::tBlock;
    explicit tResourceBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;

    // Gives free units to the seize points, the one whose first entity has waited longest
    // first, as long as one's first entity fits.
    void Grant();

    tUnits Units;
    std::vector<tSeizeBlock*> Points;
    // The index of its units among an entity's values.
    std::size_t HoldAt = 0;
};

class tSeizeBlock final : public tSeizePoint {
public:
    using tSeizePoint::tSeizePoint;
    explicit tSeizeBlock(tKVLStream& Stream) : tSeizePoint(Stream) {}
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;
    [[nodiscard]] std::int64_t Free() const noexcept override;
    [[nodiscard]] std::int64_t Need() const noexcept override { return UnitsEach; }
    void Granted(tFlowEntity& Entity) override;

    tResourceBlock* Resource = nullptr;
    std::int64_t UnitsEach = 1;
};

class tReleaseBlock final : public tBlock {
public:
    using tBlock::tBlock;
    explicit tReleaseBlock(tKVLStream& Stream) : tBlock(Stream) {}
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;

    tResourceBlock* Resource = nullptr;
};

class tDelayBlock final : public tBlock {
public:
    tDelayBlock(std::int32_t Id, tBlockAgent* Agent) : tBlock(Id, Agent) {}
    explicit tDelayBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Waited(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;

    std::vector<std::unique_ptr<tRndm>> Generators;
    std::int64_t Inside = 0;
    tDraws Durations;
    LevelFigure* InsideFigure = nullptr;
};

class tServerBlock final : public tSeizePoint {
public:
    tServerBlock(std::int32_t Id, tBlockAgent* Agent) : tSeizePoint(Id, Agent) {}
    explicit tServerBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Waited(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;
    [[nodiscard]] std::int64_t Free() const noexcept override
    {
        return Units.Capacity - Units.Busy;
    }
    [[nodiscard]] std::int64_t Need() const noexcept override { return 1; }
    void Granted(tFlowEntity& Entity) override;

    std::vector<std::unique_ptr<tRndm>> Generators;
    tUnits Units;
    tDraws Durations;
};

class tBranchBlock final : public tBlock {
public:
    tBranchBlock(std::int32_t Id, tBlockAgent* Agent) : tBlock(Id, Agent) {}
    explicit tBranchBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;

    std::vector<std::unique_ptr<tRndm>> Generators;
    std::vector<double> Cumulative;
    std::vector<std::unique_ptr<tExpression>> When;
};

class tAssignBlock final : public tBlock {
public:
    tAssignBlock(std::int32_t Id, tBlockAgent* Agent) : tBlock(Id, Agent) {}
    explicit tAssignBlock(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;

    std::vector<std::unique_ptr<tRndm>> Generators;
    tSetter Setter;
};

class tSinkBlock final : public tBlock {
public:
    using tBlock::tBlock;
    explicit tSinkBlock(tKVLStream& Stream) : tBlock(Stream) {}
    void Enter(tFlowEntity& Entity) override;
    void Link(const BlockPlace& Place) override;
    [[nodiscard]] BlockState State() const override;

    std::int64_t* CountFigure = nullptr;
    TallyFigure* TimeFigure = nullptr;
};

// Registers every class of a block model for checkpoints, after the framework's: the
// simulation, the blocks, their assistants and the entity.  A second call changes nothing.
void RegisterBlockClasses();
