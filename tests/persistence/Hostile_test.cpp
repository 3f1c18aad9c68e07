// Loading treats its input as untrusted: every malformed stream gives a trace with a
// clear text, and nothing it built is left behind.

#include "StreamTesting.h"

#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

// Counts its live objects, so a test can see that a failed load freed what it built.
class tCounted : public tNode {
public:
    tCounted() { ++live; }
    explicit tCounted(tKVLStream& S) : tNode(S) { ++live; }
    ~tCounted() override { --live; }
    static inline int live = 0;
};

// Of a class released last, as a simulation is: others may still reach it as they go.
class tLast : public tDummy {
public:
    explicit tLast(tKVLStream& S) : tDummy(S) { live.insert(this); }
    ~tLast() override { live.erase(this); }
    static inline std::set<const void*> live;
};

// Owns what its one field holds, of any class.
class tHolder : public tDummy {
public:
    explicit tHolder(tKVLStream& S) : tDummy(S) { S.LoadOwned(Held, "tHolder.Held", true); }
    std::unique_ptr<tDummy> Held;
};

// Refers to two objects, and reaches as it goes those of them that are a tLast.
class tReacher : public tDummy {
public:
    explicit tReacher(tKVLStream& S) : tDummy(S)
    {
        S.LoadReference(First, "tReacher.First");
        S.LoadReference(Second, "tReacher.Second");
        for (const void* seen : {First, Second})
            if (tLast::live.contains(seen))
                lastOnes.push_back(seen);
    }
    ~tReacher() override
    {
        for (const void* seen : lastOnes)
            if (!tLast::live.contains(seen))
                reachedFreed = true;
    }
    tDummy* First = nullptr;
    tDummy* Second = nullptr;
    std::vector<const void*> lastOnes;
    static inline bool reachedFreed = false;
};

class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFrameworkClasses();
        ClassRegister.Insert(ClassRefOf<tCounted>("tCounted"));
        ClassRegister.Insert(ClassRefOf<tLast, true>("tLast"));
        ClassRegister.Insert(ClassRefOf<tHolder>("tHolder"));
        ClassRegister.Insert(ClassRefOf<tReacher>("tReacher"));
        tCounted::live = 0;
        tReacher::reachedFreed = false;
    }
    void TearDown() override
    {
        EXPECT_EQ(tCounted::live, 0);
        EXPECT_TRUE(tLast::live.empty());
        EXPECT_FALSE(tReacher::reachedFreed);
    }
};

std::string loadFailure(const std::string& bytes)
{
    return traceOf([&] { (void)LoadGraphBytes(bytes); });
}

TEST_F(Hostile, AnObjectOfTheWrongClassForAFieldIsAClearError)
{
    const std::string in = "\rin\rtKVLStream.LoadObject";
    struct tCase {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    tBytes msgWithStackAsOwner;
    msgWithStackAsOwner.full("tMessageForm").nil().nil().full("tStack").u8(0).stackEntries();
    for (int k = 0; k < 8; ++k)
        msgWithStackAsOwner.nil();
    msgWithStackAsOwner.i32(0).string("A").ref(1); // Owner: the message's own stack
    tBytes managerWithEntityInMailbox;
    managerWithEntityInMailbox.full("tManager")
        .i32(1)
        .nil()
        .string("")
        .full("tMailBox")
        .full("tEntity")
        .i32(2);
    tBytes stackBackToMessage; // the stack's entry refers to the message still being loaded
    stackBackToMessage.full("tMessageForm").nil().nil().full("tStack").u8(1).stackEntries().ref(0);
    for (int k = 0; k < 7; ++k)
        stackBackToMessage.nil();
    stackBackToMessage.i32(0)
        .string("A")
        .nil()
        .nil()
        .i64(0)
        .value(5.0f)
        .i32(1)
        .i32(1)
        .i32(0)
        .i32(0)
        .i32(0)
        .nil();

    const tCase cases[] = {
        {"a tBase where ReturnStack needs a tStack",
         tBytes().full("tMessageForm").nil().nil().full("tBase").bytes,
         "Trace:\rtMessageForm.ReturnStack needs tStack, not tBase" + in},
        {"no return stack at all", tBytes().full("tMessageForm").nil().nil().nil().bytes,
         "Trace:\rtMessageForm.ReturnStack needs tStack, not nil" + in},
        {"a reference to an object of another class where Owner needs a simulation",
         msgWithStackAsOwner.bytes,
         "Trace:\rtMessageForm.Owner needs tSimulation, not tStack" + in},
        {"an entity where a mailbox needs messages", managerWithEntityInMailbox.bytes,
         "Trace:\rtManager.Mailbox needs tMessageForm, not tEntity" + in +
             "\rtKVLStream.LoadObject"},
        {"a mailbox that is not written in full",
         tBytes().full("tManager").i32(1).nil().string("").ref(0).bytes,
         "Trace:\rtManager.Mailbox needs tMailBox written in full here" + in +
             "\rtKVLStream.LoadObject"},
        {"a list where a mailbox is",
         tBytes().full("tManager").i32(1).nil().string("").full("tKVLList").bytes,
         "Trace:\rtManager.Mailbox needs tMailBox, not tKVLList" + in + "\rtKVLStream.LoadObject"},
        {"an entry that turns out not to be a manager once built", stackBackToMessage.bytes,
         "Trace:\rtStack.Items needs tManager, not tMessageForm" + in},
        {"a simulation without a message manager", tBytes().full("tSimulation").nil().bytes,
         "Trace:\rtSimulation.MessageManager needs tMessageManager, not nil" + in},
        {"a stack deeper than 8", tBytes().full("tStack").u8(9).bytes,
         "Trace:\rtStack.Depth above 8" + in},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadFailure(c.bytes), c.expected);
    }
}

