/*
 * Runs a flow model as blocks that pass entities to one another as messages of the simulation. A
 * block's manager gets an entity in ProcessMessage and handles it in Enter, which may send it on
 * with Leave or give it to the block's timer with Wait, to get it back in Waited. Blocks with
 * limited units share tSeizePoint: Arrive grants, queues or loses an entity, and TakeNext serves
 * the line once units are free. Link must run first, after building and after loading alike, since
 * it turns names into pointers and settings into values. The stream constructors and Store carry
 * what Link cannot work out, such as waiting entities, busy counts and generators.
 */
#include "blocks/Blocks.h"

#include "blocks/FlowSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/model/Distribution.h"
#include "kernel/Time.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"
#include "random/Generator.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

// Each generator's seed is drawn below this bound from the shared generator when it is
// built, in the order the blocks build them.
constexpr std::int32_t seedBound = std::numeric_limits<std::int32_t>::max();

std::unique_ptr<tRndm> newGenerator(const Distribution& D)
{
    std::unique_ptr<tRndm> g = MakeGenerator(D);
    // Building one more generator, or building in another order, gives the generators after it
    // other seeds and so changes a model's results.
    g->SetSeed(RandomBelow(seedBound));
    return g;
}

// Whether a loaded generator is one that D builds.
bool drawsAs(const tRndm& Generator, const Distribution& D)
{
    // typeid compares the exact dynamic class, so an object of a class derived from the expected
    // one does not match.
    const std::type_info& t = typeid(Generator);
    switch (D.Kind) {
    case DistributionKind::Exponential:
        return t == typeid(tExponential);
    case DistributionKind::Erlang:
        return t == typeid(tErlang);
    case DistributionKind::Gamma:
        return t == typeid(tGama);
    case DistributionKind::Normal:
        return t == typeid(tNormal);
    case DistributionKind::Uniform:
        return t == typeid(tUniform);
    case DistributionKind::Beta:
        return t == typeid(tBeta);
    case DistributionKind::Linear:
        return t == typeid(tLinear);
    }
    // A kind without a case above is refused when loading, even if its generator was stored
    // correctly.
    return false;
}

// The generator for D: a new one when building, else the next loaded one, which must be
// of D's family.
tRndm* generatorFor(const Distribution& D, bool Build, std::vector<std::unique_ptr<tRndm>>& All,
                    std::size_t& Next, const std::string& Key)
{
    // All owns the generator and the caller keeps a plain pointer. The pointer stays valid while
    // All grows, because only the unique_ptrs move and not the objects they own.
    if (Build) {
        All.push_back(newGenerator(D));
        return All.back().get();
    }
    // Loaded generators are matched by position, so a block's Link must ask for them in the same
    // order when loading as when building. The check covers the class alone, not the parameters.
    if (Next >= All.size() || !drawsAs(*All[Next], D))
        throw EKarvel("the checkpoint's generator of " + Key + " is not that of its scenario");
    return All[Next++].get();
}

double toTime(tSimTime Units)
{
    // The cast comes before the division, so parts of a time unit are kept.
    return static_cast<double>(Units) / FlowUnitsPerTime;
}

// Puts Node after Where in Where's list.
void insertAfter(tBase* Where, tBase* Node) noexcept
{
    // The list is circular, so Where may be the list head itself, which puts Node at the front.
    // Both of Node's links are set before Where->Next is overwritten, since the old successor is
    // still needed.
    Node->Prev = Where;
    Node->Next = Where->Next;
    Where->Next->Prev = Node;
    Where->Next = Node;
}

template <class T>
T* blockOf(tBlockAgent* Agent, const std::string& Name)
{
    // A null Agent ends in the same exception as a block of the wrong class; Name serves the
    // message only.
    auto* block = Agent ? dynamic_cast<T*>(&Agent->Block()) : nullptr;
    if (!block)
        throw EKarvel("block '" + Name + "' is not of the kind its model says");
    return block;
}

} // namespace

// ---- Agents and their timers -----------------------------------------------------------

tBlockAgent::tBlockAgent(std::int32_t Id, tAgent* Parent, tSimulation* Simulation, std::string Name)
    : tAgent(Id, Parent, Simulation), Name(std::move(Name))
{
}

// Reads in the order in which Store writes: the base class first, then the name.
tBlockAgent::tBlockAgent(tKVLStream& Stream) : tAgent(Stream)
{
    Stream.LoadString(Name);
}

void tBlockAgent::Store(tKVLStream& Stream) const
{
    tAgent::Store(Stream);
    Stream.SaveString(Name);
}

tBlock& tBlockAgent::Block() const
{
    // dynamic_cast of a null Manager gives null, so a missing manager and one of another class
    // both raise.
    auto* block = dynamic_cast<tBlock*>(Manager);
    if (!block)
        throw EKarvel("block '" + Name + "' has no block manager");
    return *block;
}

// Handles an entity twice. Wait's start message is recoded and held for the duration in Due; when
// it comes back with the new code, Finish ends the assistant's work and the block goes on in
// Waited.
void tBlockTimer::ProcessMessage(tMessageForm*& Msg)
{
    if (Msg->Code == CodeStartAssistant) {
        // The code must change before Hold, because the message returns with it; with the old code
        // it would be held again and again.
        Msg->Code = FlowCodeWaitOver;
        Hold(Msg, AsEntity(*Msg).Due);
    } else if (Msg->Code == FlowCodeWaitOver) {
        Finish(Msg);
    }
}

