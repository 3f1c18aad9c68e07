// The repair shop manager's turns that the road of one locomotive does not show alone:
// which message objects go where, and the codes and legs it ignores.

#include "DepotFixture.h"

namespace {

class RepairShopTest : public DepotTest {
protected:
    void SetUp() override
    {
        DepotTest::SetUp();
        depot->OnSprava = [this] { ++notifications; };
        l = loko(1);
        l->Jama = depot->AgentServisnychJam->Jamy[3].get();
    }

    // A message on the road of l: the boss manager's address under the repair shop's.
    TSprava* onRoad(std::int32_t Code, std::uint8_t Presun)
    {
        l->Presun = Presun;
        TSprava* m = message(Code, l, depot->AgentModelu->Manager);
        m->ReturnStack->Push(depot->AgentOpravovne->Manager);
        m->Jama = l->Jama;
        return m;
    }

    // Everything waiting in the mailboxes of the boss, pits and table managers.
    std::vector<tMessageForm*> mail(tAgent* Agent) { return contents(manager(Agent).Mailbox); }

    tManager& shop() { return manager(depot->AgentOpravovne); }

    int notifications = 0;
    TLoko* l = nullptr;
};

TEST_F(RepairShopTest, OutOfThePitTheTableCarriesAndThePitIsReleasedByAClone)
{
    TSprava* m = onRoad(CodeLegDone, 3);
    m->ReturnStack->Pop(); // the moves manager answered: the repair shop's address is used
    deliver(shop(), m);
    EXPECT_EQ(l->Stav, StavLoko::NaPresuvniVon);
    ASSERT_EQ(mail(depot->AgentPresuvne), std::vector<tMessageForm*>{m});
    EXPECT_EQ(m->Code, CodeCarryLoko);
    EXPECT_EQ(m->Pozicia, 2);
    const auto release = mail(depot->AgentServisnychJam);
    ASSERT_EQ(release.size(), 1u);
    const TSprava& r = AsSprava(*release[0]);
    EXPECT_EQ(r.Code, CodeReleasePit);
    EXPECT_EQ(r.Loko, l);
    EXPECT_EQ(r.Jama, l->Jama);
    EXPECT_EQ(r.Pozicia, 2); // cloned after the request
    EXPECT_EQ(r.ReturnStack->Depth, m->ReturnStack->Depth);
    EXPECT_EQ(notifications, 1);
}

TEST_F(RepairShopTest, OnTheExitTrackTheTableIsReleasedAndTheSameMessageAnswersTheBoss)
{
    TSprava* m = onRoad(CodeLegDone, 4);
    m->ReturnStack->Pop();
    deliver(shop(), m);
    EXPECT_EQ(l->Stav, StavLoko::NaVystupe);
    const auto release = mail(depot->AgentPresuvne);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0]->Code, CodeReleaseTable);
    EXPECT_EQ(AsSprava(*release[0]).Loko, nullptr);
    const auto boss = mail(depot->AgentModelu);
    ASSERT_EQ(boss.size(), 2u); // the start message, then the answer
    EXPECT_EQ(boss[1], m);
    EXPECT_EQ(m->Code, CodeLokoOut);
    EXPECT_EQ(m->ReturnStack->Depth, 0);
}

TEST_F(RepairShopTest, IgnoredCodesAndLegsSendNothingButStillNotify)
{
    struct Case {
        std::int32_t code;
        std::uint8_t presun;
    };
    const Case cases[] = {
        {CodeTableArrived, 2},
        {CodeTableArrived, 4},
        {CodeTableArrived, 0},
        {CodeLegDone, 0},
        {CodeLegDone, 5},
        {CodeNewLoko, 1},
        {4242, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int before = notifications;
        deliver(shop(), onRoad(c.code, c.presun)); // dropped: the kernel frees it
        EXPECT_EQ(notifications, before + 1);
        EXPECT_EQ(l->Presun, c.presun);
    }
    EXPECT_EQ(mail(depot->AgentModelu).size(), 1u); // only the start message
    EXPECT_TRUE(mail(depot->AgentPresuvne).empty());
    EXPECT_TRUE(mail(depot->AgentPresunov).empty());
    EXPECT_TRUE(mail(depot->AgentServisnychJam).empty());
    EXPECT_TRUE(depot->MessageManager->IsIdle());
}

TEST_F(RepairShopTest, TheBossIgnoresUnknownCodesAndNeverNotifies)
{
    deliver(manager(depot->AgentModelu), message(4242));
    deliver(manager(depot->AgentOkolia), message(4242));
    deliver(manager(depot->AgentPresunov), message(4242));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(mail(depot->AgentModelu).size(), 1u);
    EXPECT_TRUE(depot->MessageManager->IsIdle());
}

} // namespace
