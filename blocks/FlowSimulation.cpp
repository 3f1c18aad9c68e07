#include "blocks/FlowSimulation.h"

#include "checkpoint/SavedSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/run/Rows.h"
#include "kernel/Waiting.h"
#include "persistence/ClassRegister.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <typeinfo>

namespace {

constexpr std::int32_t bossId = 1;

std::int32_t agentId(std::size_t Index)
{
    return static_cast<std::int32_t>(100 * (Index + 1));
}

void addName(std::vector<std::string>& Names, const std::string& Name)
{
    if (!Name.empty() && std::find(Names.begin(), Names.end(), Name) == Names.end())
        Names.push_back(Name);
}

// A new manager of Block's kind in Agent.
tBlock* newBlock(const BlockPlace& Place, tBlockAgent* Agent)
{
    const std::int32_t id = agentId(Place.Index) + 1;
    switch (Place.Spec().Kind) {
    case BlockKind::Source:
        return new tSourceBlock(id, Agent);
    case BlockKind::Queue:
        return new tQueueBlock(id, Agent);
    case BlockKind::Resource:
        return new tResourceBlock(id, Agent);
    case BlockKind::Seize:
        return new tSeizeBlock(id, Agent);
    case BlockKind::Release:
        return new tReleaseBlock(id, Agent);
    case BlockKind::Delay:
        return new tDelayBlock(id, Agent);
    case BlockKind::Server:
        return new tServerBlock(id, Agent);
    case BlockKind::Branch:
        return new tBranchBlock(id, Agent);
    case BlockKind::Assign:
        return new tAssignBlock(id, Agent);
    case BlockKind::Sink:
        return new tSinkBlock(id, Agent);
    case BlockKind::Own:
        break;
    }
    const OwnContext context{id, Agent, Place};
    tBlock* block = Place.Spec().Own->Make(context);
    if (!block || block->Agent != Agent)
        throw EKarvel("block '" + Place.Spec().Name + "': its kind made no manager of it");
    return block;
}

// The class a block of Kind has (null for an own kind, which may have any).
const std::type_info* classOf(BlockKind Kind)
{
    switch (Kind) {
    case BlockKind::Source:
        return &typeid(tSourceBlock);
    case BlockKind::Queue:
        return &typeid(tQueueBlock);
    case BlockKind::Resource:
        return &typeid(tResourceBlock);
    case BlockKind::Seize:
        return &typeid(tSeizeBlock);
    case BlockKind::Release:
        return &typeid(tReleaseBlock);
    case BlockKind::Delay:
        return &typeid(tDelayBlock);
    case BlockKind::Server:
        return &typeid(tServerBlock);
    case BlockKind::Branch:
        return &typeid(tBranchBlock);
    case BlockKind::Assign:
        return &typeid(tAssignBlock);
    case BlockKind::Sink:
        return &typeid(tSinkBlock);
    case BlockKind::Own:
        break;
    }
    return nullptr;
}

std::uint64_t fnv(std::uint64_t Hash, std::string_view Text)
{
    for (const char c : Text) {
        Hash ^= static_cast<unsigned char>(c);
        Hash *= 0x100000001b3ull;
    }
    // A separator no text holds.
    Hash ^= 0xff;
    return Hash * 0x100000001b3ull;
}

} // namespace

std::size_t FlowLayout::AttributeAt(std::string_view Name) const noexcept
{
    for (std::size_t i = 0; i < Attributes.size(); ++i)
        if (Attributes[i] == Name)
            return i;
    return npos;
}

FlowLayout LayOutFlow(const FlowModel& Model)
{
    FlowLayout layout;
    std::size_t setting = 0;
    for (const BlockSpec& b : Model.Blocks) {
        layout.FirstSetting.push_back(setting);
        setting += b.Settings.size();
        for (const BlockSetting& s : b.Settings)
            if (s.Key.starts_with("set."))
                addName(layout.Attributes, s.Key.substr(4));
        for (const auto& [attribute, expression] : b.Expressions)
            addName(layout.Attributes, attribute);
        if (b.Kind == BlockKind::Source)
            addName(layout.Types, b.Type.empty() ? b.Name : b.Type);
    }
    for (const BlockSpec& b : Model.Blocks) {
        addName(layout.Attributes, b.Priority);
        addName(layout.Attributes, b.ClassBy);
    }
    std::size_t at = layout.Attributes.size();
    for (const BlockSpec& b : Model.Blocks)
        layout.HoldAt.push_back(b.Kind == BlockKind::Resource ? at++ : FlowLayout::npos);
    layout.Values = at;
    return layout;
}

