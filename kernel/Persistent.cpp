#include "kernel/Persistent.h"

#include "kernel/Simulation.h"
#include "persistence/DynArray.h"
#include "persistence/ObjectStream.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
tNode* castItem(tDummy* Object)
{
    return dynamic_cast<T*>(Object);
}

tNode* newNodeStandIn()
{
    return new tNode;
}

// The calendar's destructor takes its nodes for messages, stand-ins included.
tNode* newMessageStandIn()
{
    return new tMessageForm(static_cast<tSimulation*>(nullptr));
}

// Item's object, checked to be a free object of class Items, now owned by the container.
tNode* takeItem(tKVLStream& Stream, const tStreamItem& Item, const char* Field,
                const tItemClass& Items)
{
    tNode* node = Items.Cast(Item.Object);
    if (!node)
        throw EKarvel(WrongClassText(Field, StreamClassName(Items.Type),
                                     StreamClassName(typeid(*Item.Object))));
    // Linking an object that is already in a list or heap would break both.
    if (!node->IsFree())
        throw EKarvel(AlreadyOwnedText(Field, Item.Number));
    Stream.Adopt(Item, Field);
    return node;
}

// The header of a dynamic array of 8 entries of 4 bytes, then 32 zero bytes: what a
// stack writes for its entry array, whose contents carry no meaning in a stream.
alignas(8) constexpr unsigned char storedEntryBlock[8 + 32] = {0, 0, 0, 0, 8, 0, 4, 0};

constexpr std::string_view StackDepthText = "tStack.Depth above 8";

} // namespace

constinit const tItemClass AnyNodeItems{typeid(tNode), &castItem<tNode>, &newNodeStandIn};
constinit const tItemClass MessageItems{typeid(tMessageForm), &castItem<tMessageForm>,
                                        &newMessageStandIn};

std::string AbstractCallText(std::string_view Class, std::string_view Operation)
{
    return "Abstract operation " + std::string(Class) + "." + std::string(Operation) + " called";
}

// ---- lists and heaps ----------------------------------------------------------------

tKVLList::tKVLList(tKVLStream& Stream) : tBase(Stream)
{
    try {
        LoadItems(Stream, "tKVLList", AnyNodeItems);
    } catch (...) {
        Clear(); // the destructor does not run for an object whose constructor failed
        throw;
    }
}

void tKVLList::Store(tKVLStream& Stream) const
{
    tBase::Store(Stream);
    for (const tBase* item = Next; item != this; item = item->Next)
        Stream.SaveObject(item);
    Stream.SaveObject(nullptr);
}

void tKVLList::LoadItems(tKVLStream& Stream, const char* Field, const tItemClass& Items)
{
    for (;;) {
        const tStreamItem item = Stream.LoadItem();
        if (!item.Object)
            return;
        if (item.Complete) {
            LastIn(takeItem(Stream, item, Field, Items));
            continue;
        }
        // An enclosing object, still being loaded: a stand-in keeps its place.
        tNode* standIn = Items.NewStandIn();
        LastIn(standIn);
        Stream.WhenLoaded([&Stream, item, Field, &Items, standIn] {
            tNode* node = takeItem(Stream, item, Field, Items);
            node->Prev = standIn->Prev;
            node->Next = standIn->Next;
            node->Prev->Next = node;
            node->Next->Prev = node;
            standIn->Prev = standIn->Next = standIn;
            delete standIn;
        });
    }
}

tHeap::tHeap(tKVLStream& Stream) : tHeap(Stream, "tHeap", AnyNodeItems) {}

tHeap::tHeap(tKVLStream& Stream, const char* Field, const tItemClass& Items) : tDummy(Stream)
{
    try {
        LoadNodes(Stream, Field, Items);
    } catch (...) {
        while (tBase* node = ExtractFirst())
            delete node;
        throw;
    }
}

void tHeap::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    // Reordering keeps what the heap holds and the order it returns it in.
    auto& heap = const_cast<tHeap&>(*this);
    if (tBase* first = heap.ExtractFirst()) {
        tBase* last = first;
        while (tBase* node = heap.ExtractFirst()) {
            last->Prev = node;
            last->Next = nullptr;
            last = node;
        }
        last->Prev = nullptr;
        last->Next = nullptr;
        heap.Root = first;
    }
    for (const tBase* node = Root; node; node = node->Prev)
        Stream.SaveObject(node);
    Stream.SaveObject(nullptr);
}

