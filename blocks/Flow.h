#pragma once

#include "experiment/model/Figure.h"
#include "experiment/model/Parameter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A block model: a flow of entities through blocks (sources, queues, resources with their
// seize and release points, delays, servers, branches, assignments, sinks), each block with
// its settings, which are the model's scenario keys (BLOCK.SETTING), and its routes to the
// blocks after it.  A model file (blocks/ModelFile.h) or a few lines of C++ build one:
//
//   FlowModel model("M/M/3 queue", "minute");
//   model.Source("arrivals").Gap(Exponential(1 / 2.4)).To("desk");
//   model.Server("desk").Capacity(3).Duration(Exponential(1.0)).To("out");
//   model.Sink("out");
//   return FlowMain(model, argc, argv); // blocks/FlowTool.h: every option of the engine
//
// CheckFlowModel (blocks/Checks.h) refuses a model that cannot run as written;
// DescribeFlow (blocks/Description.h) turns it into the engine's description.

class tBlock;
class tBlockAgent;

enum class BlockKind : std::uint8_t {
    Source,   // creates entities: after gaps, or a fixed population at the start
    Queue,    // the waiting line before a seize or a server
    Resource, // units shared by its seize points
    Seize,    // takes units of a resource, or waits for them
    Release,  // gives back the units of a resource an entity holds
    Delay,    // holds each entity for a duration
    Server,   // a queue, a seize, a delay and a release of units of its own
    Branch,   // sends each entity on one of its routes: by probabilities or conditions
    Assign,   // sets attributes
    Sink,     // where entities leave
    Own,      // a kind of the model's own (OwnKind)
};

// The name a model file gives the kind ("source", ...), and back; false for none.
[[nodiscard]] std::string_view BlockKindName(BlockKind Kind) noexcept;
[[nodiscard]] bool BlockKindNamed(std::string_view Name, BlockKind& Kind) noexcept;

// One setting of a block: a parameter of the model, BLOCK.KEY.
struct BlockSetting {
    // Within the block: "capacity", "duration", "set.size", "duration.2".
    std::string Key;
    // Its key is BLOCK.KEY; its default is the model's value.
    Parameter Declared;
    // Where the model file gives it ("m.toml:4:12"), empty for none.
    std::string Place;
};

struct OwnContext;

// A figure a block of the model's own kind yields: BLOCK_NAME.
struct OwnFigure {
    std::string Name; // "sampled": the figure blocks_sampled
    FigureKind Kind = FigureKind::Count;
    std::string Caption;
    std::string Unit;
};

// A kind of block of the model's own, where the library has none.  Its block is a manager
// derived from tBlock (blocks/Blocks.h) that Make builds; its settings and figures are
// declared here once and become scenario keys and figures like those of every block.
struct OwnKind {
    std::string Name;       // the kind in a model file: kind = "NAME"
    std::size_t Routes = 1; // how many routes its blocks take
    // Whether its blocks hold entities for a while (Wait): a loop through one lets time pass.
    bool Waits = false;
    // Its settings, keys within the block ("every") with their types, defaults and ranges.
    std::vector<Parameter> Settings;
    std::vector<OwnFigure> Figures;
    // Builds the block's manager (its Id and agent in Context) from its settings.
    std::function<tBlock*(const OwnContext& Context)> Make;
    // Registers the classes of its block, for checkpoints (blocks' own: none needed).
    std::function<void()> RegisterClasses;
};

