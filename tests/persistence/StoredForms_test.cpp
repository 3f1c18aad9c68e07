/*
 * Checks what each kernel and generator class writes to a stream and what a loaded object gets
 * back. tWorld supplies a connected simulation state, and roundTrip saves a root, loads it and
 * saves it again, expecting identical bytes. Since identical bytes say nothing about fields that
 * are never written, separate tests look at the loaded state, at what is reset, and at the exact
 * bytes of a message and of a calendar. The calendar and generator tests also run the loaded
 * objects on, to see that they behave like the originals.
 */
#include "StreamTesting.h"

#include "persistence/DynArray.h"
#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A small depot-like state built with the kernel's own objects: two agents with plain
// managers, an assistant, messages waiting in each of the kernel's queues, registered
// forms and names.
struct tWorld {
    // The order of these members matters: the initializers below use sim, boss and shop, which
    // must exist by then. Destruction runs the other way, so component and instant go before the
    // simulation they were built in.
    tSimulation sim;
    tAgent* boss = new tAgent(100, nullptr, &sim);
    tAgent* shop = new tAgent(500, boss, &sim);
    tPlainManager* bossManager = new tPlainManager(101, "", boss);
    tPlainManager* shopManager = new tPlainManager(501, "shop.net", shop);
    tPlainContinualAssistant* process = new tPlainContinualAssistant(502, "", shop);
    std::unique_ptr<tPlainMsgComponent> component =
        std::make_unique<tPlainMsgComponent>(503, "", shop);
    std::unique_ptr<tPlainInstantAssistant> instant =
        std::make_unique<tPlainInstantAssistant>(504, shop);
    tMessageForm* form;
    tMessageForm* held;      // in the calendar
    tMessageForm* later;     // in the calendar, shares its attachment with held
    tMessageForm* waiting;   // in the shop manager's mailbox
    tMessageForm* immediate; // in the immediate list

    tWorld()
    {
        tMessageManager& engine = *sim.MessageManager;
        form = new tMessageForm(&sim);
        // The form and the two addresses are reachable from the simulation alone, so they test its
        // own lists. Process is registered second and is therefore expected at index 1 after
        // loading.
        form->FormName = "Repair";
        sim.RegisterMessageForm(form);
        sim.RegisterAddress(shopManager, "Shop", 501);
        sim.RegisterAddress(process, "Process", 502);

        // The return stack is filled from left to right, so bossManager ends up in Items[0] and
        // shopManager in Items[1], with a depth of 2.
        held = message(1005, bossManager, process, {bossManager, shopManager});
        held->Time = 7000;
        // Taking the number from the engine's own counter gives later a higher one than held, as
        // for messages that are scheduled one after the other.
        held->CalendarSeq = ++engine.LastSeq;
        engine.Calendar.Insert(held);
        later = message(1016, shopManager, process, {bossManager});
        later->Time = 9000;
        later->CalendarSeq = ++engine.LastSeq;
        // Both messages now point at one entity, which must be written once and come back as one
        // object. The entity first made for later stays in attachments and is released there.
        later->Attachment = held->Attachment;
        engine.Calendar.Insert(later);
        waiting = message(1006, bossManager, shopManager, {bossManager});
        // A message that refers to itself is the shortest possible cycle: the reference is written
        // while the message is still being written.
        waiting->Context = waiting;
        shopManager->Mailbox.LastIn(waiting);
        immediate = message(65534, shopManager, process, {shopManager});
        engine.ImmediateList.LastIn(immediate);
        // The values differ from one another, so two engine fields swapped between saving and
        // loading would show. Stopped is set to true to prove that saving clears it.
        engine.LastSerial = 9;
        engine.MailboxCount = 1;
        engine.LastRoundTime = 50;
        engine.Now = 60;
        engine.Stopped = true;
    }