// ---- Settings --------------------------------------------------------------------------

const ParameterValue& BlockPlace::Value(std::string_view Key) const
{
    // A block's settings lie in Values one after another from First on, in the order of its spec.
    // With First 5, the third setting (s = 2) is Values[7].
    const BlockSpec& b = Spec();
    for (std::size_t s = 0; s < b.Settings.size(); ++s)
        if (b.Settings[s].Key == Key)
            return Values.at(First + s);
    throw EKarvel("block '" + b.Name + "' has no setting " + std::string(Key));
}

// The setting must hold exactly this type: std::get raises std::bad_variant_access for a
// distribution or another scalar. Number and Text follow the same rule.
std::int64_t BlockPlace::Integer(std::string_view Key) const
{
    return std::get<std::int64_t>(std::get<ScenarioValue>(Value(Key)));
}

double BlockPlace::Number(std::string_view Key) const
{
    return std::get<double>(std::get<ScenarioValue>(Value(Key)));
}

const std::string& BlockPlace::Text(std::string_view Key) const
{
    return std::get<std::string>(std::get<ScenarioValue>(Value(Key)));
}

// The count goes first, as 32 bits, because LoadGenerators reads it to know how many objects
// follow.
void StoreGenerators(tKVLStream& Stream, const std::vector<std::unique_ptr<tRndm>>& Generators)
{
    Stream.Save(static_cast<std::uint32_t>(Generators.size()));
    for (const auto& g : Generators)
        Stream.SaveObject(g.get());
}

void LoadGenerators(tKVLStream& Stream, std::vector<std::unique_ptr<tRndm>>& Generators)
{
    std::uint32_t count;
    Stream.Load(count);
    // A block has a generator per setting at most: far fewer than this.
    if (count > 1u << 16)
        throw EKarvel("a block with " + std::to_string(count) + " generators");
    // Appends in stored order, which generatorFor relies on when it hands them out by position.
    for (std::uint32_t k = 0; k < count; ++k) {
        Generators.emplace_back();
        Stream.LoadOwned(Generators.back(), "tBlock.Generators", false);
    }
}

// Builds the list of durations for Key. With ClassBy set there is one way per setting "Key.class";
// otherwise only the setting named Key itself counts. Generators are taken in the order of the
// settings, when building and when loading.
void tDraws::Link(const BlockPlace& Place, std::string_view Key, bool Build,
                  std::vector<std::unique_ptr<tRndm>>& Generators, std::size_t& Next)
{
    const BlockSpec& b = Place.Spec();
    ways.clear();
    byClass = !b.ClassBy.empty();
    if (byClass)
        classAt = Place.Simulation.Layout.AttributeAt(b.ClassBy);
    const std::string prefix = std::string(Key) + ".";
    for (const BlockSetting& s : b.Settings) {
        Way way;
        if (byClass) {
            if (!s.Key.starts_with(prefix))
                continue;
            // For the key "duration.12" the prefix "duration." is cut off and class 12 remains.
            // The rest must start with a number, or std::stoll raises.
            way.Class = std::stoll(s.Key.substr(prefix.size()));
        } else if (s.Key != Key) {
            continue;
        }
        const ParameterValue& v = Place.Value(s.Key);
        if (const auto* d = std::get_if<Distribution>(&v))
            way.Generator = generatorFor(*d, Build, Generators, Next, s.Declared.Key);
        else
            way.Fixed = ToTimeUnits(std::get<double>(std::get<ScenarioValue>(v)), FlowUnitsPerTime);
        ways.push_back(way);
    }
}

// Gives how long Entity stays, in model units. By class, it takes the way whose class equals the
// entity's attribute; otherwise the first way, so Link must have found a setting before this is
// called.
tSimTime tDraws::Duration(const tFlowEntity& Entity, const tBlock& Block)
{
    const Way* way = ways.empty() ? nullptr : &ways.front();
    if (byClass) {
        const double value = Entity.Values.at(classAt);
        // Rounding alone would accept fractions, so the loop also compares the rounded number with
        // the value. 2.0 finds class 2, but 2.5 rounds to 3, differs from it and finds no class.
        // NaN equals nothing and ends in the exception too.
        const auto wanted = static_cast<std::int64_t>(std::llround(value));
        way = nullptr;
        for (const Way& w : ways)
            if (w.Class == wanted && static_cast<double>(wanted) == value)
                way = &w;
        if (!way) {
            std::string classes;
            for (const Way& w : ways)
                classes += (classes.empty() ? "" : ", ") + std::to_string(w.Class);
            throw EKarvel("entity " + std::to_string(Entity.Number) + " of class " +
                          std::to_string(value) + " reaches '" + Block.BlockAgent().Name +
                          "', which has durations for classes " + classes);
        }
    }
    if (!way->Generator)
        return way->Fixed;
    // Takes the place of the Cut counter when that figure is not collected.
    std::int64_t ignored = 0;
    const double value = DrawNotNegative(*way->Generator, Cut ? *Cut : ignored);
    return ToTimeUnits(value, FlowUnitsPerTime);
}