void tHeap::LoadNodes(tKVLStream& Stream, const char* Field, const tItemClass& Items)
{
    // A chain: every node's only child is the node read after it.
    tBase** link = &Root;
    std::vector<std::pair<tNode*, tStreamItem>> standIns;
    for (;;) {
        const tStreamItem item = Stream.LoadItem();
        if (!item.Object)
            break;
        tNode* node;
        if (item.Complete) {
            node = takeItem(Stream, item, Field, Items);
        } else {
            if (standIns.size() == standIns.capacity())
                standIns.reserve(2 * standIns.size() + 4); // then the stand-in cannot be lost
            node = Items.NewStandIn();
            standIns.emplace_back(node, item);
        }
        node->Prev = nullptr;
        node->Next = nullptr;
        *link = node;
        link = &node->Prev;
    }
    if (standIns.empty())
        return;
    Stream.WhenLoaded([this, &Stream, standIns = std::move(standIns), Field, &Items] {
        std::size_t next = 0;
        for (tBase** at = &Root; *at && next < standIns.size(); at = &(*at)->Prev) {
            const auto [standIn, item] = standIns[next];
            if (*at != standIn)
                continue;
            ++next;
            tNode* node = takeItem(Stream, item, Field, Items);
            node->Prev = standIn->Prev;
            node->Next = nullptr;
            *at = node;
            standIn->Prev = standIn->Next = standIn;
            delete standIn;
        }
    });
}

// ---- messages -----------------------------------------------------------------------

tStack::tStack(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(Depth);
    if (Depth > Capacity)
        throw EKarvel(std::string(StackDepthText));
    void* stored = Stream.LoadArray(); // replaced by the entries that follow
    DynFree(stored);
    for (tManager*& item : Items)
        Stream.LoadReference(item, "tStack.Items");
}

void tStack::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(Depth);
    Stream.SaveArray(storedEntryBlock + 8);
    for (std::uint8_t k = 0; k < Capacity; ++k)
        Stream.SaveObject(k < Depth ? Items[k] : nullptr);
}

tMessageForm::tMessageForm(tKVLStream& Stream)
    : tNode(Stream), Owner(nullptr), FormNumber(0), FormLetter(0)
{
    Stream.LoadReference(Sender, "tMessageForm.Sender");
    Stream.LoadReference(Addressee, "tMessageForm.Addressee");
    Stream.LoadOwned(ReturnStack, "tMessageForm.ReturnStack", false);
    Stream.Load(Serial);
    Stream.LoadString(FormName);
    Stream.LoadReference(Owner, "tMessageForm.Owner");
    Context = Stream.LoadObject();
    Stream.Load(Time);
    unsigned char block[8];
    Stream.LoadValue(block, sizeof block);
    std::memcpy(&Priority, block, 4);
    std::memcpy(&Code, block + 4, 4);
    Stream.Load(Code);
    Stream.Load(Param1);
    Stream.Load(Param2);
    Stream.Load(AssistantId);
    Attachment = Stream.LoadObject();
}

void tMessageForm::Store(tKVLStream& Stream) const
{
    tNode::Store(Stream);
    Stream.SaveObject(Sender);
    Stream.SaveObject(Addressee);
    Stream.SaveObject(ReturnStack.get());
    Stream.Save(Serial);
    Stream.SaveString(FormName);
    Stream.SaveObject(Owner);
    Stream.SaveObject(Context);
    Stream.Save(Time);
    unsigned char block[8];
    std::memcpy(block, &Priority, 4);
    std::memcpy(block + 4, &Code, 4);
    Stream.SaveValue(block, sizeof block);
    Stream.Save(Code);
    Stream.Save(Param1);
    Stream.Save(Param2);
    Stream.Save(AssistantId);
    Stream.SaveObject(Attachment);
}

// ---- the calendar ---------------------------------------------------------------------

tHeapCalendar::tHeapCalendar(tKVLStream& Stream) : tDummy(Stream)
{
    try {
        LoadMessages(Stream, "tHeapCalendar");
    } catch (...) {
        while (tMessageForm* msg = ExtractFirst())
            delete msg;
        throw;
    }
}