    // Makes a message with most fields filled, many from its code so that messages can be told
    // apart: code 1005 gives Serial 5, Param1 1006 and Param2 -1005. The caller puts the message
    // into a queue; its attachment stays with tWorld.
    tMessageForm* message(std::int32_t code, tMsgComponent* sender, tSimComponent* addressee,
                          std::initializer_list<tManager*> returns)
    {
        auto* msg = new tMessageForm(&sim);
        msg->Code = code;
        msg->Sender = sender;
        msg->Addressee = addressee;
        msg->Serial = code - 1000;
        msg->Priority = 2.5f;
        msg->Param1 = code + 1;
        msg->Param2 = -code;
        msg->AssistantId = 502;
        // Kind, FormNumber and FormLetter are not stored. They are non-zero here so that writing
        // them by mistake would be noticed: the second save, made from zeros, would give other
        // bytes.
        msg->Kind = tMessageKind::mkHold;
        msg->FormNumber = 3;
        msg->FormLetter = 'R';
        msg->Attachment = new tEntity(code); // the test keeps these
        attachments.emplace_back(static_cast<tEntity*>(msg->Attachment));
        for (tManager* m : returns)
            msg->ReturnStack->Push(m);
        return msg;
    }

    // Owns the attachments made by message, since the messages only point at them.
    std::vector<std::unique_ptr<tEntity>> attachments;
};

class StoredForms : public ::testing::Test {
protected:
    void SetUp() override { registerFrameworkClasses(); }

    // Save, load, save again: the same bytes.
    static tLoadedGraph roundTrip(const tDummy* root)
    {
        const std::string first = SaveGraphBytes(root);
        tLoadedGraph graph = LoadGraphBytes(first);
        // Different bytes mean that loading lost or changed something that saving writes. A field
        // that is never written passes unnoticed here, so such fields need checks of their own.
        EXPECT_EQ(SaveGraphBytes(graph.Root), first);
        return graph;
    }
};

TEST_F(StoredForms, EveryStoredClassComesBackAsItWasWritten)
{
    // All roots taken from this world are saved one after the other, so saving one must not
    // disturb what the next one reaches.
    tWorld w;
    tKVLList entities;
    entities.LastIn(new tEntity(1));
    // A node beside an entity shows that each item of a list is loaded by its own class name.
    entities.LastIn(new tNode);
    tMailBox box;
    box.LastIn(new tMessageForm(&w.sim));
    tBase base;
    tNode node;
    tDummy dummy;
    tRndm rndm(false);
    rndm.SetSeed(11);
    tUniform uniform(false, 1.0, 2.0);
    tBinomial binomial(false, 3, 0.5);
    tExponential exponential(false, 700.0);
    tErlang erlang(false, 2, 4.0);
    tPoisson poisson(false, 2.0);
    tNormal normal(false, 1.0, 2.0);
    tBeta beta(false, 1.5, 2.5);
    tGama gama(false, 2.5, 1.0);
    tDiscrete discrete(false, {1.0, 2.0, 3.0}, {0.2, 0.3, 0.5});
    tLinear linear(false, {0.0, 10.0}, {0.0, 1.0});

    // The names are those in the stream, not always those of the C++ types: a tPlainManager is
    // stored as tManager, and a tPlainContinualAssistant as tContinualAssistant.
    const std::vector<std::pair<const char*, const tDummy*>> roots = {
        {"tSimulation", &w.sim},
        {"tMessageManager", w.sim.MessageManager.get()},
        {"tMessageForm", w.held},    // reaches the calendar that holds it
        {"tMessageForm", w.waiting}, // reaches the mailbox that holds it
        {"tMessageForm", w.immediate},
        {"tMessageForm", w.form},
        {"tStack", w.held->ReturnStack.get()},
        {"tManager", w.shopManager},
        {"tContinualAssistant", w.process},
        {"tMsgComponent", w.component.get()},
        {"tInstantAssistant", w.instant.get()},
        {"tAddrStr", w.sim.AddressList[0].get()},
        {"tKVLList", &entities},
        {"tMailBox", &box},
        {"tEntity", w.attachments[0].get()},
        {"tBase", &base},
        {"tNode", &node},
        {"tDummy", &dummy},
        {"tRndm", &rndm},
        {"tUniform", &uniform},
        {"tBinomial", &binomial},
        {"tExponential", &exponential},
        {"tErlang", &erlang},
        {"tPoisson", &poisson},
        {"tNormal", &normal},
        {"tBeta", &beta},
        {"tGama", &gama},
        {"tDiscrete", &discrete},
        {"tLinear", &linear},
    };
    for (const auto& [name, root] : roots) {
        SCOPED_TRACE(name);
        const tLoadedGraph graph = roundTrip(root);
        // Must stop the test on null, because typeid of a dereferenced null pointer throws instead
        // of giving a type.
        ASSERT_NE(graph.Root, nullptr);
        EXPECT_EQ(StreamClassName(typeid(*graph.Root)), name);
    }
}

