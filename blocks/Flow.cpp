#include "blocks/Flow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::array<std::pair<BlockKind, std::string_view>, 10> kindNames{{
    {BlockKind::Source, "source"},
    {BlockKind::Queue, "queue"},
    {BlockKind::Resource, "resource"},
    {BlockKind::Seize, "seize"},
    {BlockKind::Release, "release"},
    {BlockKind::Delay, "delay"},
    {BlockKind::Server, "server"},
    {BlockKind::Branch, "branch"},
    {BlockKind::Assign, "assign"},
    {BlockKind::Sink, "sink"},
}};

// What a setting holds.
enum class Holds : std::uint8_t {
    Count,    // an integer within Range
    Time,     // a number of the model's time, within Range
    Duration, // a time: a fixed number, or a distribution of times
    Value,    // an attribute's value: a number, or a distribution of values
    Order,    // a queue's discipline
    Chances,  // probabilities, one per route
};

struct KindSetting {
    std::string_view Key; // "set" and "duration" also stand for "set.X" and "duration.C"
    Holds What;
    Bounds Range;
    std::string_view Help;
};

constexpr Bounds counts{0.0, false, 1e12};
constexpr Bounds units{1.0, false, 1e6};
constexpr Bounds places{0.0, false, 1e9};
constexpr Bounds times{0.0, false, FlowMaxTime};
constexpr Bounds chances{0.0, false, 1.0};

const std::vector<KindSetting>& settingsOf(BlockKind Kind)
{
    static const std::vector<KindSetting> source{
        {"gap", Holds::Duration, times, "time between arrivals"},
        {"population", Holds::Count, units, "entities created at the start, which cycle for ever"},
        {"first", Holds::Time, times, "time of the first arrival"},
        {"limit", Holds::Count, counts, "the most entities it creates (0: no limit)"},
        {"set", Holds::Value, {}, "an attribute of each new entity"},
    };
    static const std::vector<KindSetting> queue{
        {"capacity", Holds::Count, places, "places in the queue (0: no limit)"},
        {"discipline", Holds::Order, {}, "which entity goes first"},
    };
    static const std::vector<KindSetting> resource{
        {"capacity", Holds::Count, units, "units of the resource"},
    };
    static const std::vector<KindSetting> seize{
        {"units", Holds::Count, units, "units each entity takes"},
    };
    static const std::vector<KindSetting> delay{
        {"duration", Holds::Duration, times, "how long each entity stays"},
    };
    static const std::vector<KindSetting> server{
        {"capacity", Holds::Count, units, "entities served at once"},
        {"duration", Holds::Duration, times, "service time"},
        {"queue_capacity", Holds::Count, places, "places in its queue (0: no limit)"},
        {"discipline", Holds::Order, {}, "which entity in its queue goes first"},
    };
    static const std::vector<KindSetting> branch{
        {"probabilities", Holds::Chances, chances, "the chance of each route"},
    };
    static const std::vector<KindSetting> assign{
        {"set", Holds::Value, {}, "an attribute it sets"},
    };
    static const std::vector<KindSetting> none;
    switch (Kind) {
    case BlockKind::Source:
        return source;
    case BlockKind::Queue:
        return queue;
    case BlockKind::Resource:
        return resource;
    case BlockKind::Seize:
        return seize;
    case BlockKind::Delay:
        return delay;
    case BlockKind::Server:
        return server;
    case BlockKind::Branch:
        return branch;
    case BlockKind::Assign:
        return assign;
    default:
        return none;
    }
}

// The setting of Kind that Key is: "set.size" is "set", "duration.2" is "duration".
const KindSetting* kindSetting(BlockKind Kind, std::string_view Key)
{
    const std::string_view head = Key.substr(0, Key.find('.'));
    for (const KindSetting& s : settingsOf(Kind)) {
        if (s.Key == Key && s.Key != "set")
            return &s;
        if (head != Key && s.Key == head && (head == "set" || head == "duration"))
            return &s;
    }
    return nullptr;
}

[[noreturn]] void refuse(const BlockSpec& Block, const std::string& Cause,
                         std::string_view Key = {})
{
    const std::string& place = Block.PlaceOf(Key);
    throw FlowError(place.empty() ? Cause : place + ": " + Cause);
}