TEST_F(Hostile, AnObjectThatAlreadyHasAnOwnerIsRefused)
{
    const std::string in = "\rin\rtKVLStream.LoadObject";
    // Object numbers: the container is 0, the first item 1, its stack (if any) 2.
    EXPECT_EQ(loadFailure(tBytes().full("tKVLList").full("tCounted").ref(1).bytes),
              "Trace:\rtKVLList: object 1 already has an owner" + in);
    tBytes calendar;
    calendar.full("tHeapCalendar");
    bareMessage(calendar, 1).ref(1);
    EXPECT_EQ(loadFailure(calendar.bytes),
              "Trace:\rtHeapCalendar: object 1 already has an owner" + in);
    tBytes sharedStack;
    sharedStack.full("tKVLList");
    bareMessage(sharedStack, 1).full("tMessageForm").nil().nil().ref(2);
    EXPECT_EQ(loadFailure(sharedStack.bytes),
              "Trace:\rtMessageForm.ReturnStack: object 2 already has an owner" + in +
                  "\rtKVLStream.LoadObject");
    // Two lists cannot share an item either.
    tBytes twoLists;
    twoLists.full("tCounted");
    EXPECT_EQ(traceOf([] {
                  tKVLStream s;
                  const std::string bytes = tBytes()
                                                .full("tKVLList")
                                                .full("tCounted")
                                                .nil()
                                                .full("tKVLList")
                                                .ref(1)
                                                .nil()
                                                .bytes;
                  s.OpenForLoading(bytes);
                  (void)s.LoadObject();
                  (void)s.LoadObject();
              }),
              "Trace:\rtKVLList: object 1 already has an owner" + in);
}

TEST_F(Hostile, AnObjectReleasedLastCannotBeOwnedByOneReleasedBefore)
{
    // Objects: the root 0, a holder 1 of the last object 2, and a reacher 3 of it.  Were
    // the holder to own it, the holder would free it before the reacher goes.
    const std::string bytes =
        tBytes().full("tReacher").full("tHolder").full("tLast").full("tReacher").ref(2).nil().bytes;
    EXPECT_EQ(loadFailure(bytes),
              "Trace:\rtHolder.Held: object 2 is freed last, after every object that is not, "
              "and cannot be owned here\rin\rtKVLStream.LoadObject\rtKVLStream.LoadObject");
    // Referred to, it is freed after everything that refers to it.
    {
        const tLoadedGraph graph = LoadGraphBytes(
            tBytes().full("tReacher").full("tLast").full("tReacher").ref(1).nil().bytes);
        EXPECT_EQ(tLast::live.size(), 1u);
    }
}

TEST_F(Hostile, WritingRefusesWhatCouldNotBeReadBack)
{
    tSimulation sim;
    tAgent agent(1, nullptr, &sim);
    auto* manager = new tPlainManager(2, "", &agent);
    tMessageForm msg(&sim);
    msg.FormName = std::string(256, 'F');
    EXPECT_EQ(traceOf([&] { (void)SaveGraphBytes(&msg); }),
              "Trace:\rString longer than 255 characters cannot be stored\rin\r"
              "tKVLStream.SaveStreang\rtKVLStream.SaveObject");

    // The mailbox is written on its own before its manager: the manager could not take
    // it back as a reference.
    tKVLList list;
    auto* first = new tMessageForm(static_cast<tSimulation*>(nullptr));
    first->Context = &manager->Mailbox;
    auto* second = new tMessageForm(static_cast<tSimulation*>(nullptr));
    second->Sender = manager;
    list.LastIn(first);
    list.LastIn(second);
    EXPECT_EQ(traceOf([&] { (void)SaveGraphBytes(&list); }),
              "Trace:\rtManager.Mailbox needs tMailBox written in full here\rin\r"
              "tKVLStream.SaveObject\rtKVLStream.SaveObject\rtKVLStream.SaveObject\r"
              "tKVLStream.SaveObject");
}