TEST_F(StoredForms, AMessageWritesItsFieldsInOrderWithTheOddPriorityCodeBlock)
{
    // The cast states which constructor is meant. Without a simulation the Owner is written as
    // nil, which keeps the expected bytes short.
    tMessageForm msg(static_cast<tSimulation*>(nullptr));
    msg.Serial = 12;
    msg.FormName = "T";
    msg.Time = 0x0102030405060708;
    msg.Priority = 1.5f;
    msg.Code = 1003;
    msg.Param1 = 4;
    msg.Param2 = -5;
    msg.AssistantId = 6;
    // A pushed null still counts as an entry, so the depth must be 1 both in the bytes and after
    // loading.
    msg.ReturnStack->Push(nullptr); // depth 1, entry nil
    // Written out by hand in the order of the stream, not taken from a save. Any change in the
    // order or width of a field breaks files that already exist, and this comparison shows it.
    const std::string expected = tBytes()
                                     .full("tMessageForm")
                                     .nil() // Sender
                                     .nil() // Addressee
                                     .full("tStack")
                                     .u8(1)
                                     .stackEntries() // ReturnStack
                                     .nil()
                                     .nil()
                                     .nil()
                                     .nil()
                                     .nil()
                                     .nil()
                                     .nil()
                                     .nil()
                                     .i32(12)                 // Serial
                                     .string("T")             // FormName
                                     .nil()                   // Owner
                                     .nil()                   // Context
                                     .i64(0x0102030405060708) // Time
                                     .value(1.5f)
                                     .i32(1003) // the 8-byte block
                                     .i32(1003) // Code again
                                     .i32(4)
                                     .i32(-5)
                                     .i32(6)
                                     .nil() // Attachment
                                     .bytes;
    EXPECT_EQ(SaveGraphBytes(&msg), expected);

    // Loads the bytes built by hand, so a mistake made in the same way by saving and loading
    // cannot hide.
    const tLoadedGraph graph = LoadGraphBytes(expected);
    const auto& loaded = graph.RootAs<tMessageForm>();
    EXPECT_EQ(loaded.Serial, 12);
    EXPECT_EQ(loaded.FormName, "T");
    EXPECT_EQ(loaded.Time, 0x0102030405060708);
    EXPECT_EQ(loaded.Priority, 1.5f);
    EXPECT_EQ(loaded.Code, 1003);
    EXPECT_EQ(loaded.Param1, 4);
    EXPECT_EQ(loaded.Param2, -5);
    EXPECT_EQ(loaded.AssistantId, 6);
    EXPECT_EQ(loaded.ReturnStack->Depth, 1);
    // Not stored: 0 after loading.
    EXPECT_EQ(loaded.Kind, tMessageKind::mkNone);
    EXPECT_EQ(loaded.CalendarSeq, 0u);
    EXPECT_EQ(loaded.FormNumber, 0);
    EXPECT_EQ(loaded.FormLetter, 0);

    // The second Code is the one that counts.
    std::string secondCodeDiffers = expected;
    // Counted from the end: the closing nil takes 1 byte, and AssistantId, Param2 and Param1 take
    // 4 each, which makes 13. The second Code is the 4 bytes before them, so it starts 17 bytes
    // from the end. The copy beside Priority keeps 1003.
    secondCodeDiffers.replace(secondCodeDiffers.size() - 17, 4, tBytes().i32(77).bytes);
    EXPECT_EQ(LoadGraphBytes(secondCodeDiffers).RootAs<tMessageForm>().Code, 77);
}