// Collects the "set." settings and the expressions that Apply writes into an entity. Next goes on
// from where the caller's earlier links stopped, as all of a block's generators share one list.
void tSetter::Link(const BlockPlace& Place, bool Build,
                   std::vector<std::unique_ptr<tRndm>>& Generators, std::size_t& Next)
{
    const FlowLayout& layout = Place.Simulation.Layout;
    values.clear();
    expressions.clear();
    for (const BlockSetting& s : Place.Spec().Settings) {
        if (!s.Key.starts_with("set."))
            continue;
        Value v;
        // Drops the four characters of "set.", so "set.size" sets the attribute "size".
        v.At = layout.AttributeAt(s.Key.substr(4));
        const ParameterValue& value = Place.Value(s.Key);
        if (const auto* d = std::get_if<Distribution>(&value))
            v.Generator = generatorFor(*d, Build, Generators, Next, s.Declared.Key);
        else
            v.Fixed = std::get<double>(std::get<ScenarioValue>(value));
        values.push_back(v);
    }
    for (const auto& [attribute, text] : Place.Spec().Expressions)
        try {
            // The text is parsed once, here, so a malformed expression fails while linking and not
            // when the first entity arrives.
            expressions.emplace_back(layout.AttributeAt(attribute),
                                     std::make_unique<tExpression>(text, layout.Attributes));
        } catch (const std::invalid_argument& e) {
            throw EKarvel("block '" + Place.Spec().Name + "': " + text + ": " + e.what());
        }
}

// Writes the plain values first and then the expressions in order, so an expression sees what was
// set before it. With x set to 2, y = x + 1 and then z = y * 2 give 3 and 6; in the other order z
// would use the old y.
void tSetter::Apply(tFlowEntity& Entity)
{
    // Attributes take the draw as it comes, negative or not, unlike durations, which go through
    // DrawNotNegative.
    for (const Value& v : values)
        Entity.Values[v.At] = v.Generator ? v.Generator->Generate() : v.Fixed;
    for (const auto& [at, expression] : expressions)
        try {
            Entity.Values[at] = expression->Evaluate(Entity.Values);
        } catch (const std::invalid_argument& e) {
            throw EKarvel("entity " + std::to_string(Entity.Number) + ": " + e.what());
        }
}

// ---- The block's manager ---------------------------------------------------------------

tBlock::tBlock(std::int32_t Id, tBlockAgent* Agent) : tManager(Id, "", Agent)
{
    Agent->RegisterService(FlowCodeEntity);
}

// Sorts the block's messages by code: an entity arriving, an entity back from the timer, or the
// start message. Other codes are left untouched.
void tBlock::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case FlowCodeEntity:
        Enter(AsEntity(*Msg));
        break;
    case CodeAssistantFinished:
        Waited(AsEntity(*Msg));
        break;
    case FlowCodeStart:
        // The start message has done its work. Msg is a reference to the caller's pointer, so
        // clearing it keeps the caller from using the deleted message.
        delete Msg;
        Msg = nullptr;
        Started();
        break;
    default:
        break;
    }
}

// Resolves what the blocks have in common; the derived versions call it first, because they use
// Index and Routes. Clearing Routes keeps a second call from doubling them.
void tBlock::Link(const BlockPlace& Place)
{
    Index = Place.Index;
    Routes.clear();
    const BlockSpec& b = Place.Spec();
    auto agentOf = [&](const std::string& Name) {
        // Simulation.Blocks runs parallel to the model's Blocks, so one index serves both.
        const std::size_t i = Place.Model.IndexOf(Name);
        if (i == FlowModel::npos)
            throw EKarvel("block '" + b.Name + "' routes to no block '" + Name + "'");
        return Place.Simulation.Blocks.at(i);
    };
    for (const std::string& to : b.To)
        Routes.push_back(agentOf(to));
    // The route for lost entities comes after those of To. For a block with one To it is therefore
    // number 1, the number tSeizePoint::Arrive uses.
    if (!b.LostTo.empty())
        Routes.push_back(agentOf(b.LostTo));
    Timer = nullptr;
    for (tNode* a = Agent->Assistants.First(); a; a = static_cast<tNode*>(a->NextItem()))
        if (auto* timer = dynamic_cast<tBlockTimer*>(a))
            Timer = timer;
    if (!Timer)
        throw EKarvel("block '" + b.Name + "' has no timer");
}

BlockState tBlock::State() const
{
    BlockState s;
    s.Name = BlockAgent().Name;
    s.Kind = Flow().Model->Blocks.at(Index).Kind;
    // A target's Index is set by its own Link, so this gives right numbers once the whole model is
    // linked.
    for (const tBlockAgent* to : Routes)
        s.Routes.push_back(to->Block().Index);
    return s;
}

// Sends Entity to the given route; from then on it belongs to the receiver and the caller must not
// touch it. An unknown route number raises std::out_of_range before anything is sent.
void tBlock::Leave(tFlowEntity& Entity, std::size_t Route)
{
    // An entity back from the timer still carries another code, with which the next block would
    // not treat it as an arrival.
    Entity.Code = FlowCodeEntity;
    Entity.Addressee = Routes.at(Route);
    Send(&Entity);
}

// Due holds a length of time here and not a moment: the timer passes it to Hold as it is.
void tBlock::Wait(tFlowEntity& Entity, tSimTime Duration)
{
    Entity.Due = Duration;
    Entity.Addressee = Timer;
    StartAssistant(&Entity);
}

// Starts the block through a message to its own agent, so Started runs within the simulation's
// message handling and not in the caller.
void tBlock::Start()
{
    auto* start = new tFlowEntity(Simulation);
    start->Code = FlowCodeStart;
    start->Addressee = Agent;
    Send(start);
}

tSimTime tBlock::Now() const noexcept
{
    return Simulation->MessageManager->Now;
}

