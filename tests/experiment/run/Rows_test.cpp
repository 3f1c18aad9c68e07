// The per-entity rows the engine keeps for a model: given out in the order they were opened
// as soon as every earlier one is closed, kept and replayed across a checkpoint, and checked
// when loaded.

#include "experiment/run/Rows.h"

#include "experiment/model/Bindings.h"
#include "persistence/ClassRegister.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Settings {
    std::int32_t Desks = 3;
};

// A table of visitors: their id, when they came, the desk they went to and when they left.
struct Visitors {
    ModelDescription Model;
    ColumnHandle Came, Desk, Left;

    Visitors()
    {
        Bindings<Settings> bind(Model);
        const ParameterHandle desks = bind.Integer("office.desks", &Settings::Desks, "desks");
        TableSpec& t = Model.Table.emplace("visitor table");
        t.Id("visitor");
        Came = t.Time("came");
        Desk = t.Integer("desk", desks).Optional();
        Left = t.Time("left").Optional();
    }
};

const Visitors& visitors()
{
    static const Visitors v;
    return v;
}

// Rows as text, "id,came,desk,left" with empty fields where unset.
std::string text(const TableRow& Row)
{
    std::string line;
    for (std::size_t c = 0; c < Row.size(); ++c) {
        if (c)
            line += ',';
        if (Row[c])
            line += std::to_string(*Row[c]);
    }
    return line;
}

struct Given {
    std::vector<std::string> Rows;
    RowSink Sink()
    {
        return [this](const TableRow& Row) { Rows.push_back(text(Row)); };
    }
};

TEST(EntityRows, RowsLeaveInTheOrderOpenedOnceEveryEarlierOneIsClosed)
{
    Given given;
    EntityRows rows(*visitors().Model.Table, given.Sink());
    const auto& v = visitors();
    for (std::int64_t id = 1; id <= 5; ++id) {
        rows.Open(id);
        EXPECT_TRUE(rows.Set(id, v.Came, 10 * id));
    }
    EXPECT_TRUE(rows.Set(3, v.Desk, 2));
    EXPECT_EQ(rows.Get(3, v.Desk), 2);
    EXPECT_EQ(rows.Get(4, v.Desk), std::nullopt);
    rows.Close(3);
    rows.Close(1);
    EXPECT_EQ(given.Rows, std::vector<std::string>{"1,10,,"});
    rows.Close(2);
    EXPECT_EQ(given.Rows, (std::vector<std::string>{"1,10,,", "2,20,,", "3,30,2,"}));
    EXPECT_EQ(rows.StillOpen().size(), 2u);
    // A row given out is no longer open: nothing to set or read.
    EXPECT_FALSE(rows.Set(1, v.Left, 99));
    EXPECT_EQ(rows.Get(1, v.Came), std::nullopt);
    EXPECT_TRUE(rows.Set(5, v.Left, 70));
    rows.Finish();
    EXPECT_EQ(given.Rows.back(), "5,50,,70");
    EXPECT_EQ(given.Rows.size(), 5u);
    EXPECT_TRUE(rows.StillOpen().empty());
}

// A model sets one entity's columns one after another; the row it set last is still its
// own once the rows before it have left.
TEST(EntityRows, AnEntitysRowIsFoundAgainAfterEarlierRowsLeave)
{
    Given given;
    EntityRows rows(*visitors().Model.Table, given.Sink());
    const auto& v = visitors();
    for (std::int64_t id = 1; id <= 3; ++id)
        rows.Open(id);
    EXPECT_TRUE(rows.Set(2, v.Came, 20));
    EXPECT_TRUE(rows.Set(1, v.Came, 10));
    rows.Close(1);
    EXPECT_TRUE(rows.Set(2, v.Desk, 1));
    EXPECT_EQ(rows.Get(2, v.Came), 20);
    EXPECT_EQ(rows.Get(3, v.Desk), std::nullopt);
    rows.Close(2);
    EXPECT_EQ(given.Rows, (std::vector<std::string>{"1,10,,", "2,20,1,"}));
    EXPECT_FALSE(rows.Set(2, v.Left, 5));
}