TEST_F(StoredForms, ALoadedGraphKeepsItsReferencesAndStateAndForgetsWhatIsNotStored)
{
    tWorld w;
    const tLoadedGraph graph = roundTrip(&w.sim);
    const auto& sim = graph.RootAs<tSimulation>();
    const tMessageManager& engine = *sim.MessageManager;

    EXPECT_TRUE(sim.Initialized);
    // The world has two agents, but agents are not stored, so the loaded simulation has an empty
    // list.
    EXPECT_EQ(sim.AgentList.First(), nullptr);
    EXPECT_EQ(engine.Simulation, &sim);
    EXPECT_EQ(engine.LastSerial, 9);
    EXPECT_EQ(engine.MailboxCount, 1);
    // The number of managers is stored although the table of managers is not, so after loading the
    // two do not agree.
    EXPECT_EQ(engine.ManagerCount, 2);
    EXPECT_EQ(engine.LastRoundTime, 50);
    EXPECT_EQ(engine.Now, 60);
    // Store cleared the stop request, and Managers and LastSeq are not stored.
    EXPECT_FALSE(w.sim.MessageManager->Stopped);
    EXPECT_FALSE(engine.Stopped);
    EXPECT_TRUE(engine.Managers.empty());
    EXPECT_EQ(engine.LastSeq, 0u);

    ASSERT_EQ(sim.FormList.Count(), 1);
    EXPECT_EQ(static_cast<tMessageForm*>(sim.FormList.First())->FormName, "Repair");
    // The size is checked with ASSERT because the lines below index the list.
    ASSERT_EQ(sim.AddressList.size(), 2u);
    EXPECT_EQ(sim.AddressList[1]->Name, "Process");
    EXPECT_EQ(sim.AddressList[1]->Value, 502);
    // The component comes back as the plain class with its Id and its simulation. Its agent is
    // null, since no agent is in the stream.
    auto* process = dynamic_cast<tPlainContinualAssistant*>(sim.AddressList[1]->Component);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->Id, 502);
    EXPECT_EQ(process->Serial, 0);
    EXPECT_EQ(process->Agent, nullptr);
    EXPECT_EQ(process->Simulation, &sim);

    // The calendar: held, then later; both carry one attachment between them.
    tHeapCalendar& calendar = sim.MessageManager->Calendar;
    ASSERT_EQ(calendar.Count(), 2u);
    // ExtractFirst hands the message over to the caller, so the loaded graph no longer releases
    // it. These owners are declared after graph and are therefore destroyed before it.
    const std::unique_ptr<tMessageForm> heldOwner(calendar.ExtractFirst());
    const std::unique_ptr<tMessageForm> laterOwner(calendar.ExtractFirst());
    const tMessageForm* held = heldOwner.get();
    const tMessageForm* later = laterOwner.get();
    EXPECT_EQ(held->Code, 1005);
    EXPECT_EQ(later->Code, 1016);
    // Compares addresses: the shared attachment is one object again, not two equal ones.
    EXPECT_EQ(held->Attachment, later->Attachment);
    EXPECT_EQ(held->Owner, &sim);
    // The message and the address list must lead to the same component, though they reach it by
    // different paths through the graph.
    EXPECT_EQ(held->Addressee, process);
    ASSERT_EQ(held->ReturnStack->Depth, 2);
    // The managers are taken from the return stack and then compared with the senders, which shows
    // that the stack kept its order and that its entries are the same objects as elsewhere in the
    // graph.
    tManager* bossManager = held->ReturnStack->Items[0];
    auto* shopManager = dynamic_cast<tPlainManager*>(held->ReturnStack->Items[1]);
    ASSERT_NE(shopManager, nullptr);
    EXPECT_EQ(held->Sender, bossManager);
    EXPECT_EQ(later->Sender, shopManager);
    EXPECT_EQ(shopManager->FileName, "shop.net");
    // The file name is stored but the net is not, and neither are the mail count and the manager's
    // own services: they come back empty.
    EXPECT_EQ(shopManager->Net, nullptr);
    EXPECT_EQ(shopManager->MailCount, 0);
    EXPECT_TRUE(shopManager->OwnServices.empty());
    // Entries above the depth must be null after loading, not left unset.
    for (std::uint8_t k = held->ReturnStack->Depth; k < tStack::Capacity; ++k)
        EXPECT_EQ(held->ReturnStack->Items[k], nullptr);

    // The mailbox holds the message that is its own Context.
    const auto* waiting = static_cast<const tMessageForm*>(shopManager->Mailbox.First());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->Code, 1006);
    EXPECT_EQ(waiting->Context, waiting);
    EXPECT_EQ(waiting->Addressee, shopManager);
    EXPECT_EQ(static_cast<tMessageForm*>(engine.ImmediateList.First())->Code, 65534);

    // A loaded manager has no handler of its own.
    tMessageForm* msg = nullptr;
    // The message can be null because the base operation throws before it would use it. The added
    // "here" turns the plain error into a chain that can be compared.
    EXPECT_EQ(traceOf([&] {
                  try {
                      shopManager->ProcessMessage(msg);
                  } catch (const EKarvel& e) {
                      throw ETrace(e, "here");
                  }
              }),
              "Trace:\rAbstract operation tManager.ProcessMessage called\rin\rhere");
}

