// Arrivals and departures at the environment manager.

#include "DepotFixture.h"

#include <limits>

namespace {

class EnvironmentTest : public DepotTest {
protected:
    TManazerOkolia& okolie() { return static_cast<TManazerOkolia&>(manager(depot->AgentOkolia)); }

    // An arrival as the scheduler sends it; returns the new locomotive.
    TLoko* arrive()
    {
        deliver(okolie(), message(CodeArrival));
        const tKVLList& list = depot->AgentOkolia->ZoznamLoko;
        return list.IsEmpty() ? nullptr : static_cast<TLoko*>(list.Prev); // the newest
    }

    std::vector<TAnimRecord*> records()
    {
        std::vector<TAnimRecord*> result;
        for (tBase* b = depot->AnimBuffer.First(); b; b = b->NextItem())
            result.push_back(static_cast<TAnimRecord*>(b));
        return result;
    }
};

TEST_F(EnvironmentTest, ArrivalsAreNumberedAndAnnouncedDeparturesDestroyTheLocomotive)
{
    TLoko* first = arrive();
    TLoko* second = arrive();
    EXPECT_EQ(first->Id, 1);
    EXPECT_EQ(second->Id, 2);
    EXPECT_EQ(first->Stav, StavLoko::NaVstupe);
    EXPECT_EQ(depot->AgentOkolia->ZoznamLoko.Count(), 2);

    // Each announced to the boss manager with 1004, after the start message.
    const auto mail = contents(manager(depot->AgentModelu).Mailbox);
    ASSERT_EQ(mail.size(), 3u);
    EXPECT_EQ(mail[1]->Code, CodeNewLoko);
    EXPECT_EQ(AsSprava(*mail[1]).Loko, first);
    EXPECT_EQ(AsSprava(*mail[2]).Loko, second);
    auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->Kind, RecordLokoArrives);
    EXPECT_EQ(r[0]->Duration, 0);
    EXPECT_EQ(r[0]->Data, first);

    int shape;
    first->Tvar = &shape;
    deliver(okolie(), message(CodeDeparture, first));
    // Gone from the list and destroyed (the sanitizer build sees a use or a leak); the
    // shape is handed to the animation.
    EXPECT_EQ(depot->AgentOkolia->ZoznamLoko.Count(), 1);
    EXPECT_EQ(depot->AgentOkolia->ZoznamLoko.First(), second);
    r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2]->Kind, RecordLokoLeaves);
    EXPECT_EQ(r[2]->Data, &shape);

    // Numbers are not reused.
    EXPECT_EQ(arrive()->Id, 3);
}

TEST_F(EnvironmentTest, ADepartureOfAnUnknownLocomotiveChangesNothing)
{
    TLoko* present = arrive();
    TLoko* stranger = loko(99);
    const auto before = records().size();
    deliver(okolie(), message(CodeDeparture, stranger));
    deliver(okolie(), message(CodeDeparture, nullptr));
    EXPECT_EQ(depot->AgentOkolia->ZoznamLoko.Count(), 1);
    EXPECT_EQ(depot->AgentOkolia->ZoznamLoko.First(), present);
    EXPECT_EQ(records().size(), before);
    EXPECT_EQ(stranger->Id, 99); // still alive
}

TEST_F(EnvironmentTest, TheArrivalCounterWrapsWithoutOverflow)
{
    okolie().PocetPrichodov = std::numeric_limits<std::int32_t>::max() - 1;
    EXPECT_EQ(arrive()->Id, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(arrive()->Id, std::numeric_limits<std::int32_t>::min());
}

TEST_F(EnvironmentTest, TheSchedulerSendsAClonePerArrivalAndKeepsItsMessage)
{
    TPlanovacPrichodov& scheduler = *depot->AgentOkolia->PlanovacPrichodov;
    tMessageManager& engine = *depot->MessageManager;
    TSprava* timer = message(CodeStartAssistant, nullptr, &okolie());
    deliver(scheduler, timer);
    // The first arrival is due at once, through the immediate list.
    ASSERT_EQ(contents(engine.ImmediateList), std::vector<tMessageForm*>{timer});
    EXPECT_EQ(timer->Code, CodeArrival);
    EXPECT_EQ(timer->Time, 0);

    // Its return: a clone goes to the environment manager, the timer waits for the next.
    tExponential gap(false, 700.0);
    gap.SetSeed(scheduler.Rozdelenie->Seed);
    deliver(scheduler, take(engine.ImmediateList));
    const auto mail = contents(okolie().Mailbox);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_NE(mail[0], timer);
    EXPECT_EQ(mail[0]->Code, CodeArrival);
    EXPECT_EQ(mail[0]->ReturnStack->Depth, 0);
    EXPECT_EQ(engine.Calendar.First(), timer);
    EXPECT_EQ(timer->Time, SecondsToUnits(gap.Generate()));
    EXPECT_EQ(timer->ReturnStack->Top(), &okolie());
}

} // namespace
