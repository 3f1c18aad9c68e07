/*
 * Checks the texts given for pit and table states, and the values that a locomotive, a table and a
 * pit hold right after construction, before a simulation touches them.
 */
#include "model/Entity.h"

#include <gtest/gtest.h>

TEST(StateTexts, PitAndTableTextsDifferForTheSameValue)
{
    struct Case {
        std::uint8_t stav;
        const char* jama;
        const char* presuvna;
    };
    // Values 1 and 2 mean opposite things for a pit and a table, and 3 is known only for a table.
    // 4 and 255 lie outside both sets and must still give a text.
    const Case cases[] = {
        {0, "Volna", "Volna"},   {1, "Rezervovana", "Obsadena"}, {2, "Obsadena", "Rezervovana"},
        {3, "Neznamy", "Pohyb"}, {4, "Neznamy", "Neznamy"},      {255, "Neznamy", "Neznamy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stav));
        EXPECT_EQ(StavJamyText(c.stav), c.jama);
        EXPECT_EQ(StavPresuvneText(c.stav), c.presuvna);
    }
}

TEST(Entities, StartEmptyAtTheOrigin)
{
    TLoko loko(7);
    EXPECT_EQ(loko.Id, 7);
    EXPECT_EQ(loko.X, 0.0f);
    EXPECT_EQ(loko.Y, 0.0f);
    EXPECT_FALSE(loko.VPohybe);
    EXPECT_EQ(loko.Jama, nullptr);
    EXPECT_EQ(loko.Stav, StavLoko::NaVstupe);
    EXPECT_EQ(loko.Presun, 0);
    EXPECT_EQ(loko.Tvar, nullptr);

    TPresuvna table(1);
    EXPECT_EQ(table.Loko, nullptr);
    EXPECT_EQ(table.Stav, StavPresuvne::Volna);
    EXPECT_EQ(table.Pozicia, 0);

    tServisnaJama jama(3);
    EXPECT_EQ(jama.Loko, nullptr);
    EXPECT_EQ(jama.Stav, StavJamy::Volna);
}
