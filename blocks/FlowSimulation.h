#pragma once

#include "blocks/Blocks.h"
#include "experiment/model/Figure.h"
#include "experiment/model/Table.h"
#include "kernel/Simulation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A block model's simulation: the boss agent, which keeps the run going to its end, and
// under it an agent per block in the model's order (block k has the agent Id 100 k, its
// manager 100 k + 1, its timer 100 k + 2 and its other assistant 100 k + 3).

class FigureSet;
class EntityRows;

// What a model's blocks share, laid out from the model: the attributes and the entities'
// types by index, where each block's settings start among the model's parameters, and
// where each resource's units lie among an entity's values.
struct FlowLayout {
    std::vector<std::string> Attributes;
    std::vector<std::string> Types;
    std::vector<std::size_t> FirstSetting;
    std::vector<std::size_t> HoldAt;
    // Attributes, then one per resource.
    std::size_t Values = 0;

    // The index of the attribute Name; npos for none.
    [[nodiscard]] std::size_t AttributeAt(std::string_view Name) const noexcept;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// Lays the model out: attributes in the order the model names them first, types in the
// order of their sources, settings block by block in their order.
[[nodiscard]] FlowLayout LayOutFlow(const FlowModel& Model);

// The handles of the figures every block yields (those its kind has), of each type of
// entity (when the model has more than one), and of the table's columns.
struct BlockHandles {
    CountHandle Created, Lost, Count;
    TallyHandle Wait, Time;
    LevelHandle Queue, Busy;
    BusyHandle Share;
    // Per duration setting ("duration", "duration.2"), its negative draws taken as 0.
    std::vector<std::pair<std::string, CountHandle>> Cuts;
    // A block of an own kind: its figures by name.
    std::vector<std::pair<std::string, std::size_t>> Own;
};
struct FlowHandles {
    std::vector<BlockHandles> Blocks;
    std::vector<CountHandle> TypeCount;
    std::vector<TallyHandle> TypeTime;
    ColumnHandle Entity, Created, Left;
};

// The collectors a simulation records into, from a replication's FigureSet.
struct FlowCollectors {
    FigureSet* Figures = nullptr;
    const FlowHandles* Handles = nullptr;
    EntityRows* Rows = nullptr;
};

// Starts the blocks that asked for it and keeps the run going to its end: its keeper holds
// one message until the horizon and then again and again, so that a model whose entities
// are all gone still runs on to its end.
class tFlowBoss final : public tManager {
public:
    tFlowBoss(std::int32_t Id, tAgent* Agent) : tManager(Id, "", Agent) {}
    explicit tFlowBoss(tKVLStream& Stream) : tManager(Stream) {}
    void ProcessMessage(tMessageForm*& Msg) override;
};

class tFlowKeeper final : public tContinualAssistant {
public:
    tFlowKeeper(std::int32_t Id, tAgent* Agent) : tContinualAssistant(Id, "", Agent) {}
    explicit tFlowKeeper(tKVLStream& Stream) : tContinualAssistant(Stream) {}
    void ProcessMessage(tMessageForm*& Msg) override;
};

class tFlowSimulation final : public tSimulation {
public:
    // The model with Values, its settings by parameter (the layout's order), run up to
    // Horizon (0: with no end kept); Collectors, when set, are what it records into.
    tFlowSimulation(std::shared_ptr<const FlowModel> Model,
                    const std::vector<ParameterValue>& Values, tSimTime Horizon,
                    const FlowCollectors& Collectors = {});
    explicit tFlowSimulation(tKVLStream& Stream);
    // The simulation's fields, then Fingerprint, Horizon, Entities (8 each).
    void Store(tKVLStream& Stream) const override;
    // Checks that the loaded tree is a block model's: a boss with its manager and keeper,
    // then block agents, each with a manager and a timer.
    void AfterLoad() override;

    // After a load: takes the model back (its structure must be the one saved: the same
    // fingerprint and blocks of the same kinds and names, entities with the model's number
    // of values) with Values and Collectors.  Raises EKarvel otherwise.
    void Relink(std::shared_ptr<const FlowModel> Model, const std::vector<ParameterValue>& Values,
                const FlowCollectors& Collectors);

    // Raises EKarvel unless a loaded Entity (waiting in the line of block At, or elsewhere
    // when At is empty) has as many values as the model's entities.
    void CheckLoaded(const tFlowEntity& Entity, std::string_view At) const;

    // Each block's state, for a picture.
    [[nodiscard]] std::vector<BlockState> States() const;

    // The collectors of block Index's figures.
    struct BlockFigures {
        std::int64_t* Created = nullptr;
        std::int64_t* Lost = nullptr;
        std::int64_t* Count = nullptr;
        TallyFigure* Wait = nullptr;
        TallyFigure* Time = nullptr;
        LevelFigure* Queue = nullptr;
        LevelFigure* Busy = nullptr;
        LevelFigure* Share = nullptr;
        std::vector<std::pair<std::string, std::int64_t*>> Cuts;
        std::vector<std::pair<std::string, void*>> Own;
        [[nodiscard]] std::int64_t* Cut(std::string_view Key) const noexcept;
    };
    [[nodiscard]] const BlockFigures& FiguresOf(std::size_t Index) const
    {
        return figures.at(Index);
    }

    // A new entity leaves its source: numbered, its row opened.
    void Created(tFlowEntity& Entity);
    // An entity leaves the model at a sink.
    void Left(const tFlowEntity& Entity);

    std::shared_ptr<const FlowModel> Model;
    FlowLayout Layout;
    std::vector<tBlockAgent*> Blocks;
    // The model's structure, as its fingerprint (FlowFingerprint).
    std::uint64_t Fingerprint = 0;
    tSimTime Horizon = 0;
    std::int64_t Entities = 0;
    EntityRows* Rows = nullptr;
    const FlowHandles* Handles = nullptr;
    std::vector<TallyFigure*> TypeTimes;
    std::vector<std::int64_t*> TypeCounts;

private:
    void link(const std::vector<ParameterValue>& Values, const FlowCollectors& Collectors);

    std::vector<BlockFigures> figures;
};

// A number that changes with anything of the model's structure (blocks, kinds, routes,
// resources, attributes, conditions), not with its settings' values.
[[nodiscard]] std::uint64_t FlowFingerprint(const FlowModel& Model);

// Each block's state in a running or loaded simulation, for a picture: what
// tFlowSimulation::States gives.
[[nodiscard]] std::vector<BlockState> FlowStates(const tSimulation& Simulation);