tFlowSimulation& tBlock::Flow() const noexcept
{
    // The cast is unchecked, so a block may only live in a tFlowSimulation.
    return static_cast<tFlowSimulation&>(*Simulation);
}

tBlockAgent& tBlock::BlockAgent() const noexcept
{
    return static_cast<tBlockAgent&>(*Agent);
}

bool tBlock::Counting() const noexcept
{
    const tSimTime horizon = Flow().Horizon;
    // A horizon of 0 or less means there is none. The horizon itself still counts: with 1000, an
    // event at 1000 is counted and one at 1001 is not.
    return horizon <= 0 || Now() <= horizon;
}

namespace {

// Looks up one of the block's own figures by name and gives null when it is not collected. The
// pointer is untyped, and Count, Tally and Level cast it without a check, so the caller must ask
// for the type the name was collected with.
void* ownFigure(const tFlowSimulation& Flow, std::size_t Index, std::string_view Name)
{
    for (const auto& [name, collector] : Flow.FiguresOf(Index).Own)
        if (name == Name)
            return collector;
    return nullptr;
}

} // namespace

std::int64_t* tBlock::Count(std::string_view Name) const
{
    return static_cast<std::int64_t*>(ownFigure(Flow(), Index, Name));
}

TallyFigure* tBlock::Tally(std::string_view Name) const
{
    return static_cast<TallyFigure*>(ownFigure(Flow(), Index, Name));
}

LevelFigure* tBlock::Level(std::string_view Name) const
{
    return static_cast<LevelFigure*>(ownFigure(Flow(), Index, Name));
}

// ---- Waiting lines and the units they wait for ------------------------------------------

void tWaitingLine::Add(tFlowEntity& Entity, tSimTime Now)
{
    // Set for each discipline: Take works out the wait from it, and tResourceBlock::Grant compares
    // it between lines.
    Entity.Entered = Now;
    switch (Discipline) {
    case Order::Fifo:
        Entities.LastIn(&Entity);
        break;
    case Order::Lifo:
        insertAfter(&Entities, &Entity);
        break;
    case Order::Priority: {
        // After the last one of at least its priority.
        const double priority = priorityOf(Entity);
        // The line runs from high to low priority, and lastOf knows the last entity of each. With
        // 5, 5, 3 waiting, a new 5 finds 3 as the next lower and goes after the second 5; a new 7
        // finds nothing before it and goes to the front.
        const auto below = lastOf.upper_bound(priority);
        insertAfter(below == lastOf.begin() ? static_cast<tBase*>(&Entities)
                                            : std::prev(below)->second,
                    &Entity);
        // The newcomer is now the last of its priority, so equal priorities are served in order of
        // arrival.
        lastOf.insert_or_assign(below, priority, &Entity);
        break;
    }
    }
    ++Length;
    if (LengthFigure)
        LengthFigure->Set(Now, static_cast<double>(Length));
}

// Removes and returns the head; the line must not be empty, which TakeNext checks first. The
// caller owns the entity from here on.
tFlowEntity& tWaitingLine::Take(tSimTime Now, bool Counted)
{
    auto& entity = static_cast<tFlowEntity&>(*Entities.FirstOut());
    if (Discipline == Order::Priority) {
        const auto last = lastOf.find(priorityOf(entity));
        // The head is the last of its priority only when no other has the same. Its entry must
        // then go, or a later Add would insert after an entity that has left the line.
        if (last != lastOf.end() && last->second == &entity)
            lastOf.erase(last);
    }
    --Length;
    if (LengthFigure)
        LengthFigure->Set(Now, static_cast<double>(Length));
    if (Counted && Wait)
        Wait->Add(toTime(Now - entity.Entered));
    return entity;
}

// Records a wait of zero for an entity that did not have to queue, so the waits cover everyone
// served: 0, 0 and 6 average 2, not 6.
void tWaitingLine::Passed(bool Counted)
{
    if (Counted && Wait)
        Wait->Add(0.0);
}

// Works out Length and lastOf from the list itself, as needed after loading. Going from front to
// back, the last entity met of each priority is the one that stays in lastOf.
void tWaitingLine::Recount()
{
    Length = 0;
    lastOf.clear();
    for (tBase* e = Entities.Next; e != &Entities; e = e->Next) {
        ++Length;
        if (Discipline == Order::Priority) {
            auto& entity = *static_cast<tFlowEntity*>(e);
            lastOf.insert_or_assign(priorityOf(entity), &entity);
        }
    }
}

double tWaitingLine::priorityOf(const tFlowEntity& Entity) const
{
    const double value = Entity.Values.at(PriorityAt);
    // NaN has no place in an ordering and would corrupt the map, so it ranks below all numbers.
    // Take computes the priority again, so the attribute must not change while the entity waits.
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
}

void tUnits::Change(std::int64_t By, tSimTime Now) noexcept
{
    Busy += By;
    if (BusyFigure)
        BusyFigure->Set(Now, static_cast<double>(Busy));
    // Both are cast before dividing: 3 busy of 4 is 0.75, where integers would give 0.
    if (Share)
        Share->Set(Now, static_cast<double>(Busy) / static_cast<double>(Capacity));
}