// One block of a model.
struct BlockSpec {
    std::string Name;
    BlockKind Kind = BlockKind::Sink;
    std::shared_ptr<const OwnKind> Own;
    // Where the model file gives the block and each of its keys ("m.toml:3:1"), for errors.
    std::string Place;
    std::map<std::string, std::string> Places;
    // The blocks after it, by name: one for most, one per case for a branch.
    std::vector<std::string> To;
    // A queue's or a server's route for entities that find it full; empty: they are lost.
    std::string LostTo;
    // A seize's or a release's resource.
    std::string Resource;
    // A source's type of entities (empty: its name).
    std::string Type;
    // The attribute a priority discipline orders by (the highest first), and the attribute
    // whose class chooses a delay's or server's duration (duration.CLASS).
    std::string Priority;
    std::string ClassBy;
    // A branch's conditions, in order (the last route takes the rest).
    std::vector<std::string> When;
    // An assign's attributes set by expressions of attributes.
    std::vector<std::pair<std::string, std::string>> Expressions;
    std::vector<BlockSetting> Settings;

    // The setting Key, or null.
    [[nodiscard]] const BlockSetting* Find(std::string_view Key) const noexcept;
    [[nodiscard]] BlockSetting* Find(std::string_view Key) noexcept;
    // Where the model file gives Key, else where it gives the block; empty for a block
    // built in C++.
    [[nodiscard]] const std::string& PlaceOf(std::string_view Key) const;
};

// A model refused as it stands: what() names the place (FILE:LINE:COLUMN of a model file,
// or the block) and the cause, on one line.
class FlowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FlowModel;

// The building of one block in C++: each call sets one setting's default or one part of
// its structure and returns the builder.  Valid while its model lives.
class BlockBuilder {
public:
    BlockBuilder(FlowModel& Model, std::size_t Index) noexcept : model(&Model), index(Index) {}

    // Routes: the block after it (one per case for a branch).
    BlockBuilder& To(std::string Block);
    BlockBuilder& To(std::vector<std::string> Blocks);
    BlockBuilder& To(std::initializer_list<std::string> Blocks)
    {
        return To(std::vector<std::string>(Blocks));
    }
    // A source: gaps between arrivals (a number is a fixed gap), or a fixed population
    // created at the start; the first arrival; at most Limit entities; its type of entities.
    BlockBuilder& Gap(double Fixed);
    BlockBuilder& Gap(const ::Distribution& Gaps);
    BlockBuilder& Population(std::int64_t Entities);
    BlockBuilder& First(double At);
    BlockBuilder& Limit(std::int64_t Entities);
    BlockBuilder& Type(std::string Name);
    // A source or an assign: sets an attribute to a value, a draw, or (an assign) an
    // expression of attributes.
    BlockBuilder& Set(const std::string& Attribute, double Value);
    BlockBuilder& Set(const std::string& Attribute, const ::Distribution& Draws);
    BlockBuilder& Set(const std::string& Attribute, std::string Expression);
    // A resource's or a server's units; a queue's places (0: no limit).
    BlockBuilder& Capacity(std::int64_t Units);
    // A server's queue: its places, its order ("fifo", "lifo", "priority" by an
    // attribute) and where entities that find it full go.
    BlockBuilder& QueueCapacity(std::int64_t Places);
    BlockBuilder& Discipline(std::string Order);
    BlockBuilder& Priority(std::string Attribute);
    BlockBuilder& LostTo(std::string Block);
    // A delay's or a server's duration, fixed or drawn; by class of an attribute.
    BlockBuilder& Duration(double Fixed);
    BlockBuilder& Duration(const ::Distribution& Durations);
    BlockBuilder& ClassBy(std::string Attribute);
    BlockBuilder& Duration(std::int64_t Class, double Fixed);
    BlockBuilder& Duration(std::int64_t Class, const ::Distribution& Durations);
    // A seize's or a release's resource; the units a seize takes.
    BlockBuilder& Resource(std::string Name);
    BlockBuilder& Units(std::int64_t Count);
    // A branch: the chance of each route, or the condition of each route but the last.
    BlockBuilder& Probabilities(std::vector<double> Chances);
    BlockBuilder& When(std::vector<std::string> Conditions);
    // A block of the model's own kind: the default of one of its settings.
    BlockBuilder& Setting(const std::string& Key, ScenarioValue Value);
    BlockBuilder& Setting(const std::string& Key, const ::Distribution& Value);

private:
    BlockSpec& spec() const;
    BlockBuilder& set(const std::string& Key, const ParameterValue& Value);

