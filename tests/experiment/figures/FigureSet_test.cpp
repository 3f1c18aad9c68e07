// A replication's collectors reached through the handles their declarations gave, the record
// they leave, and that record read back through the same handles.

#include "experiment/figures/FigureSet.h"
#include "experiment/figures/Records.h"
#include "experiment/model/Bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

struct Settings {
    std::int32_t Lanes = 3;
};

struct Declared {
    ModelDescription Model;
    CountHandle Cars;
    TallyHandle Wait;
    LevelHandle Queue;
    BusyHandle Lane;

    Declared()
    {
        Bindings<Settings> bind(Model);
        const ParameterHandle lanes = bind.Integer("road.lanes", &Settings::Lanes, "lanes");
        Cars = Model.Count("cars", "Cars");
        Wait = Model.Tally("wait", "wait").KeySuffix("s");
        Queue = Model.Level("queue", "queue").ShowMax();
        Lane = Model.Busy("lane", "lane").PerUnitOf(lanes);
    }
};

TEST(FigureSet, HandlesReachTheirCollectorsAndNothingElse)
{
    const Declared d;
    const Scenario values(WithEngineParameters(d.Model.Parameters));
    FigureSet set(d.Model.Figures, values, 100, false);
    set[d.Cars] = 7;
    set[d.Wait].Add(2.0);
    set[d.Wait].Add(4.0);
    set[d.Queue].Set(0, 3.0);
    set[d.Queue].Set(50, 1.0);
    ASSERT_EQ(set.Units(d.Lane), 3u);
    set.At(d.Lane, 2).Set(0, 1.0);
    EXPECT_EQ(set.Counts(), std::vector<std::int64_t>{7});
    EXPECT_EQ(set[d.Wait].Tally.Count, 2u);
    EXPECT_EQ(&set[d.Lane], &set.At(d.Lane, 0));
    EXPECT_NE(&set.At(d.Lane, 1), &set.At(d.Lane, 2));

    // A unit beyond the figure's count, a handle to a figure of another kind, a handle of
    // another description.
    EXPECT_THROW((void)set.At(d.Lane, 3), std::invalid_argument);
    EXPECT_THROW((void)set[CountHandle{d.Wait.Index}], std::invalid_argument);
    EXPECT_THROW((void)set[LevelHandle{d.Lane.Index}], std::invalid_argument);
    EXPECT_THROW((void)set[TallyHandle{42}], std::invalid_argument);
    EXPECT_THROW((void)set[TallyHandle{}], std::invalid_argument);

    // The record, and the record as a model's check reads it.
    const RecordLayout layout(d.Model.Figures, MaxUnits(d.Model.Figures, {&values}));
    const Record r = layout.Take(set);
    const RecordView view{
        values, 100,
        [&](std::size_t Figure, FigureField What, std::size_t U) {
            const RecordField* f = layout.Find(Figure, What);
            return f && U < f->Units ? r[f->Offset + U] : std::nan("");
        },
        [&](std::size_t Figure, FigureField What) { return layout.Find(Figure, What)->Key; }};
    EXPECT_EQ(view.Count(d.Cars), 7.0);
    EXPECT_EQ(view.Count(d.Wait), 2.0);
    EXPECT_EQ(view.Sum(d.Wait), 6.0);
    EXPECT_EQ(view.Max(d.Wait), 4.0);
    EXPECT_EQ(view.Mean(d.Queue), (3.0 * 50 + 1.0 * 50) / 100);
    EXPECT_EQ(view.Max(d.Queue), 3.0);
    EXPECT_EQ(view.Mean(d.Lane, 2), 1.0);
    EXPECT_EQ(view.Mean(d.Lane, 0), 0.0);
    EXPECT_TRUE(std::isnan(view.Mean(d.Lane, 3)));
    // The keys are the engine's, from the names.
    EXPECT_EQ(view.Key(d.Wait, FigureField::TallySum), "wait_sum_s");
    EXPECT_EQ(view.Key(d.Lane, FigureField::Mean), "lane_util");
}

} // namespace