void tHeapCalendar::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    std::vector<tEntry> inOrder(Entries.begin() + Vacant, Entries.end());
    std::sort(inOrder.begin(), inOrder.end(), Precedes);
    for (const tEntry& entry : inOrder)
        Stream.SaveObject(entry.Msg);
    Stream.SaveObject(nullptr);
}

void tHeapCalendar::LoadMessages(tKVLStream& Stream, const char* Field)
{
    // Every message read waits here at once (a stand-in for one still being loaded), so
    // that a failed load destroys what it took and refuses a message read twice.  The
    // keys are taken once every message is whole.
    settle();
    std::vector<std::pair<std::size_t, tStreamItem>> standIns;
    for (;;) {
        const tStreamItem item = Stream.LoadItem();
        if (!item.Object)
            break;
        makeRoom();
        auto* msg =
            static_cast<tMessageForm*>(item.Complete ? takeItem(Stream, item, Field, MessageItems)
                                                     : MessageItems.NewStandIn());
        const std::uint32_t slot = takeFreeSlot();
        take(*msg, slot);
        SlotPlaces[slot] = static_cast<std::uint32_t>(Entries.size());
        Entries.push_back({0, 0, msg, slot});
        if (!item.Complete)
            standIns.emplace_back(Entries.size() - 1, item);
    }
    if (standIns.empty()) {
        if (!Entries.empty())
            keyInOrder();
        return;
    }
    Stream.WhenLoaded([this, &Stream, standIns = std::move(standIns), Field] {
        for (const auto& [at, item] : standIns) {
            tMessageForm* standIn = Entries[at].Msg;
            auto* msg = static_cast<tMessageForm*>(takeItem(Stream, item, Field, MessageItems));
            Entries[at].Msg = msg;
            take(*msg, standIn->CalendarSlot);
            letGo(*standIn);
            delete standIn;
        }
        keyInOrder();
    });
}

// ---- components ---------------------------------------------------------------------

tEntity::tEntity(tKVLStream& Stream) : tNode(Stream), Id(0), Serial(0)
{
    Stream.Load(Id);
}

void tEntity::Store(tKVLStream& Stream) const
{
    tNode::Store(Stream);
    Stream.Save(Id);
}

tMsgComponent::tMsgComponent(tKVLStream& Stream) : tAgentComponent(Stream)
{
    Role = tRole::Messenger;
    Stream.LoadReference(Simulation, "tMsgComponent.Simulation");
    Stream.LoadString(FileName);
    if (!FileName.empty())
        Stream.LoadOwned(Net, "tMsgComponent.Net", true);
}

void tMsgComponent::Store(tKVLStream& Stream) const
{
    tAgentComponent::Store(Stream);
    Stream.SaveObject(Simulation);
    Stream.SaveString(FileName);
    if (!FileName.empty())
        Stream.SaveObject(Net.get());
}

tManager::tManager(tKVLStream& Stream) : tMsgComponent(Stream)
{
    Role = tRole::Manager;
    Stream.LoadEmbedded(Mailbox, "tManager.Mailbox",
                        [&] { Mailbox.LoadItems(Stream, "tManager.Mailbox", MessageItems); });
}

void tManager::Store(tKVLStream& Stream) const
{
    tMsgComponent::Store(Stream);
    Stream.SaveEmbedded(Mailbox, "tManager.Mailbox");
}

void tPlainMsgComponent::ProcessMessage(tMessageForm*&)
{
    throw EKarvel(AbstractCallText("tMsgComponent", "ProcessMessage"));
}

void tPlainMsgComponent::Send(tMessageForm*)
{
    throw EKarvel(AbstractCallText("tMsgComponent", "Send"));
}

void tPlainManager::ProcessMessage(tMessageForm*&)
{
    throw EKarvel(AbstractCallText("tManager", "ProcessMessage"));
}

void tPlainContinualAssistant::ProcessMessage(tMessageForm*&)
{
    throw EKarvel(AbstractCallText("tContinualAssistant", "ProcessMessage"));
}

void tPlainInstantAssistant::Execute()
{
    throw EKarvel(AbstractCallText("tInstantAssistant", "Execute"));
}

// ---- directories and the simulation -------------------------------------------------

tAddrStr::tAddrStr(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.LoadString(Name);
    Stream.LoadReference(Component, "tAddrStr.Component");
    Stream.Load(Value);
}

void tAddrStr::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.SaveString(Name);
    Stream.SaveObject(Component);
    Stream.Save(Value);
}