std::string described(const BlockSpec& Block)
{
    return "block '" + Block.Name + "' (a " +
           (Block.Own ? Block.Own->Name : std::string(BlockKindName(Block.Kind))) + ")";
}

} // namespace

std::string_view BlockKindName(BlockKind Kind) noexcept
{
    for (const auto& [kind, name] : kindNames)
        if (kind == Kind)
            return name;
    return "own";
}

bool BlockKindNamed(std::string_view Name, BlockKind& Kind) noexcept
{
    for (const auto& [kind, name] : kindNames)
        if (name == Name) {
            Kind = kind;
            return true;
        }
    return false;
}

const BlockSetting* BlockSpec::Find(std::string_view Key) const noexcept
{
    for (const BlockSetting& s : Settings)
        if (s.Key == Key)
            return &s;
    return nullptr;
}

BlockSetting* BlockSpec::Find(std::string_view Key) noexcept
{
    return const_cast<BlockSetting*>(std::as_const(*this).Find(Key));
}

const std::string& BlockSpec::PlaceOf(std::string_view Key) const
{
    if (const auto it = Places.find(std::string(Key)); it != Places.end())
        return it->second;
    if (const BlockSetting* s = Find(Key); s && !s->Place.empty())
        return s->Place;
    return Place;
}

std::string BlockKeysText(const BlockSpec& Block)
{
    std::string text;
    auto add = [&](std::string_view Key) { text += (text.empty() ? "" : ", ") + std::string(Key); };
    if (Block.Own) {
        for (const Parameter& p : Block.Own->Settings)
            add(p.Key);
        return text.empty() ? "none" : text;
    }
    for (const KindSetting& s : settingsOf(Block.Kind))
        add(s.Key == "set" ? "set.ATTRIBUTE" : s.Key);
    if (Block.Kind == BlockKind::Delay || Block.Kind == BlockKind::Server)
        add("duration.CLASS");
    return text.empty() ? "none" : text;
}

ParameterValue BlockPlaceholder(const BlockSpec& Block, std::string_view Key, bool Table,
                                std::string_view Family)
{
    auto distribution = [&] {
        Distribution d = Exponential(1.0);
        if (Family == "exponential") {
            d = Distribution{};
            d.Kind = DistributionKind::Uniform;
            d.High = 1.0;
        }
        return ParameterValue(d);
    };
    if (Block.Own) {
        for (const Parameter& p : Block.Own->Settings)
            if (p.Key == Key)
                return p.Type == ParameterType::Distribution ? distribution()
                                                             : ParameterValue(p.Default);
        return ParameterValue(ScenarioValue(0.0));
    }
    const KindSetting* s = kindSetting(Block.Kind, Key);
    if (!s)
        return ParameterValue(ScenarioValue(0.0)); // BlockParameter refuses it
    switch (s->What) {
    case Holds::Count:
        return ScenarioValue(std::int64_t{0});
    case Holds::Time:
        return ScenarioValue(0.0);
    case Holds::Duration:
    case Holds::Value:
        return Table ? distribution() : ParameterValue(ScenarioValue(0.0));
    case Holds::Order:
        return ScenarioValue(std::string("fifo"));
    case Holds::Chances:
        return ScenarioValue(std::vector<double>{});
    }
    return ScenarioValue(0.0);
}