    FlowModel* model;
    std::size_t index;
};

// A whole block model.
class FlowModel {
public:
    // Title: what the summary calls it; TimeUnit: its unit of time, singular ("minute").
    explicit FlowModel(std::string Title = "Block model", std::string TimeUnit = "time unit");

    // Adds a block of a kind; its name must be new.  Raises FlowError otherwise.
    BlockBuilder Source(std::string Name) { return add(std::move(Name), BlockKind::Source); }
    BlockBuilder Queue(std::string Name) { return add(std::move(Name), BlockKind::Queue); }
    BlockBuilder Resource(std::string Name) { return add(std::move(Name), BlockKind::Resource); }
    BlockBuilder Seize(std::string Name) { return add(std::move(Name), BlockKind::Seize); }
    BlockBuilder Release(std::string Name) { return add(std::move(Name), BlockKind::Release); }
    BlockBuilder Delay(std::string Name) { return add(std::move(Name), BlockKind::Delay); }
    BlockBuilder Server(std::string Name) { return add(std::move(Name), BlockKind::Server); }
    BlockBuilder Branch(std::string Name) { return add(std::move(Name), BlockKind::Branch); }
    BlockBuilder Assign(std::string Name) { return add(std::move(Name), BlockKind::Assign); }
    BlockBuilder Sink(std::string Name) { return add(std::move(Name), BlockKind::Sink); }
    // A block of the model's own kind.
    BlockBuilder Add(std::string Name, std::shared_ptr<const OwnKind> Kind);
    // The builder of an existing block; raises FlowError when there is none.
    BlockBuilder Block(std::string_view Name);

    // The block called Name, or null.
    [[nodiscard]] const BlockSpec* Find(std::string_view Name) const noexcept;
    [[nodiscard]] std::size_t IndexOf(std::string_view Name) const noexcept;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::string Title;
    std::string TimeUnit;
    std::string TimeUnits; // the plural, "minutes"
    // The program's name in messages and where the model came from ("m.toml").
    std::string Program = "rendova-flow";
    std::string File;
    // The run's length and warm-up, in the model's unit of time.
    double Length = 1000.0;
    double WarmUp = 0.0;
    // Whether the per-entity table (--csv) is kept.
    bool Table = false;
    std::vector<BlockSpec> Blocks;

private:
    friend class BlockBuilder;
    BlockBuilder add(std::string Name, BlockKind Kind);
};

// Kernel time units in one unit of a block model's time.
inline constexpr double FlowUnitsPerTime = 1'000'000.0;
// The longest time a setting of a model may name, in its unit.
inline constexpr double FlowMaxTime = 1e9;

// The parameter of a block's setting Key ("capacity", "set.size", "duration.2") holding
// Value, with its type, range and help; for a block of Kind (Own for its own kind's).
// Raises FlowError when the kind has no such setting or Value is of the wrong type, naming
// the block and its settings.
[[nodiscard]] Parameter BlockParameter(const BlockSpec& Block, std::string_view Key,
                                       const ParameterValue& Value);
// A value of the type the block's setting Key holds, to declare it with before its value
// is read: a distribution (not of the family Family, so that its every parameter must be
// given) when Table is set and the setting takes one, else a number, an integer, a text or
// numbers, as the setting takes them.  Raises FlowError as BlockParameter does.
[[nodiscard]] ParameterValue BlockPlaceholder(const BlockSpec& Block, std::string_view Key,
                                              bool Table, std::string_view Family);
// The keys a block of Kind takes (with "set.ATTRIBUTE" and "duration.CLASS" as such), for
// messages.
[[nodiscard]] std::string BlockKeysText(const BlockSpec& Block);
