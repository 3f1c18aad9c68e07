// The transfer table: one locomotive at a time, requests served in arrival order, shifts
// of 10 s per position, and zero-length shifts.

#include "DepotFixture.h"

namespace {

class TableTest : public DepotTest {
protected:
    tManager& tableManager() { return manager(depot->AgentPresuvne); }
    TPresuvna& table() { return *depot->AgentPresuvne->Presuvna; }
    TProcesPosunPresuvne& shifter() { return *depot->AgentPresuvne->ProcesPosunu; }
    tMessageManager& engine() { return *depot->MessageManager; }

    TSprava* fetch(std::int32_t Id, std::int32_t Pozicia, float Priority)
    {
        TSprava* m = message(CodeFetchTable, loko(Id), depot->AgentOpravovne->Manager);
        m->Pozicia = Pozicia;
        m->Priority = Priority;
        return m;
    }

    std::vector<TAnimRecord*> records()
    {
        std::vector<TAnimRecord*> result;
        for (tBase* b = depot->AnimBuffer.First(); b; b = b->NextItem())
            result.push_back(static_cast<TAnimRecord*>(b));
        return result;
    }
};

TEST_F(TableTest, RequestsWaitInArrivalOrderWhateverTheirPriority)
{
    TSprava* first = fetch(1, 0, 5.0f);
    deliver(tableManager(), first);
    EXPECT_EQ(table().Stav, StavPresuvne::Rezervovana);
    ASSERT_EQ(contents(engine().ImmediateList), std::vector<tMessageForm*>{first});
    EXPECT_EQ(first->Addressee, &shifter());

    // While the table is reserved, moving or occupied, requests queue and it stays so.
    TSprava* inbound = fetch(2, 0, 5.0f);
    TSprava* outbound = fetch(3, 1, 1.0f);
    for (std::uint8_t stav : {StavPresuvne::Rezervovana, StavPresuvne::Pohyb}) {
        table().Stav = stav;
        deliver(tableManager(), stav == StavPresuvne::Rezervovana ? inbound : outbound);
        EXPECT_EQ(table().Stav, stav);
    }
    table().Stav = StavPresuvne::Obsadena;
    TSprava* third = fetch(4, 2, 1.0f);
    deliver(tableManager(), third);
    EXPECT_EQ(contents(static_cast<TManazerPresuvne&>(tableManager()).Front),
              (std::vector<tMessageForm*>{inbound, outbound, third}));

    // Each release serves the oldest: reserved again, never free in between.
    table().Loko = first->Loko;
    deliver(tableManager(), message(CodeReleaseTable));
    EXPECT_EQ(table().Stav, StavPresuvne::Rezervovana);
    EXPECT_EQ(table().Loko, nullptr);
    EXPECT_EQ(contents(engine().ImmediateList), (std::vector<tMessageForm*>{first, inbound}));
    deliver(tableManager(), message(CodeReleaseTable));
    EXPECT_EQ(contents(engine().ImmediateList).back(), outbound);
    deliver(tableManager(), message(CodeReleaseTable));
    deliver(tableManager(), message(CodeReleaseTable));
    EXPECT_EQ(table().Stav, StavPresuvne::Volna);
    EXPECT_EQ(contents(engine().ImmediateList).size(), 4u);
}

TEST_F(TableTest, ShiftsTakeTenSecondsPerPositionAndZeroLengthShiftsNoTime)
{
    struct Case {
        std::int32_t from, to;
        bool loaded;
    };
    const Case cases[] = {{0, 3, false}, {3, 1, true}, {2, 2, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        depot->AnimBuffer.Clear();
        table().Pozicia = c.from;
        TLoko* l = loko(1);
        table().Loko = c.loaded ? l : nullptr;
        TSprava* m = message(CodeStartAssistant, l, depot->AgentOpravovne->Manager);
        m->ReturnStack->Push(&tableManager());
        m->Pozicia = c.to;
        deliver(shifter(), m);

        // Moving, still at the position it left.
        EXPECT_EQ(table().Stav, StavPresuvne::Pohyb);
        EXPECT_EQ(table().Pozicia, c.from);
        EXPECT_EQ(m->Code, CodeTableArrived);
        const tSimTime units = 100000 * std::abs(c.from - c.to);
        EXPECT_EQ(m->Time, units);
        const auto r = records();
        if (units == 0) {
            EXPECT_EQ(contents(engine().ImmediateList), std::vector<tMessageForm*>{m});
            EXPECT_TRUE(r.empty());
        } else {
            EXPECT_EQ(engine().Calendar.First(), m);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0]->Kind, RecordTableMove);
            EXPECT_EQ(r[0]->Duration, units);
            EXPECT_EQ(r[0]->Value, static_cast<float>(c.from - c.to));
            EXPECT_EQ(r[0]->Data, nullptr);
        }

        // The end of the shift: at the target, occupied if loaded, else reserved; then
        // the manager answers 1011 or 1009.
        deliver(shifter(), units ? engine().Calendar.ExtractFirst() : take(engine().ImmediateList));
        EXPECT_EQ(table().Pozicia, c.to);
        EXPECT_EQ(table().Stav, c.loaded ? StavPresuvne::Obsadena : StavPresuvne::Rezervovana);
        ASSERT_EQ(contents(tableManager().Mailbox), std::vector<tMessageForm*>{m});
        deliver(tableManager(), take(tableManager().Mailbox));
        EXPECT_EQ(m->Code, c.loaded ? CodeTableArrived : CodeTableReady);
        ASSERT_EQ(contents(manager(depot->AgentOpravovne).Mailbox), std::vector<tMessageForm*>{m});
        delete m;
    }
}

TEST_F(TableTest, ACarryPutsTheLocomotiveOnTheTableWithoutTestingItsState)
{
    table().Stav = StavPresuvne::Rezervovana;
    TLoko* l = loko(1);
    TSprava* m = message(CodeCarryLoko, l, depot->AgentOpravovne->Manager);
    deliver(tableManager(), m);
    EXPECT_EQ(table().Loko, l);
    EXPECT_EQ(table().Stav, StavPresuvne::Obsadena);
    EXPECT_EQ(contents(engine().ImmediateList), std::vector<tMessageForm*>{m});
}

} // namespace
