// The depot window's Experimenty: the depot's scenario as a form beside the window, whose
// scenario the next Start runs, and its experiments, which are rendova-batch's.

#include "app/DepotPicture.h"
#include "app/Main.h"
#include "app/QtToolkit.h"

#include "ToolRuns.h"
#include "WindowRuns.h"
#include "model/AJam.h"
#include "model/DepotDescription.h"
#include "window/ExperimentPane.h"
#include "window/ModelWindow.h"
#include "window/RunPane.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string text(const QString& S)
{
    return S.toStdString();
}

TEST(Experimenty, TheFormsScenarioIsWhatTheNextStartRuns)
{
    TMainForm form;
    form.show();
    form.ExperimentyBtnClick();
    ModelWindow& side = *form.ExperimentForm;
    EXPECT_TRUE(side.isVisible());
    EXPECT_EQ(side.Run, nullptr); // the depot window runs the depot itself
    EXPECT_EQ(text(side.Form->Name()), "standard");
    EXPECT_EQ(text(side.NoteLabel->text()), "The next Start runs this scenario.");

    // Six pits: the grid gets a row per pit and the picture moves down at once.
    side.Form->SetField("pits.count", "6");
    EXPECT_EQ(form.Scenario.PitCount, 6);
    EXPECT_EQ(form.StatusGrid->rowCount(), 11);
    EXPECT_EQ(form.Label1->y(), 304);
    // A refused value holds Start back until the form reads again.
    side.Form->SetField("pits.count", "9");
    EXPECT_FALSE(form.StartBtn->isEnabled());
    EXPECT_EQ(text(side.Form->Refusal("pits.count")),
              "--set pits.count=9: pits.count must be an integer from 1 to 8, got 9");
    side.Form->SetField("random.streams", "mrg32k3a");
    side.Form->SetField("pits.count", "5");
    EXPECT_FALSE(form.StartBtn->isEnabled());
    EXPECT_NE(text(side.NoteLabel->text()).find("the window draws from the standard generator"),
              std::string::npos);
    side.Form->SetField("random.streams", "standard");
    EXPECT_TRUE(form.StartBtn->isEnabled());
    EXPECT_EQ(form.Scenario.PitCount, 5);

    // During a run a new choice waits for its end.
    form.SimSpeedBar->setValue(20);
    bool checked = false;
    QTimer::singleShot(30, &form, [&] {
        EXPECT_EQ(form.RunningSimulation->AgentServisnychJam->Jamy.size(), 5u);
        side.Form->SetField("pits.count", "3");
        EXPECT_EQ(form.Scenario.PitCount, 5);
        EXPECT_FALSE(form.StartBtn->isEnabled());
        checked = true;
        form.StopBtnClick();
    });
    form.StartBtnClick();
    EXPECT_TRUE(checked);
    EXPECT_EQ(form.Scenario.PitCount, 3);
    EXPECT_EQ(form.StatusGrid->rowCount(), 8);
    EXPECT_EQ(form.size(), QSize(529, 540));
    EXPECT_TRUE(form.StartBtn->isEnabled());
}

// The form starts from the window's own scenario and names its file; its experiments ask
// the question that came with it.
TEST(Experimenty, TheFormStartsFromTheWindowsScenario)
{
    DepotScenario six;
    six.PitCount = 6;
    Question asked;
    asked.Objective = ObjectiveSpec{Direction::Maximise, "departures", "", "", "--set"};
    TMainForm form(six, "/somewhere/six-pits.toml", asked);
    form.ExperimentyBtnClick();
    ScenarioForm& scenario = *form.ExperimentForm->Form;
    EXPECT_EQ(scenario.Asked().Objective, asked.Objective);
    EXPECT_EQ(text(scenario.Name()), "six-pits.toml");
    EXPECT_EQ(text(static_cast<QLineEdit*>(scenario.Field("pits.count"))->text()), "6");
    EXPECT_EQ(form.Scenario.PitCount, 6);
    EXPECT_EQ(form.StatusGrid->rowCount(), 11);
}