Parameter BlockParameter(const BlockSpec& Block, std::string_view Key, const ParameterValue& Value)
{
    const std::string key = Block.Name + "." + std::string(Key);
    const auto* distribution = std::get_if<Distribution>(&Value);
    const auto* scalar = std::get_if<ScenarioValue>(&Value);
    if (Block.Own) {
        for (const Parameter& own : Block.Own->Settings)
            if (own.Key == Key) {
                Parameter p = own;
                p.Key = key;
                const bool isDistribution = p.Type == ParameterType::Distribution;
                if (isDistribution != (distribution != nullptr))
                    refuse(Block, described(Block) + ": " + std::string(Key) + " takes " +
                                      (isDistribution ? "a distribution" : "a value"));
                if (distribution)
                    p.DefaultDistribution = *distribution;
                else
                    p.Default = *scalar;
                return p;
            }
        refuse(Block, described(Block) + " has no setting '" + std::string(Key) +
                          "' (its settings: " + BlockKeysText(Block) + ")");
    }
    const KindSetting* s = kindSetting(Block.Kind, Key);
    if (!s)
        refuse(Block,
               described(Block) + " has no setting '" + std::string(Key) +
                   "' (its settings: " + BlockKeysText(Block) + ")",
               Key);
    const std::string help(s->Help);
    auto number = [&]() -> double {
        if (scalar)
            if (const auto* d = std::get_if<double>(scalar))
                return *d;
        if (scalar)
            if (const auto* i = std::get_if<std::int64_t>(scalar))
                return static_cast<double>(*i);
        refuse(Block, described(Block) + ": " + std::string(Key) + " takes a number");
    };
    switch (s->What) {
    case Holds::Count: {
        const auto* i = scalar ? std::get_if<std::int64_t>(scalar) : nullptr;
        if (!i)
            refuse(Block, described(Block) + ": " + std::string(Key) + " takes an integer");
        return IntegerParameter(key, *i, s->Range, help);
    }
    case Holds::Time:
        return NumberParameter(key, number(), s->Range, "", help);
    case Holds::Duration:
    case Holds::Value: {
        const bool time = s->What == Holds::Duration;
        // Gaps must move the clock: a draw in a hundred must reach half a time unit, and a
        // fixed gap one time unit.
        const bool gap = Key == "gap";
        if (distribution) {
            Parameter p = DistributionParameter(key, *distribution, "", help);
            p.MaxTime = FlowMaxTime;
            p.MustAdvance = gap;
            p.UnitsPerTime = FlowUnitsPerTime;
            return p;
        }
        Bounds range = time ? s->Range : Bounds{-FlowMaxTime, false, FlowMaxTime};
        if (gap)
            range.Low = 1.0 / FlowUnitsPerTime;
        return NumberParameter(key, number(), range, "", help);
    }
    case Holds::Order: {
        const auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
        if (!text)
            refuse(Block, described(Block) + ": " + std::string(Key) + " takes a text");
        std::vector<std::string> choices{"fifo", "lifo"};
        if (!Block.Priority.empty())
            choices.push_back("priority");
        return TextParameter(key, *text, choices, help);
    }
    case Holds::Chances: {
        const auto* numbers = scalar ? std::get_if<std::vector<double>>(scalar) : nullptr;
        if (!numbers)
            refuse(Block, described(Block) + ": " + std::string(Key) + " takes numbers");
        return ArrayParameter(key, *numbers, s->Range, "", help);
    }
    }
    refuse(Block, described(Block) + " has no setting '" + std::string(Key) + "'");
}

// ---- Building in C++ -------------------------------------------------------------------

FlowModel::FlowModel(std::string Title, std::string TimeUnit)
    : Title(std::move(Title)), TimeUnit(std::move(TimeUnit)), TimeUnits(this->TimeUnit + "s")
{
}

BlockBuilder FlowModel::add(std::string Name, BlockKind Kind)
{
    if (Find(Name))
        throw FlowError("block '" + Name + "': a second block of that name");
    BlockSpec b;
    b.Name = std::move(Name);
    b.Kind = Kind;
    Blocks.push_back(std::move(b));
    return {*this, Blocks.size() - 1};
}

BlockBuilder FlowModel::Add(std::string Name, std::shared_ptr<const OwnKind> Kind)
{
    BlockBuilder b = add(std::move(Name), BlockKind::Own);
    Blocks.back().Own = std::move(Kind);
    for (const Parameter& p : Blocks.back().Own->Settings)
        if (p.Type == ParameterType::Distribution)
            b.Setting(p.Key, p.DefaultDistribution);
        else
            b.Setting(p.Key, p.Default);
    return b;
}

BlockBuilder FlowModel::Block(std::string_view Name)
{
    const std::size_t i = IndexOf(Name);
    if (i == npos)
        throw FlowError("no block '" + std::string(Name) + "'");
    return {*this, i};
}

const BlockSpec* FlowModel::Find(std::string_view Name) const noexcept
{
    const std::size_t i = IndexOf(Name);
    return i == npos ? nullptr : &Blocks[i];
}

std::size_t FlowModel::IndexOf(std::string_view Name) const noexcept
{
    for (std::size_t i = 0; i < Blocks.size(); ++i)
        if (Blocks[i].Name == Name)
            return i;
    return npos;
}

BlockSpec& BlockBuilder::spec() const
{
    return model->Blocks.at(index);
}