// Empties the calendar, deleting each message, and returns time and code in the order of release.
// The code is included because messages of equal time could not be told apart without it.
std::vector<std::pair<std::int64_t, std::int32_t>> drain(tHeapCalendar& calendar)
{
    std::vector<std::pair<std::int64_t, std::int32_t>> order;
    while (tMessageForm* msg = calendar.ExtractFirst()) {
        order.emplace_back(msg->Time, msg->Code);
        delete msg;
    }
    return order;
}

// The calendar is written as its messages in release order, then nil; writing leaves it as
// it was, and a file of that form loads into a calendar that releases the same order and
// keeps newcomers of an equal time behind the loaded messages.
TEST_F(StoredForms, TheCalendarIsWrittenInReleaseOrderAndSuchFilesLoadBack)
{
    tHeapCalendar calendar;
    // Times with ties, inserted out of order, with the sequence counter wrapping midway.
    const std::int64_t times[] = {50, 10, 30, 10, 50, 20, 10, 40, 30, 10};
    // The first five messages get FFFFFFFB to FFFFFFFF and the next five 0 to 4. Time 10 occurs on
    // both sides of the wrap: code 1 has FFFFFFFC and code 6 has 1, yet code 1 must be released
    // first. Comparing the numbers as plain unsigned values would reverse them.
    std::uint32_t seq = 0xFFFFFFFBu;
    std::vector<std::pair<std::int64_t, std::int32_t>> order;
    for (std::int32_t k = 0; k < std::int32_t(std::size(times)); ++k) {
        auto* msg = new tMessageForm(static_cast<tSimulation*>(nullptr));
        msg->Time = times[k];
        msg->Code = k;
        msg->CalendarSeq = seq++;
        calendar.Insert(msg);
        order.emplace_back(times[k], k);
    }
    // Sorting by time alone with a stable sort keeps equal times in order of insertion, which is
    // the order the calendar must follow. For time 10 that is codes 1, 3, 6 and 9, then code 5
    // with time 20.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Builds the expected file from the given position of order to its end. It reads order by
    // reference, so it must be called before the newcomer is added below.
    auto bytesOf = [&order](std::size_t from) {
        tBytes b;
        b.full("tHeapCalendar");
        for (std::size_t k = from; k < order.size(); ++k)
            bareMessage(b, order[k].second, order[k].first);
        return b.nil().bytes;
    };
    const std::string expected = bytesOf(0);

    EXPECT_EQ(SaveGraphBytes(&calendar), expected);
    const tLoadedGraph loaded = LoadGraphBytes(expected);
    // The loaded calendar must write the same bytes, although the messages' sequence numbers are
    // not in the file.
    EXPECT_EQ(SaveGraphBytes(loaded.Root), expected);
    // Right after an extraction too, and writing changes nothing.
    delete calendar.ExtractFirst();
    // The first message is gone, so the expected bytes start at position 1.
    EXPECT_EQ(SaveGraphBytes(&calendar), bytesOf(1));
    // Draining after the save shows that writing the messages in release order did not take them
    // out or rearrange them.
    EXPECT_EQ(drain(calendar), decltype(order)(order.begin() + 1, order.end()));

    auto& again = loaded.RootAs<tHeapCalendar>();
    auto* newcomer = new tMessageForm(static_cast<tSimulation*>(nullptr));
    newcomer->Time = 10;
    newcomer->Code = 99;
    newcomer->CalendarSeq = 1; // the first number a loaded engine gives
    again.Insert(newcomer);
    // Positions 0 to 3 hold the four loaded messages with time 10, so the newcomer belongs at 4,
    // before the message with time 20.
    order.insert(order.begin() + 4, {10, 99});
    EXPECT_EQ(drain(again), order);
}

