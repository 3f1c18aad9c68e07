#include "flowwindow/BlocksPicture.h"

#include "ToolRuns.h"
#include "WindowRuns.h"
#include "blocks/Description.h"
#include "blocks/FlowSimulation.h"
#include "blocks/ModelFile.h"
#include "window/ExperimentPane.h"
#include "window/ModelWindow.h"
#include "window/RunPane.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Arrivals faster than the crew's two units can take them, so that the line grows; the desk
// after them is busy about half the time.
constexpr const char* shopModel = R"([model]
title = "Picture"
time_unit = "minute"
length = 400
warm_up = 20

[arrivals]
kind = "source"
gap = { distribution = "exponential", mean = 0.6 }
to = "line"

[line]
kind = "queue"
to = "take"

[crew]
kind = "resource"
capacity = 2

[take]
kind = "seize"
resource = "crew"
to = "work"

[work]
kind = "delay"
duration = { distribution = "exponential", mean = 1.5 }
to = "done"

[done]
kind = "release"
resource = "crew"
to = "desk"

[desk]
kind = "server"
duration = { distribution = "exponential", mean = 0.4 }
to = "out"

[out]
kind = "sink"
)";

std::string text(const QString& S)
{
    return S.toStdString();
}

// The shop's window with its picture, running as fast as it can.
struct ShopWindow {
    ShopWindow() { window.Run->SpeedBar->setValue(20); }
    std::shared_ptr<FlowModel> model = ReadFlowModel(shopModel, "shop.toml");
    ModelDescription description = DescribeFlow(model);
    ModelWindow window{description, {[this] { return std::make_unique<BlocksPicture>(model); }}};
    RunPane& run = *window.Run;
    BlocksPicture& picture = dynamic_cast<BlocksPicture&>(*run.Picture());
};

// The value in column Column of Table's row whose column Named holds Name.
double cell(const QTableWidget& Table, int Named, const std::string& Name, int Column)
{
    for (int r = 0; r < Table.rowCount(); ++r)
        if (Table.item(r, Named) && text(Table.item(r, Named)->text()) == Name)
            return Table.item(r, Column)->text().toDouble();
    ADD_FAILURE() << "no row " << Name;
    return -1.0;
}

// The current value of the figure captioned Name in the run's figures, as the window shows
// it.
long long figure(const RunPane& Run, const std::string& Name)
{
    return std::llround(cell(*Run.FiguresTable, 0, Name, 1));
}

// What each block's box must say, from the model's figures as the window shows them.
void expectFigures(ShopWindow& W)
{
    const RunPane& r = W.run;
    const std::vector<std::vector<std::string>> expected = {
        {"created " + std::to_string(figure(r, "Entities created at arrivals"))},
        {"length " + std::to_string(figure(r, "Entities waiting at line"))},
        {"busy " + std::to_string(figure(r, "Units busy at crew")) + " of 2"},
        {}, // the seize after a queue keeps no line of its own
        {"inside " + std::to_string(figure(r, "Entities in work"))},
        {},
        {"busy " + std::to_string(figure(r, "Units busy at desk")) + " of 1",
         "waiting " + std::to_string(figure(r, "Entities waiting at desk"))},
        {"left " + std::to_string(figure(r, "Entities that left at out"))},
    };
    ASSERT_EQ(W.picture.Shown().size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b) {
        std::vector<std::string> shown;
        for (const QString& line : W.picture.Lines(b))
            shown.push_back(text(line));
        EXPECT_EQ(shown, expected[b]) << W.model->Blocks[b].Name;
    }
}

// What the picture read is the simulation's state, field by field.
void expectStates(const std::vector<BlockState>& Shown, const std::vector<BlockState>& Model)
{
    ASSERT_EQ(Shown.size(), Model.size());
    for (std::size_t b = 0; b < Shown.size(); ++b) {
        EXPECT_EQ(Shown[b].Waiting, Model[b].Waiting) << b;
        EXPECT_EQ(Shown[b].Busy, Model[b].Busy) << b;
        EXPECT_EQ(Shown[b].Capacity, Model[b].Capacity) << b;
        EXPECT_EQ(Shown[b].Inside, Model[b].Inside) << b;
        EXPECT_EQ(Shown[b].Count, Model[b].Count) << b;
    }
}