namespace {

// A line's order and capacity from Block's settings (those it has); its figures from the
// block's figures.
void linkLine(tWaitingLine& Line, const BlockPlace& Place, tBlock& Owner, std::string_view Capacity)
{
    const BlockSpec& b = Place.Spec();
    Line.Owner = &Owner;
    Line.LostRoute = !b.LostTo.empty();
    Line.Capacity = b.Find(Capacity) ? Place.Integer(Capacity) : 0;
    Line.Discipline = tWaitingLine::Order::Fifo;
    if (b.Find("discipline")) {
        const std::string& order = Place.Text("discipline");
        if (order == "lifo")
            Line.Discipline = tWaitingLine::Order::Lifo;
        else if (order == "priority")
            Line.Discipline = tWaitingLine::Order::Priority;
    }
    if (!b.Priority.empty())
        Line.PriorityAt = Place.Simulation.Layout.AttributeAt(b.Priority);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    Line.Wait = f.Wait;
    Line.LengthFigure = f.Queue;
    Line.Lost = f.Lost;
    // A newly built line is empty, so this loop matters only for entities from a checkpoint.
    for (tBase* e = Line.Entities.Next; e != &Line.Entities; e = e->Next)
        Place.Simulation.CheckLoaded(*static_cast<tFlowEntity*>(e), Place.Spec().Name);
    // Must come after Discipline and PriorityAt are set, since it reads the entities' priorities
    // through them.
    Line.Recount();
}

void loadLine(tKVLStream& Stream, tWaitingLine& Line, const char* Field)
{
    // Field must be the text that the block's Store gives to SaveEmbedded.
    Stream.LoadEmbedded(Line.Entities, Field,
                        [&] { Line.Entities.LoadItems(Stream, Field, EntityItems); });
}

void checkUnits(const tUnits& Units, const std::string& Name)
{
    // Busy may come from a checkpoint while Capacity comes from the scenario, so the two can
    // disagree. Both ends of the range are allowed: none busy and all busy.
    if (Units.Busy < 0 || Units.Busy > Units.Capacity)
        throw EKarvel("block '" + Name + "' has " + std::to_string(Units.Busy) +
                      " units busy of its " + std::to_string(Units.Capacity));
}

} // namespace

tSeizePoint::tSeizePoint(tKVLStream& Stream) : tBlock(Stream)
{
    loadLine(Stream, OwnLine, "tSeizePoint.OwnLine");
}

void tSeizePoint::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    Stream.SaveEmbedded(OwnLine.Entities, "tSeizePoint.OwnLine");
}

// Decides what happens to an arrival: it is granted its units at once, lost if the line is full,
// or added to the line. Line may belong to a queue block in front rather than to this one.
void tSeizePoint::Arrive(tFlowEntity& Entity)
{
    const tSimTime now = Now();
    // Free units are not enough while others wait, or a newcomer would overtake the line.
    if (Line->Length == 0 && Free() >= Need()) {
        Entity.Entered = now;
        Line->Passed(Counting());
        Granted(Entity);
    } else if (Line->Full()) {
        if (Line->Lost && Counting())
            ++*Line->Lost;
        // The loss leaves from the line's owner, which may be the queue block, as the lost route
        // is one of that block's. Without such a route the entity ends here.
        if (Line->LostRoute)
            Line->Owner->Leave(Entity, 1); // its second route
        else
            delete &Entity;
    } else {
        Line->Add(Entity, now);
    }
}

// Serves the head if enough units are free and says whether it did, so a caller can repeat it
// until it gives false.
bool tSeizePoint::TakeNext()
{
    if (!Line->Head() || Free() < Need())
        return false;
    tFlowEntity& next = Line->Take(Now(), Counting());
    try {
        Granted(next);
    } catch (...) {
        // Out of its line and not sent on: nothing else holds it.
        if (next.IsFree())
            delete &next;
        throw;
    }
    return true;
}

// ---- The blocks ------------------------------------------------------------------------

void tArrivals::ProcessMessage(tMessageForm*& Msg)
{
    // The pattern is never sent into the model itself: it goes round in this assistant as the
    // source's clock, and clones of it become the entities.
    tFlowEntity& pattern = AsEntity(*Msg);
    if (Msg->Code == CodeStartAssistant) {
        Msg->Code = FlowCodeGap;
        Hold(Msg, pattern.Due);
        return;
    }
    if (Msg->Code != FlowCodeGap)
        return;
    // A population is issued all at once; otherwise one entity comes per gap.
    const std::int64_t count = Source->Population > 0 ? Source->Population : 1;
    tManager* next = Source->Routes.front()->Manager;
    for (std::int64_t k = 0; k < count; ++k) {
        // Created can raise, for instance in an expression; until Send has taken the clone, the
        // unique_ptr deletes it in that case.
        std::unique_ptr<tFlowEntity> entity(static_cast<tFlowEntity*>(pattern.Clone()));
        Source->Created(*entity);
        entity->Code = FlowCodeEntity;
        // Straight to the block after the source: the clone's return address is that block.
        (void)entity->ReturnStack->Pop();
        entity->ReturnStack->Push(next);
        Send(entity.get()); // queued from here on, unless it raises
        (void)entity.release();
    }
    pattern.Number += count; // the entities issued so far
    // The pattern ends after a population, or once the limit is reached. With a limit of 3, Number
    // goes 1, 2, 3 and the third arrival is the last. A limit of 0 sets no bound.
    if (Source->Population > 0 || (Source->Limit > 0 && pattern.Number >= Source->Limit)) {
        delete Msg;
        Msg = nullptr;
        return;
    }
    // A source with a population has returned above, so it needs no gap setting.
    Hold(Msg, Source->Gaps.Duration(pattern, *Source));
}

tSourceBlock::tSourceBlock(tKVLStream& Stream) : tBlock(Stream)
{
    LoadGenerators(Stream, Generators);
}

void tSourceBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    StoreGenerators(Stream, Generators);
}

void tSourceBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    const BlockSpec& b = Place.Spec();
    // Gaps take their generators before Setter does. This order also fixes the order in the
    // checkpoint, so swapping the two calls would mismatch stored ones.
    std::size_t next = 0;
    Population = b.Find("population") ? Place.Integer("population") : 0;
    Limit = b.Find("limit") ? Place.Integer("limit") : 0;
    First = b.Find("first") ? ToTimeUnits(Place.Number("first"), FlowUnitsPerTime) : 0;
    if (b.Find("gap"))
        Gaps.Link(Place, "gap", !Loaded, Generators, next);
    Setter.Link(Place, !Loaded, Generators, next);
    const FlowLayout& layout = Place.Simulation.Layout;
    // Without a type of its own, the source issues entities of a type named after the block.
    const std::string& type = b.Type.empty() ? b.Name : b.Type;
    Type = 0;
    for (std::size_t t = 0; t < layout.Types.size(); ++t)
        if (layout.Types[t] == type)
            Type = static_cast<std::int32_t>(t);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    CreatedFigure = f.Created;
    Gaps.Cut = f.Cut("gap");
    Arrivals = nullptr;
    for (tNode* a = Agent->Assistants.First(); a; a = static_cast<tNode*>(a->NextItem()))
        if (auto* arrivals = dynamic_cast<tArrivals*>(a))
            Arrivals = arrivals;
    if (!Arrivals)
        throw EKarvel("source '" + b.Name + "' has no arrivals");
    Arrivals->Source = this;
}

void tSourceBlock::Started()
{
    auto* pattern = new tFlowEntity(Simulation);
    // The first arrival comes after First and not after a drawn gap; with First at 0 it comes at
    // the start.
    pattern->Due = First;
    pattern->Addressee = Arrivals;
    StartAssistant(pattern);
}

void tSourceBlock::Created(tFlowEntity& Entity)
{
    Entity.Type = Type;
    Entity.Created = Now();
    // Attributes and held units share Values, so an entity starts with zeros and holding nothing.
    // This must precede Setter, which writes by index without checking the size.
    if (const std::size_t values = Flow().Layout.Values)
        Entity.Values.assign(values, 0.0);
    Flow().Created(Entity);
    Setter.Apply(Entity);
    if (CreatedFigure && Counting())
        ++*CreatedFigure;
}

BlockState tSourceBlock::State() const
{
    BlockState s = tBlock::State();
    s.Count = CreatedFigure ? *CreatedFigure : 0;
    return s;
}

void tSourceBlock::Enter(tFlowEntity& Entity)
{
    throw EKarvel("entity " + std::to_string(Entity.Number) + " reaches source '" +
                  BlockAgent().Name + "', which takes no entities");
}

tQueueBlock::tQueueBlock(tKVLStream& Stream) : tBlock(Stream)
{
    loadLine(Stream, Line, "tQueueBlock.Line");
}

void tQueueBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    Stream.SaveEmbedded(Line.Entities, "tQueueBlock.Line");
}

// Lends this block's line to the seize or server block it leads to, which then uses it in place of
// its own. The Link of those blocks leaves Line and QueueBlock alone, so either side may be linked
// first.
void tQueueBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    linkLine(Line, Place, *this, "capacity");
    Point = blockOf<tSeizePoint>(Routes.at(0), Place.Spec().To.at(0));
    Point->Line = &Line;
    Point->QueueBlock = this;
}

void tQueueBlock::Enter(tFlowEntity& Entity)
{
    // The queue does not decide anything itself: the point knows the free units and either grants,
    // queues or loses the entity.
    Point->Arrive(Entity);
}

BlockState tQueueBlock::State() const
{
    BlockState s = tBlock::State();
    s.Waiting = Line.Length;
    return s;
}

tResourceBlock::tResourceBlock(tKVLStream& Stream) : tBlock(Stream)
{
    Stream.Load(Units.Busy);
}

void tResourceBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    Stream.Save(Units.Busy);
}

void tResourceBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    Units.Capacity = Place.Integer("capacity");
    checkUnits(Units, Place.Spec().Name);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    Units.BusyFigure = f.Busy;
    Units.Share = f.Share;
    // The place in an entity's Values where the number of units it holds of this resource is kept.
    HoldAt = Place.Simulation.Layout.HoldAt.at(Place.Index);
    Points.clear();
    // Gathers the seize blocks of this resource in model order, which settles ties in Grant.
    for (std::size_t i = 0; i < Place.Model.Blocks.size(); ++i) {
        const BlockSpec& b = Place.Model.Blocks[i];
        if (b.Kind == BlockKind::Seize && b.Resource == Place.Spec().Name)
            Points.push_back(blockOf<tSeizeBlock>(Place.Simulation.Blocks[i], b.Name));
    }
}

void tResourceBlock::Enter(tFlowEntity& Entity)
{
    throw EKarvel("entity " + std::to_string(Entity.Number) + " reaches resource '" +
                  BlockAgent().Name + "', which takes no entities");
}

// Gives out free units while some head fits, each time to the head that entered its line first. A
// head that needs too much does not hold up other lines: with 2 free, one from time 10 needing 3
// is passed over for one from time 12 needing 1. On equal times the earlier point wins.
void tResourceBlock::Grant()
{
    for (;;) {
        tSeizeBlock* first = nullptr;
        for (tSeizeBlock* point : Points)
            if (const tFlowEntity* head = point->Line->Head();
                head && point->Need() <= point->Free() &&
                (!first || head->Entered < first->Line->Head()->Entered))
                first = point;
        if (!first || !first->TakeNext())
            return;
    }
}