TEST_F(StoredForms, GeneratorsKeepTheirStartSeedAndTheDiscreteTables)
{
    tDiscrete discrete(false, {1.0, 2.0, 3.0}, {0.2, 0.3, 0.5});
    // A number is drawn after the seed is set, so the generator has moved on from its start when
    // it is saved, and the checks below can tell the start seed from the current one.
    discrete.SetSeed(1234);
    (void)discrete.Generate();
    const tLoadedGraph graph = roundTrip(&discrete);
    auto& loaded = graph.RootAs<tDiscrete>();
    EXPECT_EQ(loaded.StartSeed, 1234);
    EXPECT_EQ(loaded.Seed, 1234); // a loaded generator starts its sequence again
    // The sizes must agree before memcmp runs, because it reads that many bytes from both tables.
    ASSERT_EQ(DynDataSize(loaded.CumProb), DynDataSize(discrete.CumProb));
    EXPECT_EQ(std::memcmp(loaded.CumProb, discrete.CumProb, DynDataSize(discrete.CumProb)), 0);
    EXPECT_EQ(std::memcmp(loaded.Values, discrete.Values, DynDataSize(discrete.Values)), 0);
    // The original has already drawn once, so it is set back to its start seed; from there both
    // generators must give the same 20 values.
    discrete.SetSeed(1234);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(loaded.Generate(), discrete.Generate());

    // Parameters are not stored: a loaded distribution has those its class starts with.
    tExponential exponential(false, 700.0);
    EXPECT_EQ(roundTrip(&exponential).RootAs<tExponential>().NegMean, -1.0);
    tLinear linear(false, {0.0, 10.0}, {0.0, 1.0});
    // The table of a tLinear is not stored, unlike those of tDiscrete, so the pointer is null
    // after loading.
    EXPECT_EQ(roundTrip(&linear).RootAs<tLinear>().CumProb, nullptr);

    // A table with a zero dimension.
    for (const std::string& tables :
         {tBytes().array(0, 8).array(1, 8, std::string(8, '\0')).bytes,
          tBytes().array(1, 8, std::string(8, '\0')).array(1, 0).bytes}) {
        // Nil has both dimensions 0, but here only one of them is. The first case has the zero in
        // the first table and the second case in the second, so both tables are checked. The other
        // table is a proper one of 1 element of 8 bytes, the size of a double.
        const std::string bytes = tBytes().full("tDiscrete").i32(5).raw(tables).bytes;
        EXPECT_EQ(traceOf([&] { (void)LoadGraphBytes(bytes); }),
                  "Trace:\rDiscrete.Load: Heap overflow\rin\rtKVLStream.LoadObject");
    }
}

} // namespace