// A sweep from the depot's experiments gives rendova-batch's JSON, byte for byte but the
// wall time.
TEST(Experimenty, ASweepIsRendovaBatchs)
{
    TMainForm form;
    form.ExperimentyBtnClick();
    ExperimentPane& pane = *form.ExperimentForm->Experiments;
    form.ExperimentForm->Form->SetField("arrivals.mean_s", "650");
    pane.Replications->setValue(4);
    pane.AddSweep("pits.count", QStringLiteral("3,4"));
    pane.ReportBox->setChecked(false);
    RunExperimentToEnd(pane);
    ASSERT_EQ(pane.Status(), 0) << text(pane.StatusLabel->text());
    QTemporaryDir dir;
    const std::string json = dir.filePath(QStringLiteral("batch.json")).toStdString();
    // As a new rendova-batch, from the generator's state at program start.
    const Result batch =
        RunTool(DepotDescription(), {"--set", "arrivals.mean_s=650", "--replications", "4",
                                     "--sweep", "pits.count=3,4", "--json", json});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(without(slurp(pane.JsonFile().toStdString()), "\"wall_time_s\""),
              without(slurp(json), "\"wall_time_s\""));
    EXPECT_EQ(without(text(pane.SummaryText->toPlainText()), "Wall time"),
              without(batch.out, "Wall time"));
}

// The depot in the window every model gets: its animator, unchanged, draws on the depot's
// picture and paces the run, and the run is rendova-batch's day message by message.
// The picture's shapes (its child widgets).
int shapesOf(const QWidget& Picture)
{
    int n = 0;
    for (const QObject* child : Picture.children())
        n += dynamic_cast<const QtShape*>(child) != nullptr;
    return n;
}

TEST(DepotPicture, TheDepotsAnimatorInTheModelWindow)
{
    ModelWindow window(DepotDescription(), {[] { return std::make_unique<DepotPicture>(); }});
    window.show();
    RunPane& run = *window.Run;
    run.TraceBox->setChecked(true);
    run.SpeedBar->setValue(20);
    EXPECT_EQ(text(run.SpeedLabel->text()), "picture at 20 of 20");
    auto* picture = dynamic_cast<DepotPicture*>(run.Picture());
    ASSERT_NE(picture, nullptr);
    bool checked = false;
    run.OnHold = [&] {
        EXPECT_GE(shapesOf(*picture), 2); // the table and a locomotive at least
        const auto* depot = dynamic_cast<const TSimulaciaOpravovne*>(&run.Live()->Simulation());
        ASSERT_NE(depot, nullptr);
        EXPECT_EQ(depot->Animator->Step, 10000);
        checked = true;
        run.StopBtnClick();
    };
    run.UntilEdit->setText(QStringLiteral("16000")); // locomotive 2 is in
    run.UntilBtnClick();
    EXPECT_TRUE(checked);
    EXPECT_EQ(run.Ended(), RunEnd::Stopped);
    const Result batch = RunTool(DepotDescription(), {"--trace", "-"});
    ASSERT_EQ(batch.status, 0);
    std::string head;
    std::uint64_t n = 1 + run.Deliveries();
    for (const std::string& line : lines(batch.out))
        if (n > 0) {
            head += line + '\n';
            --n;
        }
    EXPECT_EQ(run.Trace(), head);
    EXPECT_EQ(shapesOf(*picture), 0); // gone with the run
}

// The standard day in the model window says what the README shows: where Run until holds,
// what a Step holds before, and how the day ended.
TEST(DepotModelWindow, SaysWhyItHoldsAndHowTheDayEnded)
{
    ModelWindow window(DepotDescription());
    RunPane& run = *window.Run;
    run.SpeedBar->setValue(20);
    std::vector<std::string> held;
    run.OnHold = [&] {
        held.push_back(text(run.StatusLabel->text()));
        if (held.size() == 1)
            run.StepBtnClick();
        else
            run.PauseBtnClick();
    };
    run.UntilEdit->setText(QStringLiteral("28013"));
    run.UntilBtnClick();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], "Held at 28013.00 seconds; the next delivery is at 28013.83 seconds");
    EXPECT_EQ(held[1], "Paused after 813 deliveries; next: code 65535 to component 201 at "
                       "28013.83 seconds");
    EXPECT_EQ(text(run.StatusLabel->text()),
              "The run ended: its length was reached at 86400.00 seconds, after 5788 deliveries");
    EXPECT_EQ(text(run.ClockLabel->text()), "86400.00 seconds");
}

} // namespace