BlockState tResourceBlock::State() const
{
    BlockState s = tBlock::State();
    s.Busy = Units.Busy;
    s.Capacity = Units.Capacity;
    return s;
}

void tSeizeBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    const BlockSpec& b = Place.Spec();
    linkLine(OwnLine, Place, *this, "");
    Resource = blockOf<tResourceBlock>(Place.Simulation.Blocks.at(Place.Model.IndexOf(b.Resource)),
                                       b.Resource);
    UnitsEach = b.Find("units") ? Place.Integer("units") : 1;
}

void tSeizeBlock::Enter(tFlowEntity& Entity)
{
    // With a queue in front, the units were taken while the entity was still there, so taking them
    // again would count them twice.
    if (QueueBlock)
        Leave(Entity); // its queue granted it its units
    else
        Arrive(Entity);
}

std::int64_t tSeizeBlock::Free() const noexcept
{
    return Resource->Units.Capacity - Resource->Units.Busy;
}

void tSeizeBlock::Granted(tFlowEntity& Entity)
{
    Resource->Units.Change(UnitsEach, Now());
    // Adds instead of setting, so an entity that seizes 1 and later 2 units holds 3, which a
    // release block gives back together.
    Entity.Values.at(Resource->HoldAt) += static_cast<double>(UnitsEach);
    // An entity granted from a queue block still stands there, so it leaves along the queue's
    // route, which leads to this block's Enter.
    if (QueueBlock)
        QueueBlock->Leave(Entity);
    else
        Leave(Entity);
}

BlockState tSeizeBlock::State() const
{
    BlockState s = tBlock::State();
    // A queue in front reports the waiting entities itself, so they are not shown twice.
    s.Waiting = QueueBlock ? 0 : OwnLine.Length;
    s.Busy = Resource ? Resource->Units.Busy : 0;
    s.Capacity = Resource ? Resource->Units.Capacity : 0;
    return s;
}

void tReleaseBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    const BlockSpec& b = Place.Spec();
    Resource = blockOf<tResourceBlock>(Place.Simulation.Blocks.at(Place.Model.IndexOf(b.Resource)),
                                       b.Resource);
}

void tReleaseBlock::Enter(tFlowEntity& Entity)
{
    double& held = Entity.Values.at(Resource->HoldAt);
    if (held <= 0.0)
        throw EKarvel("entity " + std::to_string(Entity.Number) + " reaches '" + BlockAgent().Name +
                      "' to release '" + Resource->BlockAgent().Name +
                      "', of which it holds no unit");
    Resource->Units.Change(-static_cast<std::int64_t>(held), Now());
    // held refers into the entity, so it must be cleared before Leave gives the entity away.
    held = 0.0;
    Leave(Entity);
    // Comes after the units are back, as Grant looks at what is free now.
    Resource->Grant();
}

tDelayBlock::tDelayBlock(tKVLStream& Stream) : tBlock(Stream)
{
    LoadGenerators(Stream, Generators);
    Stream.Load(Inside);
}

void tDelayBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    StoreGenerators(Stream, Generators);
    Stream.Save(Inside);
}

void tDelayBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    std::size_t next = 0;
    Durations.Link(Place, "duration", !Loaded, Generators, next);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    Durations.Cut = f.Cut("duration");
    InsideFigure = f.Busy;
    // Inside may come from a checkpoint, and a negative count cannot be one of entities.
    if (Inside < 0)
        throw EKarvel("block '" + Place.Spec().Name + "' holds fewer than no entities");
}

void tDelayBlock::Enter(tFlowEntity& Entity)
{
    ++Inside;
    if (InsideFigure)
        InsideFigure->Set(Now(), static_cast<double>(Inside));
    // A delay has no units and no line: any number of entities wait side by side, each for its own
    // duration.
    Wait(Entity, Durations.Duration(Entity, *this));
}

void tDelayBlock::Waited(tFlowEntity& Entity)
{
    --Inside;
    if (InsideFigure)
        InsideFigure->Set(Now(), static_cast<double>(Inside));
    Leave(Entity);
}

BlockState tDelayBlock::State() const
{
    BlockState s = tBlock::State();
    s.Inside = Inside;
    return s;
}

tServerBlock::tServerBlock(tKVLStream& Stream) : tSeizePoint(Stream)
{
    LoadGenerators(Stream, Generators);
    Stream.Load(Units.Busy);
}

// The stream constructor reads in this same order: the base with its line, the generators, then
// the busy count. A change here needs the same change there.
void tServerBlock::Store(tKVLStream& Stream) const
{
    tSeizePoint::Store(Stream);
    StoreGenerators(Stream, Generators);
    Stream.Save(Units.Busy);
}

void tServerBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    linkLine(OwnLine, Place, *this, "queue_capacity");
    std::size_t next = 0;
    Durations.Link(Place, "duration", !Loaded, Generators, next);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    Durations.Cut = f.Cut("duration");
    Units.Capacity = Place.Integer("capacity");
    Units.BusyFigure = f.Busy;
    Units.Share = f.Share;
    // Needs Capacity, so it must follow the line that sets it.
    checkUnits(Units, Place.Spec().Name);
}

void tServerBlock::Enter(tFlowEntity& Entity)
{
    Arrive(Entity);
}