tMessageManager::tMessageManager(tKVLStream& Stream) : tDummy(Stream), Simulation(nullptr)
{
    Stream.Load(LastSerial);
    Stream.Load(MailboxCount);
    Stream.Load(ManagerCount);
    Stream.Load(LastRoundTime);
    Stream.Load(Now);
    Stream.Load(Stopped);
    Stream.LoadEmbedded(Calendar, "tMessageManager.Calendar",
                        [&] { Calendar.LoadMessages(Stream, "tMessageManager.Calendar"); });
    Stream.LoadEmbedded(ImmediateList, "tMessageManager.ImmediateList", [&] {
        ImmediateList.LoadItems(Stream, "tMessageManager.ImmediateList", MessageItems);
    });
    Stream.LoadReference(Simulation, "tMessageManager.Simulation");
}

void tMessageManager::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    // A stop request belongs to the run it was made in, not to the stored engine.
    const_cast<tMessageManager*>(this)->Stopped = false;
    Stream.Save(LastSerial);
    Stream.Save(MailboxCount);
    Stream.Save(ManagerCount);
    Stream.Save(LastRoundTime);
    Stream.Save(Now);
    Stream.Save(Stopped);
    Stream.SaveEmbedded(Calendar, "tMessageManager.Calendar");
    Stream.SaveEmbedded(ImmediateList, "tMessageManager.ImmediateList");
    Stream.SaveObject(Simulation);
}

tSimulation::tSimulation(tKVLStream& Stream)
    : tDummy(Stream), YellowPages(std::make_unique<tYellowPages>())
{
    Stream.LoadOwned(MessageManager, "tSimulation.MessageManager", false);
    Stream.LoadEmbedded(FormList, "tSimulation.FormList",
                        [&] { FormList.LoadItems(Stream, "tSimulation.FormList", MessageItems); });
    std::uint32_t count;
    Stream.Load(count);
    // Entries are read one by one: a count that the file cannot back fails at its end
    // instead of reserving memory for it.
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t at = AddressList.size();
        AddressList.emplace_back();
        Stream.LoadOwned<tAddrStr>("tSimulation.AddressList", false,
                                   [this, at](tAddrStr* entry) { AddressList[at].reset(entry); });
    }
    Initialized = true;
}

void tSimulation::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.SaveObject(MessageManager.get());
    Stream.SaveEmbedded(FormList, "tSimulation.FormList");
    Stream.Save(std::uint32_t(AddressList.size()));
    for (const auto& entry : AddressList)
        Stream.SaveObject(entry.get());
}

// ---- registration -------------------------------------------------------------------

void RegisterListClasses()
{
    ReserveFrameworkClasses();
    ClassRegister.Insert(ClassRefOf<tBase>("tBase"));
    ClassRegister.Insert(ClassRefOf<tKVLList>("tKVLList"));
}

void RegisterKernelClasses()
{
    RegisterListClasses();
    ClassRegister.Insert(ClassRefOf<tKVLList>("tKVLList"));
    ClassRegister.Insert(ClassRefOf<tStack>("tStack"));
    ClassRegister.Insert(ClassRefOf<tMessageForm>("tMessageForm"));
    ClassRegister.Insert(ClassRefOf<tEntity>("tEntity"));
    ClassRegister.Insert(ClassRefOf<tPlainInstantAssistant>("tInstantAssistant"));
    ClassRegister.Insert(ClassRefOf<tPlainMsgComponent>("tMsgComponent"));
    ClassRegister.Insert(ClassRefOf<tMessageManager>("tMessageManager"));
    ClassRegister.Insert(ClassRefOf<tAddrStr>("tAddrStr"));
    // Components' destructors still reach their simulation.
    ClassRegister.Insert(ClassRefOf<tSimulation, true>("tSimulation"));
    ClassRegister.Insert(ClassRefOf<tMailBox>("tMailBox"));
    ClassRegister.Insert(ClassRefOf<tPlainManager>("tManager"));
    ClassRegister.Insert(ClassRefOf<tPlainContinualAssistant>("tContinualAssistant"));
    ClassRegister.Insert(ClassRefOf<tHeapCalendar>("tHeapCalendar"));
    ClassRegister.Insert(ClassRefOf<tNode>("tNode"));
    ClassRegister.Insert(ClassRefOf<tDummy>("tDummy"));
}