std::uint64_t FlowFingerprint(const FlowModel& Model)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const BlockSpec& b : Model.Blocks) {
        h = fnv(h, b.Name);
        h = fnv(h, b.Own ? b.Own->Name : std::string(BlockKindName(b.Kind)));
        for (const std::string& to : b.To)
            h = fnv(h, to);
        for (const std::string* part : {&b.LostTo, &b.Resource, &b.Type, &b.Priority, &b.ClassBy})
            h = fnv(h, *part);
        for (const std::string& when : b.When)
            h = fnv(h, when);
        for (const auto& [attribute, expression] : b.Expressions)
            h = fnv(fnv(h, attribute), expression);
        for (const BlockSetting& s : b.Settings)
            h = fnv(fnv(h, s.Key), std::to_string(static_cast<int>(s.Declared.Type)));
    }
    return h;
}

std::int64_t* tFlowSimulation::BlockFigures::Cut(std::string_view Key) const noexcept
{
    for (const auto& [key, collector] : Cuts)
        if (key == Key)
            return collector;
    return nullptr;
}

void tFlowBoss::ProcessMessage(tMessageForm*& Msg)
{
    if (Msg->Code != FlowCodeStart)
        return;
    const tSimTime horizon = static_cast<tFlowSimulation&>(*Simulation).Horizon;
    if (horizon <= 0)
        return;
    auto& end = AsEntity(*Msg);
    end.Due = horizon - Engine().Now;
    end.Addressee = static_cast<tSimComponent*>(Agent->Assistants.First());
    StartAssistant(&end);
}

void tFlowKeeper::ProcessMessage(tMessageForm*& Msg)
{
    if (Msg->Code == CodeStartAssistant) {
        Msg->Code = FlowCodeEnd;
        Hold(Msg, AsEntity(*Msg).Due);
    } else if (Msg->Code == FlowCodeEnd) {
        // Always something to come: a run ends at its end, never for want of messages.
        Hold(Msg, std::max<tSimTime>(Engine().Now, 1));
    }
}

tFlowSimulation::tFlowSimulation(std::shared_ptr<const FlowModel> Model,
                                 const std::vector<ParameterValue>& Values, tSimTime Horizon,
                                 const FlowCollectors& Collectors)
    : Model(std::move(Model)), Layout(LayOutFlow(*this->Model)),
      Fingerprint(FlowFingerprint(*this->Model)), Horizon(Horizon)
{
    auto* boss = new tAgent(bossId, nullptr, this);
    auto* bossManager = new tFlowBoss(bossId + 1, boss);
    new tFlowKeeper(bossId + 2, boss);
    RegisterMessageForm(new tFlowEntity(this));
    for (std::size_t i = 0; i < this->Model->Blocks.size(); ++i) {
        const BlockSpec& b = this->Model->Blocks[i];
        auto* agent = new tBlockAgent(agentId(i), boss, this, b.Name);
        Blocks.push_back(agent);
    }
    figures.resize(Blocks.size());
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        const BlockPlace place{*this->Model, i, Values, Layout.FirstSetting[i], *this};
        tBlockAgent* agent = Blocks[i];
        tBlock* block = newBlock(place, agent);
        new tBlockTimer(agentId(i) + 2, agent);
        if (place.Spec().Kind == BlockKind::Source)
            static_cast<tSourceBlock*>(block)->Arrivals = new tArrivals(agentId(i) + 3, agent);
    }
    link(Values, Collectors);
    auto* start = new tFlowEntity(this);
    start->Code = FlowCodeStart;
    start->Addressee = boss;
    bossManager->Send(start);
    for (tBlockAgent* agent : Blocks)
        if (dynamic_cast<tSourceBlock*>(&agent->Block()))
            agent->Block().Start();
}

tFlowSimulation::tFlowSimulation(tKVLStream& Stream) : tSimulation(Stream)
{
    Stream.Load(Fingerprint);
    Stream.Load(Horizon);
    Stream.Load(Entities);
}

void tFlowSimulation::Store(tKVLStream& Stream) const
{
    tSimulation::Store(Stream);
    Stream.Save(Fingerprint);
    Stream.Save(Horizon);
    Stream.Save(Entities);
}