bool inside(const PlacedPoint& P, const PlacedBlock& B, double Slack)
{
    return std::abs(P.X - B.Centre.X) <= B.Width / 2.0 + Slack &&
           std::abs(P.Y - B.Centre.Y) <= B.Height / 2.0 + Slack;
}

// Each block of a model file gets a box of its own inside the picture, and each route a
// curve from its block's box to the box it leads to: a chain with a shared resource, a loop
// back through a branch, and a machine repair cycle with no sink.
TEST(BlocksPicture, PlacesEveryBlockAndRoute)
{
    for (const char* file : {"shared.toml", "feedback.toml", "repair.toml"}) {
        SCOPED_TRACE(file);
        const auto model = ReadFlowModelFile(std::string(BLOCK_EXAMPLES) + "/" + file);
        const BlockPlacement p =
            PlaceBlocks(*model, BlocksPicture::BoxWidth, BlocksPicture::BoxHeight);
        ASSERT_EQ(p.Blocks.size(), model->Blocks.size());
        std::size_t routes = 0;
        for (const BlockSpec& b : model->Blocks)
            routes += b.To.size() + (b.LostTo.empty() ? 0 : 1) + (b.Resource.empty() ? 0 : 1);
        ASSERT_EQ(p.Routes.size(), routes);
        for (std::size_t i = 0; i < p.Blocks.size(); ++i) {
            const PlacedBlock& b = p.Blocks[i];
            EXPECT_NEAR(b.Width, BlocksPicture::BoxWidth, 0.01);
            EXPECT_NEAR(b.Height, BlocksPicture::BoxHeight, 0.01);
            EXPECT_GE(b.Centre.X - b.Width / 2.0, 0.0) << i;
            EXPECT_GE(b.Centre.Y - b.Height / 2.0, 0.0) << i;
            EXPECT_LE(b.Centre.X + b.Width / 2.0, p.Width) << i;
            EXPECT_LE(b.Centre.Y + b.Height / 2.0, p.Height) << i;
            for (std::size_t j = 0; j < i; ++j) {
                const PlacedBlock& o = p.Blocks[j];
                EXPECT_TRUE(std::abs(b.Centre.X - o.Centre.X) >= b.Width ||
                            std::abs(b.Centre.Y - o.Centre.Y) >= b.Height)
                    << i << " overlaps " << j;
            }
        }
        for (const PlacedRoute& r : p.Routes) {
            const std::string name = model->Blocks[r.From].Name + " -> " + model->Blocks[r.To].Name;
            ASSERT_GE(r.Curve.size(), 4u) << name;
            EXPECT_EQ((r.Curve.size() - 1) % 3, 0u) << name;
            EXPECT_EQ(r.Arrow, r.Kind != RouteKind::Resource) << name;
            EXPECT_TRUE(inside(r.Curve.front(), p.Blocks[r.From], 2.0)) << name;
            EXPECT_TRUE(inside(r.Arrow ? r.Tip : r.Curve.back(), p.Blocks[r.To], 2.0)) << name;
        }
    }
}