TEST_F(Hostile, AnArrayLongerThanTheRestOfTheFileIsRefusedBeforeAllocating)
{
    // 65535 x 65535 bytes claimed, 3 present: allocating first would ask for 4 GB.
    const std::string bytes = tBytes().full("tDiscrete").i32(1).array(65535, 65535, "abc").bytes;
    EXPECT_EQ(loadFailure(bytes),
              "Trace:\r" + readPastEnd + "\rin\rtKVLStream.LoadArray\rtKVLStream.LoadObject");
}

TEST_F(Hostile, AFailedLoadFreesEverythingItBuilt)
{
    // Items already in the list, a list finished before the failure, and a mailbox item
    // waiting for the enclosing message to be built.
    auto listBytes = [](std::string_view mailboxItems, std::string_view ending) {
        tBytes b;
        b.full("tKVLList").full("tCounted").full("tCounted");
        b.full("tMessageForm").nil().nil().full("tStack").u8(0).stackEntries();
        for (int k = 0; k < 8; ++k)
            b.nil();
        b.i32(0).string("A").nil();
        b.full("tKVLList").full("tCounted").nil(); // Context: a finished list
        b.i64(0).value(5.0f).i32(1).i32(1).i32(0).i32(0).i32(0);
        b.full("tMailBox").raw(mailboxItems).nil(); // Attachment
        return b.raw(ending).bytes;
    };
    const std::string backToMessage = tBytes().full("tCounted").ref(3).bytes;
    EXPECT_EQ(loadFailure(listBytes(backToMessage, "\x07")),
              "Trace:\rIncorrect saving mode in stream\rin\rtKVLStream.LoadObject\r"
              "tKVLStream.LoadObject");
    EXPECT_EQ(tCounted::live, 0);
    // Complete, the message would be in two lists.
    EXPECT_EQ(loadFailure(listBytes(backToMessage, tBytes().nil().bytes)),
              "Trace:\rtKVLList: object 3 already has an owner\rin\rtKVLStream.LoadObject");
    EXPECT_EQ(tCounted::live, 0);

    {
        const tLoadedGraph graph =
            LoadGraphBytes(listBytes(tBytes().full("tCounted").bytes, tBytes().nil().bytes));
        EXPECT_EQ(tCounted::live, 4);
        EXPECT_EQ(graph.RootAs<tKVLList>().Count(), 3);
    }
    EXPECT_EQ(tCounted::live, 0);
}

TEST_F(Hostile, DeepNestingOfKernelObjectsIsCutOffWithoutExhaustingTheStack)
{
    // A message sent by a manager whose mailbox holds a message sent by a manager ...:
    // three levels per round, until past the limit.
    tBytes b;
    for (int level = 0; level <= tKVLStream::MaxNesting; level += 3)
        b.full("tMessageForm").full("tManager").i32(level).nil().string("").full("tMailBox");
    const std::string failure = loadFailure(b.bytes);
    const std::string head = "Trace:\rObjects nested more than 1000 levels deep\rin";
    EXPECT_EQ(failure.substr(0, head.size()), head);
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\r'), 2 + tKVLStream::MaxNesting + 1);
}

// Every shortened and every changed byte of a real state: a trace or a graph that saves
// again, never anything else (the sanitizer build checks for leaks and undefined behaviour).
TEST_F(Hostile, NoTruncationOrChangedByteOfARealStateGetsThrough)
{
    tSimulation sim;
    tAgent boss(100, nullptr, &sim);
    auto* manager = new tPlainManager(101, "", &boss);
    sim.RegisterAddress(manager, "Boss", 101);
    auto* msg = new tMessageForm(&sim);
    msg->ReturnStack->Push(manager);
    msg->Sender = manager;
    msg->Addressee = manager;
    msg->Time = 5;
    sim.MessageManager->Calendar.Insert(msg);
    auto* mail = new tMessageForm(&sim);
    mail->Addressee = manager;
    mail->Attachment = msg;
    manager->Mailbox.LastIn(mail);
    const std::string bytes = SaveGraphBytes(&sim);

    auto attempt = [](const std::string& input) {
        try {
            const tLoadedGraph graph = LoadGraphBytes(input);
            (void)SaveGraphBytes(graph.Root);
        } catch (const ETrace&) {
        } catch (const EKarvel& e) {
            // only the graph's own checks raise a plain EKarvel (e.g. trailing data)
            EXPECT_EQ(std::string(e.what()), std::string(TrailingDataText));
        }
    };
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_THROW((void)LoadGraphBytes(bytes.substr(0, n)), ETrace) << n;
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string changed = bytes;
            changed[n] = char(changed[n] ^ flip);
            attempt(changed);
        }
    }
}

} // namespace