void tFlowSimulation::AfterLoad()
{
    const auto refuse = [](const std::string& Cause) {
        throw EKarvel("the checkpoint holds no block model: " + Cause);
    };
    if (!BossAgent || BossAgent->Id != bossId || !dynamic_cast<tFlowBoss*>(BossAgent->Manager) ||
        BossAgent->Assistants.Count() != 1 ||
        !dynamic_cast<tFlowKeeper*>(BossAgent->Assistants.First()))
        refuse("its boss is not a block model's");
    if (Horizon < 0 || Entities < 0)
        refuse("a horizon or a count below 0");
    Blocks.clear();
    for (tAgent* child : BossAgent->Children) {
        auto* agent = dynamic_cast<tBlockAgent*>(child);
        if (!agent || !dynamic_cast<tBlock*>(agent->Manager) || !agent->Children.empty())
            refuse("an agent that is no block");
        std::size_t timers = 0;
        for (tNode* a = agent->Assistants.First(); a; a = static_cast<tNode*>(a->NextItem())) {
            if (dynamic_cast<tBlockTimer*>(a))
                ++timers;
            else if (!dynamic_cast<tArrivals*>(a) || !dynamic_cast<tSourceBlock*>(agent->Manager))
                refuse("block '" + agent->Name + "' has an assistant of another block");
        }
        if (timers != 1)
            refuse("block '" + agent->Name + "' has no timer of its own");
        Blocks.push_back(agent);
    }
    if (AgentList.Count() != Blocks.size() + 1)
        refuse("agents outside its tree");
}

void tFlowSimulation::Relink(std::shared_ptr<const FlowModel> Model,
                             const std::vector<ParameterValue>& Values,
                             const FlowCollectors& Collectors)
{
    if (FlowFingerprint(*Model) != Fingerprint || Model->Blocks.size() != Blocks.size())
        throw EKarvel("the checkpoint was saved from another block model than " +
                      (Model->File.empty() ? Model->Title : Model->File));
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        const BlockSpec& b = Model->Blocks[i];
        const std::type_info* kind = classOf(b.Kind);
        if (Blocks[i]->Name != b.Name || (kind && typeid(*Blocks[i]->Manager) != *kind))
            throw EKarvel("the checkpoint's block " + std::to_string(i + 1) + " is not '" + b.Name +
                          "' of the model");
    }
    this->Model = std::move(Model);
    Layout = LayOutFlow(*this->Model);
    figures.assign(Blocks.size(), {});
    link(Values, Collectors);
    // Blocks read the values of the entities that reach them.  The messages that start
    // blocks, a source's pattern of arrivals and the end of the run have none.
    ForEachWaitingMessage(*this, [&](tMessageForm& Msg, const tDummy&) {
        if (auto* entity = dynamic_cast<tFlowEntity*>(&Msg);
            entity && Msg.Code != FlowCodeStart && !dynamic_cast<tArrivals*>(Msg.Addressee) &&
            !dynamic_cast<tFlowKeeper*>(Msg.Addressee))
            CheckLoaded(*entity, "");
    });
}

void tFlowSimulation::CheckLoaded(const tFlowEntity& Entity, std::string_view At) const
{
    if (Entity.Values.size() != Layout.Values)
        throw EKarvel("the checkpoint's entity " + std::to_string(Entity.Number) +
                      (At.empty() ? "" : " waiting at '" + std::string(At) + "'") + " has " +
                      std::to_string(Entity.Values.size()) + " values, not the model's " +
                      std::to_string(Layout.Values));
}