TEST(EntityRows, IdsNeedNotFollowEachOther)
{
    Given given;
    EntityRows rows(*visitors().Model.Table, given.Sink());
    const auto& v = visitors();
    for (std::int64_t id : std::vector<std::int64_t>{7, 3, 2147483647, -2147483648LL, 8})
        rows.Open(id);
    for (std::int64_t id : std::vector<std::int64_t>{8, -2147483648LL, 3, 2147483647, 7}) {
        EXPECT_TRUE(rows.Set(id, v.Came, id + 1000));
        EXPECT_EQ(rows.Get(id, v.Came), id + 1000);
    }
    EXPECT_FALSE(rows.Set(4, v.Came, 1));
    rows.Close(7);
    EXPECT_EQ(given.Rows, std::vector<std::string>{"7,1007,,"});
}

TEST(EntityRows, RowsGivenOutWhileKeptAreReplayedAfterALoad)
{
    const auto& v = visitors();
    const Scenario values(WithEngineParameters(v.Model.Parameters));
    Given before;
    EntityRows rows(*v.Model.Table, before.Sink());
    rows.Keep(true);
    for (std::int64_t id = 1; id <= 3; ++id) {
        rows.Open(id);
        rows.Set(id, v.Came, id);
    }
    rows.Set(1, v.Desk, 3);
    rows.Close(1);
    rows.Close(3); // final, but behind 2, which is still open

    ClassRegister.Insert(ClassRefOf<EntityRows>("EntityRows"));
    const tLoadedGraph graph = LoadGraphBytes(SaveGraphBytes(&rows));
    EntityRows& loaded = graph.RootAs<EntityRows>();
    loaded.Bind(*v.Model.Table, values, 3);
    Given after;
    loaded.SendTo(after.Sink());
    loaded.Replay();
    EXPECT_EQ(after.Rows, std::vector<std::string>{"1,1,3,"});
    // The run goes on as the saved one would have.
    loaded.Set(2, v.Left, 5);
    loaded.Close(2);
    EXPECT_EQ(after.Rows, (std::vector<std::string>{"1,1,3,", "2,2,,5", "3,3,,"}));
    // Unkept, nothing is kept.
    loaded.Keep(false);
    loaded.Replay();
    EXPECT_EQ(after.Rows.size(), 3u);
}

TEST(EntityRows, LoadedRowsNoRunCouldHaveAreRefused)
{
    const auto& v = visitors();
    const Scenario values(WithEngineParameters(v.Model.Parameters));
    ClassRegister.Insert(ClassRefOf<EntityRows>("EntityRows"));
    struct Case {
        void (*Spoil)(EntityRows&, const Visitors&);
        std::string Cause;
    };
    const Case cases[] = {
        {[](EntityRows& R, const Visitors&) { R.Open(1); }, "EntityRows: a row without its came"},
        {[](EntityRows& R, const Visitors& V) {
             R.Open(1);
             R.Set(1, V.Came, 101);
         },
         "the checkpoint's rows run ahead of its clock"},
        {[](EntityRows& R, const Visitors& V) {
             R.Open(1);
             R.Set(1, V.Came, -1);
         },
         "the checkpoint's rows run ahead of its clock"},
        {[](EntityRows& R, const Visitors& V) {
             R.Open(1);
             R.Set(1, V.Came, 5);
             R.Set(1, V.Desk, 4);
         },
         "EntityRows: a desk of 4"},
        {[](EntityRows& R, const Visitors& V) {
             R.Keep(true);
             R.Open(1);
             R.Set(1, V.Desk, 0);
             R.Set(1, V.Came, 5);
             R.Close(1);
         },
         "EntityRows: a desk of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cause);
        EntityRows rows(*v.Model.Table);
        c.Spoil(rows, v);
        const tLoadedGraph graph = LoadGraphBytes(SaveGraphBytes(&rows));
        try {
            graph.RootAs<EntityRows>().Bind(*v.Model.Table, values, 100);
            ADD_FAILURE() << "accepted";
        } catch (const EKarvel& e) {
            EXPECT_EQ(e.what(), c.Cause);
        }
    }
    // Rows of another table.
    TableSpec wider = *v.Model.Table;
    wider.Time("returned");
    EntityRows rows(*v.Model.Table);
    const tLoadedGraph graph = LoadGraphBytes(SaveGraphBytes(&rows));
    EXPECT_THROW(graph.RootAs<EntityRows>().Bind(wider, values, 100), EKarvel);
    // Rows of no columns, which would take no byte of the stream each, are refused as they
    // are read.
    const EntityRows none{TableSpec()};
    try {
        (void)LoadGraphBytes(SaveGraphBytes(&none));
        ADD_FAILURE() << "accepted";
    } catch (const EKarvel& e) {
        EXPECT_NE(std::string(e.what()).find("EntityRows: rows of 0 columns"), std::string::npos)
            << e.what();
    }
}

} // namespace
