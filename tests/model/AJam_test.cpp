// The service pits: assignment by lowest index, waiting requests in arrival order,
// release, and the preparation and repair.

#include "DepotFixture.h"

namespace {

class PitsTest : public DepotTest {
protected:
    tManager& pits() { return manager(depot->AgentServisnychJam); }
    TAgentServisnychJam& agent() { return *depot->AgentServisnychJam; }
    tServisnaJama& jama(int i) { return *agent().Jamy[i]; }

    // A pit request for locomotive Id, as the repair shop sends it.
    TSprava* request(std::int32_t Id)
    {
        return message(CodeAssignPit, loko(Id), depot->AgentOpravovne->Manager);
    }

    TSprava* release(int Pit)
    {
        TSprava* m = message(CodeReleasePit, jama(Pit).Loko);
        m->Jama = &jama(Pit);
        return m;
    }

    // The pits answered to the repair shop so far, as (locomotive, pit) pairs.
    std::vector<std::pair<int, int>> answers()
    {
        std::vector<std::pair<int, int>> result;
        for (tMessageForm* m : contents(manager(depot->AgentOpravovne).Mailbox)) {
            const TSprava& s = AsSprava(*m);
            EXPECT_EQ(s.Code, CodePitAssigned);
            EXPECT_EQ(s.Loko->Jama, s.Jama);
            result.emplace_back(s.Loko->Id, s.Jama->Id);
        }
        return result;
    }
};

TEST_F(PitsTest, RequestsTakeTheLowestFreePitOrWaitInArrivalOrder)
{
    int notified = 0;
    depot->OnSprava = [&] { ++notified; };
    for (int id = 1; id <= 6; ++id)
        deliver(pits(), request(id));
    EXPECT_EQ(answers(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    EXPECT_EQ(agent().PocetCakajucich(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(jama(i).Stav, StavJamy::Rezervovana);

    // The oldest waiting request gets whichever pit is released first; the pit goes
    // from occupied straight to reserved.
    jama(2).Stav = StavJamy::Obsadena;
    deliver(pits(), release(2));
    EXPECT_EQ(jama(2).Stav, StavJamy::Rezervovana);
    EXPECT_EQ(jama(2).Loko, nullptr);
    EXPECT_EQ(agent().PocetCakajucich(), 1);
    deliver(pits(), release(0));
    EXPECT_EQ(answers().back(), std::make_pair(6, 0));
    EXPECT_EQ(answers()[4], std::make_pair(5, 2));
    EXPECT_EQ(agent().PocetCakajucich(), 0);

    // With nobody waiting a released pit is free, and the next request takes it.
    deliver(pits(), release(1));
    EXPECT_EQ(jama(1).Stav, StavJamy::Volna);
    deliver(pits(), request(7));
    EXPECT_EQ(answers().back(), std::make_pair(7, 1));
    EXPECT_EQ(notified, 6 + 3 + 1);
}

// The waiting count is a counter of its own: past the 65,535 that the queue's own count
// holds, and back when a released pit takes the oldest request.
TEST_F(PitsTest, TheWaitingCountGoesBeyondSixteenBits)
{
    constexpr std::int64_t waiting = 70000;
    for (std::int32_t id = 1; id <= 4 + waiting; ++id)
        deliver(pits(), request(id));
    EXPECT_EQ(agent().PocetCakajucich(), waiting);
    deliver(pits(), release(0));
    EXPECT_EQ(agent().PocetCakajucich(), waiting - 1);
}

TEST_F(PitsTest, ServiceRunsThePreparationThenTheRepairThenAnswers)
{
    tMessageManager& engine = *depot->MessageManager;
    TLoko* l = loko(1);
    TSprava* m = message(CodeServiceLoko, l, depot->AgentOpravovne->Manager);
    m->Jama = &jama(1);
    deliver(pits(), m);
    EXPECT_EQ(jama(1).Stav, StavJamy::Obsadena);
    EXPECT_EQ(jama(1).Loko, l);
    ASSERT_EQ(contents(engine.ImmediateList), std::vector<tMessageForm*>{m});
    EXPECT_EQ(m->Addressee, agent().ProcesPripravy);
    EXPECT_EQ(m->Code, CodeStartAssistant);

    // Preparation: exactly 500 s.
    deliver(*agent().ProcesPripravy, take(engine.ImmediateList));
    EXPECT_EQ(m->Code, CodePreparationWait);
    EXPECT_EQ(m->Time, 5000000);
    deliver(*agent().ProcesPripravy, engine.Calendar.ExtractFirst());
    ASSERT_EQ(contents(pits().Mailbox), std::vector<tMessageForm*>{m});
    EXPECT_EQ(m->Code, CodeAssistantFinished);

    // Its finish starts the repair, which draws its duration.
    deliver(pits(), take(pits().Mailbox));
    EXPECT_EQ(m->Addressee, agent().ProcesOpravy);
    tExponential repair(false, 1000.0);
    repair.SetSeed(agent().ProcesOpravy->Rozdelenie->Seed);
    deliver(*agent().ProcesOpravy, take(engine.ImmediateList));
    EXPECT_EQ(m->Code, CodeServiceDone);
    EXPECT_EQ(m->Time, SecondsToUnits(repair.Generate()));
    deliver(*agent().ProcesOpravy, engine.Calendar.ExtractFirst());

    // The repair's finish is answered with 1016 to the repair shop.
    deliver(pits(), take(pits().Mailbox));
    ASSERT_EQ(contents(manager(depot->AgentOpravovne).Mailbox), std::vector<tMessageForm*>{m});
    EXPECT_EQ(m->Code, CodeServiceDone);
    EXPECT_EQ(m->ReturnStack->Depth, 0);
}

TEST_F(PitsTest, AFinishFromAnotherSenderIsIgnored)
{
    TSprava* m = message(CodeAssistantFinished, loko(1), depot->AgentOpravovne->Manager);
    m->Sender = depot->AgentPresunov->ProcesPohybu;
    deliver(pits(), m);
    EXPECT_TRUE(depot->MessageManager->IsIdle());
    EXPECT_TRUE(contents(manager(depot->AgentOpravovne).Mailbox).empty());
}

} // namespace