// Before a run the picture has its blocks and no state; after Run until, after each Step,
// after Stop and at the end of the run each box says what the model's figures say, and the
// picture holds the simulation's state; the last state is kept after the run.
TEST(BlocksPicture, ShowsTheModelsFiguresWhenTheRunHoldsAndEnds)
{
    ShopWindow w;
    EXPECT_EQ(w.picture.Placement().Blocks.size(), 8u);
    EXPECT_TRUE(w.picture.Shown().empty());
    EXPECT_TRUE(w.picture.Lines(1).isEmpty());

    int holds = 0;
    w.run.OnHold = [&] {
        ++holds;
        expectStates(w.picture.Shown(), FlowStates(w.run.Live()->Simulation()));
        expectFigures(w);
        if (holds <= 3)
            w.run.StepBtnClick();
        else
            w.run.PauseBtnClick(); // Resume
    };
    w.run.UntilEdit->setText(QStringLiteral("100"));
    w.run.UntilBtnClick();
    EXPECT_EQ(holds, 4);
    ASSERT_EQ(w.run.Ended(), RunEnd::Length);
    EXPECT_GT(w.picture.Shown()[1].Waiting, 0); // the line grew
    EXPECT_GT(w.picture.Shown()[7].Count, 0);
    expectFigures(w);
    // The counts are the run's result.
    EXPECT_EQ(w.picture.Shown()[0].Count, cell(*w.run.ResultTable, 3, "arrivals_created", 1));
    EXPECT_EQ(w.picture.Shown()[7].Count, cell(*w.run.ResultTable, 3, "out_count", 1));

    // Stopped after the warm-up: what the run left.
    w.run.OnHold = [&] { w.run.StopBtnClick(); };
    w.run.UntilEdit->setText(QStringLiteral("50"));
    w.run.UntilBtnClick();
    ASSERT_EQ(w.run.Ended(), RunEnd::Stopped);
    expectFigures(w);
    EXPECT_GT(w.picture.Shown()[0].Count, 0);
}

// While the run goes on, paced or as fast as it runs, the picture follows it: the source's
// count it shows grows between two looks at it, and never runs ahead of the model.
TEST(BlocksPicture, FollowsTheRunAtEverySpeed)
{
    for (const int speed : {10, 20}) {
        SCOPED_TRACE(speed);
        ShopWindow w;
        w.run.SpeedBar->setValue(speed);
        w.window.Settings->Length->setText(QStringLiteral("1000000"));
        w.window.Settings->WarmUp->setText(QStringLiteral("0"));
        std::vector<std::int64_t> seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!w.run.Running() || w.run.Paused())
                return;
            seen.push_back(w.picture.Shown().at(0).Count);
            EXPECT_LE(seen.back(), FlowStates(w.run.Live()->Simulation()).at(0).Count);
            if (seen.size() == 4)
                w.run.StopBtnClick();
        });
        look.start(150);
        w.run.StartBtnClick();
        ASSERT_EQ(w.run.Ended(), RunEnd::Stopped);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_GT(seen.back(), seen.front());
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i], seen[i - 1]);
    }
}

// A block model's window is its tool's: Start runs replication 1 as rendova-flow runs it,
// message for message, and an experiment from the window gives its JSON byte for byte.
TEST(BlocksWindow, RunsAndExperimentsAreTheToolsOwn)
{
    ShopWindow w;
    w.window.Form->SetField("work.duration.mean", "1.2");
    w.run.TraceBox->setChecked(true);
    w.run.StartBtnClick();
    ASSERT_EQ(w.run.Ended(), RunEnd::Length);
    const Result one = RunTool(
        w.description, {"--set", "work.duration.mean=1.2", "--global-seed", "0", "--trace", "-"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GT(lines(one.out).size(), 1000u);
    EXPECT_EQ(w.run.Trace(), one.out);

    ExperimentPane& pane = *w.window.Experiments;
    pane.Replications->setValue(4);
    pane.AddSweep("crew.capacity", QStringLiteral("2,3"));
    pane.ReportBox->setChecked(false);
    RunExperimentToEnd(pane);
    ASSERT_EQ(pane.Status(), 0) << text(pane.StatusLabel->text());
    QTemporaryDir dir;
    const std::string json = dir.filePath(QStringLiteral("tool.json")).toStdString();
    const Result tool =
        RunTool(w.description, {"--set", "work.duration.mean=1.2", "--replications", "4", "--sweep",
                                "crew.capacity=2,3", "--json", json});
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_NE(slurp(json).find("crew.capacity"), std::string::npos);
    EXPECT_EQ(without(slurp(pane.JsonFile().toStdString()), "\"wall_time_s\""),
              without(slurp(json), "\"wall_time_s\""));
}

} // namespace
