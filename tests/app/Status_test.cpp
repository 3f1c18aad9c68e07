#include "app/Status.h"

#include "model/AJam.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

TEST(SpeedBar, PositionGivesSpeedAndStep)
{
    EXPECT_EQ(SpeedForPosition(1, 20), 0.05f);
    EXPECT_EQ(SpeedForPosition(8, 20), 0.4f);
    EXPECT_EQ(SpeedForPosition(20, 20), 1.0f);
    for (int p = 1; p <= 20; ++p)
        EXPECT_EQ(StepForPosition(p, 20), 500 * p) << "position " << p;
    EXPECT_EQ(StepForPosition(1, 16), 625);
    EXPECT_EQ(StepForPosition(1, 32), 312); // 312.5: halves go to even
    EXPECT_EQ(StepForPosition(3, 32), 938); // 937.5
}

TEST(Clock, FractionOfADayAsTimeOfDay)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00:00"},
        {1.0 / 86400.0, "0:00:01"},
        {0.5, "12:00:00"},
        {(13 * 3600 + 5 * 60 + 9) / 86400.0, "13:05:09"},
        {86399.0 / 86400.0, "23:59:59"},
        {86399.9994 / 86400.0, "23:59:59"}, // below half a millisecond short of midnight
        {1.0, "0:00:00"},                   // whole days drop out
        {1.25, "6:00:00"},
        {-0.25, "0:00:00"},
    };
    for (auto [fraction, text] : cases)
        EXPECT_EQ(TimeOfDayText(fraction), text) << fraction;
}

TEST(Clock, TimeZonesLeaveTheSystemFormat)
{
    const std::pair<const char*, const char*> cases[] =
        {
            {"HH:mm:ss t", "HH:mm:ss"},       {"h:mm:ss AP t", "h:mm:ss AP"},
            {"t HH:mm:ss", "HH:mm:ss"},       {"h:mm:ss", "h:mm:ss"},
            {"HH 'time' mm", "HH 'time' mm"}, // quoted text keeps its letters
        };
    for (auto [format, expected] : cases)
        EXPECT_EQ(WithoutTimeZone(format), expected) << format;
}

TEST(Clock, SimulationTimeInUnits)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00:00"},          {9994.0, "0:00:00"}, // 0.9994 s: 999 ms, whole seconds only
        {9996.0, "0:00:01"},                            // 0.9996 s: 1000 ms
        {36000000.0, "1:00:00"},                        // an hour, not a rounding error below it
        {863990000.0, "23:59:59"}, {1200000000.0, "9:20:00"}, // 33 h 20 min: the time of day
    };
    for (auto [units, text] : cases)
        EXPECT_EQ(ClockText(units), text) << units;
    for (std::int64_t s = 0; s < 86400; s += 997) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d:%02d:%02d", int(s / 3600), int(s / 60 % 60),
                      int(s % 60));
        ASSERT_EQ(ClockText(static_cast<double>(s * 10000)), expected) << s;
    }
}

std::vector<StatusCell> Expected(const std::vector<std::string>& pitStates,
                                 const std::vector<std::string>& pitLoks, const std::string& table,
                                 const std::string& position, const std::string& tableLoko,
                                 const std::string& waiting)
{
    std::vector<StatusCell> cells{{1, 0, "Stav"}, {2, 0, "Pozicia"}, {3, 0, "Obsadena Loko"}};
    for (int r = 1; r <= 4; ++r) {
        cells.push_back({0, r, "Jama " + std::to_string(r)});
        cells.push_back({1, r, pitStates[r - 1]});
        cells.push_back({3, r, pitLoks[r - 1]});
    }
    cells.push_back({0, 6, "Presuvna"});
    cells.push_back({1, 6, table});
    cells.push_back({2, 6, position});
    cells.push_back({3, 6, tableLoko});
    cells.push_back({0, 8, "Cakajuce Loko"});
    cells.push_back({1, 8, waiting});
    return cells;
}

TEST(StatusGrid, CellsOfANewDepot)
{
    TSimulaciaOpravovne depot;
    EXPECT_EQ(StatusCells(depot), Expected({"Volna", "Volna", "Volna", "Volna"}, {"", "", "", ""},
                                           "Volna", "Jama 1", "", "0"));
}

TEST(StatusGrid, CellsFollowEveryState)
{
    TSimulaciaOpravovne depot;
    TLoko seven{7};
    TLoko twelve{12};
    TServisneJamy& pits = depot.AgentServisnychJam->Jamy;
    pits[0]->Stav = StavJamy::Rezervovana;
    pits[1]->Stav = StavJamy::Obsadena;
    pits[1]->Loko = &seven;
    pits[3]->Stav = 9;
    TPresuvna& table = *depot.AgentPresuvne->Presuvna;
    table.Stav = StavPresuvne::Obsadena;
    table.Pozicia = 3;
    table.Loko = &twelve;
    depot.AgentServisnychJam->Zarad(new TSprava(&depot));
    depot.AgentServisnychJam->Zarad(new TSprava(&depot));
    EXPECT_EQ(StatusCells(depot),
              Expected({"Rezervovana", "Obsadena", "Volna", "Neznamy"}, {"", "Loko 7", "", ""},
                       "Obsadena", "Jama 4", "Loko 12", "2"));

    const std::pair<std::uint8_t, const char*> tableStates[] = {
        {StavPresuvne::Rezervovana, "Rezervovana"},
        {StavPresuvne::Pohyb, "Pohyb"},
        {255, "Neznamy"}};
    for (auto [stav, text] : tableStates) {
        table.Stav = stav;
        EXPECT_EQ(StatusCells(depot)[16], (StatusCell{1, 6, text}));
    }
    pits[1]->Loko = nullptr; // the pits must not keep pointers to locomotives that go away
    table.Loko = nullptr;
}

TEST(StatusGrid, ARowPerPitThenTheTableAndTheWaiting)
{
    for (std::int32_t pits : {1, 2, 6, 8}) {
        SCOPED_TRACE(pits);
        DepotScenario scenario;
        scenario.PitCount = pits;
        TSimulaciaOpravovne depot(scenario);
        depot.AgentPresuvne->Presuvna->Pozicia = std::max(pits, 3) - 1; // its last position
        const auto cells = StatusCells(depot);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(3 * pits + 9));
        EXPECT_EQ(cells[3 * pits + 2], (StatusCell{3, pits, ""}));
        EXPECT_EQ(cells[3 * pits], (StatusCell{0, pits, "Jama " + std::to_string(pits)}));
        EXPECT_EQ(cells[3 * pits + 3], (StatusCell{0, pits + 2, "Presuvna"}));
        EXPECT_EQ(cells[3 * pits + 5],
                  (StatusCell{2, pits + 2, "Jama " + std::to_string(std::max(pits, 3))}));
        EXPECT_EQ(cells.back(), (StatusCell{1, pits + 4, "0"}));
        EXPECT_EQ(StatusRows(pits), pits + 5);
    }
    EXPECT_EQ(StatusRows(4), 9);
}

} // namespace