// Called from Arrive or TakeNext. An entity from a queue block goes straight to this block's
// timer, without passing through Enter.
void tServerBlock::Granted(tFlowEntity& Entity)
{
    Units.Change(1, Now());
    Wait(Entity, Durations.Duration(Entity, *this));
}

void tServerBlock::Waited(tFlowEntity& Entity)
{
    // The unit must be free before TakeNext looks for one. One entity finished makes room for one
    // more, so a single call is enough.
    Units.Change(-1, Now());
    Leave(Entity);
    (void)TakeNext();
}

BlockState tServerBlock::State() const
{
    BlockState s = tBlock::State();
    s.Waiting = QueueBlock ? 0 : OwnLine.Length;
    s.Busy = Units.Busy;
    s.Capacity = Units.Capacity;
    // An entity in service holds exactly one unit, so the busy units are also the entities inside.
    s.Inside = Units.Busy;
    return s;
}

tBranchBlock::tBranchBlock(tKVLStream& Stream) : tBlock(Stream)
{
    LoadGenerators(Stream, Generators);
}

void tBranchBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    StoreGenerators(Stream, Generators);
}

void tBranchBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    const BlockSpec& b = Place.Spec();
    Cumulative.clear();
    When.clear();
    if (b.Find("probabilities")) {
        double sum = 0.0;
        // Keeps running sums: 0.2, 0.5, 0.3 become 0.2, 0.7, 1.0, against which Enter compares one
        // draw.
        for (double p :
             std::get<std::vector<double>>(std::get<ScenarioValue>(Place.Value("probabilities"))))
            Cumulative.push_back(sum += p);
        // The returned pointer is not kept, because this is the block's first generator and Enter
        // takes it from the front of the list.
        Distribution uniform;
        uniform.Kind = DistributionKind::Uniform;
        uniform.High = 1.0;
        std::size_t next = 0;
        (void)generatorFor(uniform, !Loaded, Generators, next, b.Name + ".probabilities");
    }
    for (const std::string& condition : b.When)
        try {
            When.push_back(
                std::make_unique<tExpression>(condition, Place.Simulation.Layout.Attributes));
        } catch (const std::invalid_argument& e) {
            throw EKarvel("block '" + b.Name + "': " + condition + ": " + e.what());
        }
}

void tBranchBlock::Enter(tFlowEntity& Entity)
{
    std::size_t route = 0;
    if (!When.empty()) {
        // The route when no condition holds is the one after theirs: with two conditions, number
        // 2. If the model has none there, Leave raises.
        route = When.size();
        for (std::size_t k = 0; k < When.size(); ++k) {
            double holds = 0.0;
            try {
                holds = When[k]->Evaluate(Entity.Values);
            } catch (const std::invalid_argument& e) {
                throw EKarvel("entity " + std::to_string(Entity.Number) + " at '" +
                              BlockAgent().Name + "': " + e.what());
            }
            // Anything but zero counts as true, and the first such condition wins, so the order of
            // the conditions matters.
            if (holds != 0.0) {
                route = k;
                break;
            }
        }
    } else {
        const double u = Generators.front()->Generate();
        // The last route is what remains when no earlier sum exceeds u, so a total rounded to just
        // under 1 still leaves no draw without a route. With sums 0.2, 0.7, 1.0, a draw of 0.65
        // takes route 1 and 0.7 takes route 2.
        route = Cumulative.size() - 1;
        for (std::size_t k = 0; k + 1 < Cumulative.size(); ++k)
            if (u < Cumulative[k]) {
                route = k;
                break;
            }
    }
    Leave(Entity, route);
}

tAssignBlock::tAssignBlock(tKVLStream& Stream) : tBlock(Stream)
{
    LoadGenerators(Stream, Generators);
}

void tAssignBlock::Store(tKVLStream& Stream) const
{
    tBlock::Store(Stream);
    StoreGenerators(Stream, Generators);
}

void tAssignBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    std::size_t next = 0;
    Setter.Link(Place, !Loaded, Generators, next);
}

void tAssignBlock::Enter(tFlowEntity& Entity)
{
    Setter.Apply(Entity);
    Leave(Entity);
}

void tSinkBlock::Link(const BlockPlace& Place)
{
    tBlock::Link(Place);
    const auto& f = Place.Simulation.FiguresOf(Place.Index);
    CountFigure = f.Count;
    TimeFigure = f.Time;
}

BlockState tSinkBlock::State() const
{
    BlockState s = tBlock::State();
    s.Count = CountFigure ? *CountFigure : 0;
    return s;
}

void tSinkBlock::Enter(tFlowEntity& Entity)
{
    if (Counting()) {
        const double time = toTime(Now() - Entity.Created);
        if (CountFigure)
            ++*CountFigure;
        if (TimeFigure)
            TimeFigure->Add(time);
        const tFlowSimulation& flow = Flow();
        // A negative type becomes a huge number here and fails the range check below.
        const auto type = static_cast<std::size_t>(Entity.Type);
        if (type < flow.TypeCounts.size() && flow.TypeCounts[type]) {
            ++*flow.TypeCounts[type];
            // TypeTimes runs parallel to TypeCounts, and a type with a count must have a time
            // figure too, as only the count is tested.
            flow.TypeTimes[type]->Add(time);
        }
    }
    // Runs past the horizon as well, since the entity leaves the model whether it is counted or
    // not, and before the delete, as it still needs the entity.
    Flow().Left(Entity);
    delete &Entity;
}