void tFlowSimulation::link(const std::vector<ParameterValue>& Values,
                           const FlowCollectors& Collectors)
{
    Rows = Collectors.Rows;
    Handles = Collectors.Handles;
    TypeTimes.assign(Layout.Types.size(), nullptr);
    TypeCounts.assign(Layout.Types.size(), nullptr);
    if (Collectors.Figures && Collectors.Handles) {
        FigureSet& set = *Collectors.Figures;
        const FlowHandles& h = *Collectors.Handles;
        auto count = [&](CountHandle F) { return F.Index == NoFigure ? nullptr : &set[F]; };
        auto tally = [&](TallyHandle F) { return F.Index == NoFigure ? nullptr : &set[F]; };
        auto level = [&](LevelHandle F) { return F.Index == NoFigure ? nullptr : &set[F]; };
        for (std::size_t i = 0; i < Blocks.size(); ++i) {
            const BlockHandles& b = h.Blocks.at(i);
            BlockFigures& f = figures[i];
            f.Created = count(b.Created);
            f.Lost = count(b.Lost);
            f.Count = count(b.Count);
            f.Wait = tally(b.Wait);
            f.Time = tally(b.Time);
            f.Queue = level(b.Queue);
            f.Busy = level(b.Busy);
            f.Share = b.Share.Index == NoFigure ? nullptr : &set[b.Share];
            for (const auto& [key, cut] : b.Cuts)
                f.Cuts.emplace_back(key, count(cut));
            const auto& own = Model->Blocks[i].Own;
            for (const auto& [name, index] : b.Own) {
                void* collector = nullptr;
                for (const OwnFigure& o : own->Figures) {
                    if (o.Name != name)
                        continue;
                    switch (o.Kind) {
                    case FigureKind::Count:
                        collector = &set[CountHandle{index}];
                        break;
                    case FigureKind::Tally:
                        collector = &set[TallyHandle{index}];
                        break;
                    case FigureKind::Level:
                        collector = &set[LevelHandle{index}];
                        break;
                    case FigureKind::Busy:
                        collector = &set[BusyHandle{index}];
                        break;
                    }
                }
                f.Own.emplace_back(name, collector);
            }
        }
        for (std::size_t t = 0; t < h.TypeCount.size(); ++t) {
            TypeCounts[t] = count(h.TypeCount[t]);
            TypeTimes[t] = tally(h.TypeTime[t]);
        }
    }
    // Lines first: a queue block links its point's line to its own.
    for (tBlockAgent* agent : Blocks)
        if (auto* point = dynamic_cast<tSeizePoint*>(&agent->Block())) {
            point->Line = &point->OwnLine;
            point->QueueBlock = nullptr;
        }
    for (std::size_t i = 0; i < Blocks.size(); ++i)
        Blocks[i]->Block().Link({*Model, i, Values, Layout.FirstSetting[i], *this});
}

std::vector<BlockState> tFlowSimulation::States() const
{
    std::vector<BlockState> states;
    for (const tBlockAgent* agent : Blocks)
        states.push_back(agent->Block().State());
    return states;
}

std::vector<BlockState> FlowStates(const tSimulation& Simulation)
{
    const auto* flow = dynamic_cast<const tFlowSimulation*>(&Simulation);
    return flow ? flow->States() : std::vector<BlockState>{};
}

void tFlowSimulation::Created(tFlowEntity& Entity)
{
    Entity.Number = ++Entities;
    if (Rows) {
        Rows->Open(Entity.Number);
        Rows->Set(Entity.Number, Handles->Created, Entity.Created);
    }
}

void tFlowSimulation::Left(const tFlowEntity& Entity)
{
    if (Rows) {
        Rows->Set(Entity.Number, Handles->Left, MessageManager->Now);
        Rows->Close(Entity.Number);
    }
}

void RegisterBlockClasses()
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    RegisterCheckpointClasses();
    ClassRegister.Insert(ClassRefOf<tFlowSimulation, true>("tFlowSimulation"));
    ClassRegister.Insert(ClassRefOf<tFlowBoss>("tFlowBoss"));
    ClassRegister.Insert(ClassRefOf<tFlowKeeper>("tFlowKeeper"));
    ClassRegister.Insert(ClassRefOf<tFlowEntity>("tFlowEntity"));
    ClassRegister.Insert(ClassRefOf<tBlockAgent>("tBlockAgent"));
    ClassRegister.Insert(ClassRefOf<tBlockTimer>("tBlockTimer"));
    ClassRegister.Insert(ClassRefOf<tArrivals>("tArrivals"));
    ClassRegister.Insert(ClassRefOf<tSourceBlock>("tSourceBlock"));
    ClassRegister.Insert(ClassRefOf<tQueueBlock>("tQueueBlock"));
    ClassRegister.Insert(ClassRefOf<tResourceBlock>("tResourceBlock"));
    ClassRegister.Insert(ClassRefOf<tSeizeBlock>("tSeizeBlock"));
    ClassRegister.Insert(ClassRefOf<tReleaseBlock>("tReleaseBlock"));
    ClassRegister.Insert(ClassRefOf<tDelayBlock>("tDelayBlock"));
    ClassRegister.Insert(ClassRefOf<tServerBlock>("tServerBlock"));
    ClassRegister.Insert(ClassRefOf<tBranchBlock>("tBranchBlock"));
    ClassRegister.Insert(ClassRefOf<tAssignBlock>("tAssignBlock"));
    ClassRegister.Insert(ClassRefOf<tSinkBlock>("tSinkBlock"));
}