BlockBuilder& BlockBuilder::set(const std::string& Key, const ParameterValue& Value)
{
    BlockSpec& b = spec();
    Parameter p = BlockParameter(b, Key, Value);
    if (BlockSetting* s = b.Find(Key))
        s->Declared = std::move(p);
    else
        b.Settings.push_back({Key, std::move(p), {}});
    return *this;
}

BlockBuilder& BlockBuilder::To(std::string Block)
{
    spec().To = {std::move(Block)};
    return *this;
}

BlockBuilder& BlockBuilder::To(std::vector<std::string> Blocks)
{
    spec().To = std::move(Blocks);
    return *this;
}

BlockBuilder& BlockBuilder::Gap(double Fixed)
{
    return set("gap", ScenarioValue(Fixed));
}

BlockBuilder& BlockBuilder::Gap(const ::Distribution& Gaps)
{
    return set("gap", Gaps);
}

BlockBuilder& BlockBuilder::Population(std::int64_t Entities)
{
    return set("population", ScenarioValue(Entities));
}

BlockBuilder& BlockBuilder::First(double At)
{
    return set("first", ScenarioValue(At));
}

BlockBuilder& BlockBuilder::Limit(std::int64_t Entities)
{
    return set("limit", ScenarioValue(Entities));
}

BlockBuilder& BlockBuilder::Type(std::string Name)
{
    spec().Type = std::move(Name);
    return *this;
}

BlockBuilder& BlockBuilder::Set(const std::string& Attribute, double Value)
{
    return set("set." + Attribute, ScenarioValue(Value));
}

BlockBuilder& BlockBuilder::Set(const std::string& Attribute, const ::Distribution& Draws)
{
    return set("set." + Attribute, Draws);
}

BlockBuilder& BlockBuilder::Set(const std::string& Attribute, std::string Expression)
{
    spec().Expressions.emplace_back(Attribute, std::move(Expression));
    return *this;
}

BlockBuilder& BlockBuilder::Capacity(std::int64_t Units)
{
    return set("capacity", ScenarioValue(Units));
}

BlockBuilder& BlockBuilder::QueueCapacity(std::int64_t Places)
{
    return set("queue_capacity", ScenarioValue(Places));
}

BlockBuilder& BlockBuilder::Discipline(std::string Order)
{
    return set("discipline", ScenarioValue(std::move(Order)));
}

BlockBuilder& BlockBuilder::Priority(std::string Attribute)
{
    spec().Priority = std::move(Attribute);
    // The discipline's choices follow: declare it again.
    if (const BlockSetting* s = spec().Find("discipline"))
        set("discipline", s->Declared.Default);
    return *this;
}

BlockBuilder& BlockBuilder::LostTo(std::string Block)
{
    spec().LostTo = std::move(Block);
    return *this;
}

BlockBuilder& BlockBuilder::Duration(double Fixed)
{
    return set("duration", ScenarioValue(Fixed));
}

BlockBuilder& BlockBuilder::Duration(const ::Distribution& Durations)
{
    return set("duration", Durations);
}

BlockBuilder& BlockBuilder::ClassBy(std::string Attribute)
{
    spec().ClassBy = std::move(Attribute);
    return *this;
}

BlockBuilder& BlockBuilder::Duration(std::int64_t Class, double Fixed)
{
    return set("duration." + std::to_string(Class), ScenarioValue(Fixed));
}

BlockBuilder& BlockBuilder::Duration(std::int64_t Class, const ::Distribution& Durations)
{
    return set("duration." + std::to_string(Class), Durations);
}

BlockBuilder& BlockBuilder::Resource(std::string Name)
{
    spec().Resource = std::move(Name);
    return *this;
}

BlockBuilder& BlockBuilder::Units(std::int64_t Count)
{
    return set("units", ScenarioValue(Count));
}

BlockBuilder& BlockBuilder::Probabilities(std::vector<double> Chances)
{
    return set("probabilities", ScenarioValue(std::move(Chances)));
}

BlockBuilder& BlockBuilder::When(std::vector<std::string> Conditions)
{
    spec().When = std::move(Conditions);
    return *this;
}

BlockBuilder& BlockBuilder::Setting(const std::string& Key, ScenarioValue Value)
{
    return set(Key, std::move(Value));
}

BlockBuilder& BlockBuilder::Setting(const std::string& Key, const ::Distribution& Value)
{
    return set(Key, Value);
}
