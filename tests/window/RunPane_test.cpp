#include "window/RunPane.h"

#include "CounterModel.h"
#include "ToolRuns.h"
#include "window/ModelWindow.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text(const QString& S)
{
    return S.toStdString();
}

// The window on the engine's test model, running as fast as it can with its trace kept.
struct Window {
    Window()
    {
        window.Run->SpeedBar->setValue(20);
        window.Run->TraceBox->setChecked(true);
    }
    ModelWindow window{counter::Description()};
    RunPane& run = *window.Run;
};

// The batch tool's trace of replication 1 of the form's scenario with the window's options.
std::string batchTrace(const std::vector<std::string>& Extra = {})
{
    std::vector<std::string> args{"--length",      "200", "--warm-up", "20",
                                  "--global-seed", "0",   "--trace",   "-"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    const Result r = RunTool(counter::Description(), args, 12345);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The first N lines of Text.
std::string head(const std::string& Text, std::size_t N)
{
    std::string kept;
    for (const std::string& line : lines(Text))
        if (N > 0) {
            kept += line + '\n';
            --N;
        }
    return kept;
}

TEST(Speed, PositionGivesModelTimePerSecond)
{
    const std::vector<std::pair<int, double>> table = {{1, 0.1}, {2, 0.2},   {3, 0.5},  {4, 1},
                                                       {7, 10},  {13, 1000}, {19, 1e5}, {20, 0.0}};
    for (const auto& [position, pace] : table)
        EXPECT_EQ(PaceForPosition(position), pace) << position;
    EXPECT_EQ(PositionForPace(1440.0), 13);
    EXPECT_EQ(PositionForPace(0.01), 1);
    EXPECT_EQ(PositionForPace(1e9), 19);
    RunSpec run;
    run.UnitsPerTime = 1000;
    run.TimeNoun = "second";
    EXPECT_EQ(text(ClockText(123456, run)), "123.46 seconds");
}

// Run until holds with everything due by then delivered; each Step then hands over exactly
// one message, as the trace shows line by line, and the run is the batch tool's.
TEST(RunPane, StepAdvancesExactlyOneDelivery)
{
    Window w;
    std::vector<std::uint64_t> held;
    std::vector<std::string> clocks;
    w.run.OnHold = [&] {
        held.push_back(w.run.Deliveries());
        clocks.push_back(text(w.run.ClockLabel->text()));
        EXPECT_TRUE(w.run.Paused());
        EXPECT_EQ(text(w.run.PauseBtn->text()), "Resume");
        EXPECT_TRUE(w.run.StepBtn->isEnabled());
        EXPECT_FALSE(w.run.StartBtn->isEnabled());
        if (held.size() <= 5)
            w.run.StepBtnClick();
        else
            w.run.PauseBtnClick(); // Resume
    };
    w.run.UntilEdit->setText(QStringLiteral("150"));
    w.run.UntilBtnClick();
    ASSERT_EQ(held.size(), 6u);
    EXPECT_EQ(clocks.front(), "150.00 time units");
    EXPECT_GT(held.front(), 10u);
    for (std::size_t i = 1; i < held.size(); ++i)
        EXPECT_EQ(held[i], held[i - 1] + 1) << i;
    EXPECT_EQ(w.run.Ended(), RunEnd::Length);
    EXPECT_EQ(w.run.Trace(), batchTrace());
    // From idle, Step starts a run that holds after its first delivery.
    held.clear();
    w.run.OnHold = [&] {
        held.push_back(w.run.Deliveries());
        w.run.StopBtnClick();
    };
    w.run.StepBtnClick();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.front(), 1u);
    EXPECT_EQ(w.run.Ended(), RunEnd::Stopped);
    EXPECT_EQ(w.run.Trace(), head(batchTrace(), 1 + w.run.Deliveries()));
}

// Paused from the window's events several times and resumed, at a paced speed, the run
// hands over what the uninterrupted run does; at its end the figures are shown and the
// window says why it ended.
TEST(RunPane, PauseThenResumeGivesTheUninterruptedRunsTrace)
{
    Window w;
    w.run.SpeedBar->setValue(11); // 200 time units a second: about a second
    int pauses = 0;
    QTimer pauser;
    QObject::connect(&pauser, &QTimer::timeout, [&] {
        if (w.run.Running() && !w.run.Paused() && pauses < 3) {
            ++pauses;
            w.run.PauseBtnClick();
        }
    });
    pauser.start(100);
    int holds = 0;
    w.run.OnHold = [&] {
        ++holds;
        EXPECT_NE(text(w.run.StatusLabel->text()).find("Paused after"), std::string::npos);
        QTimer::singleShot(20, &w.window, [&] { w.run.PauseBtnClick(); });
    };
    w.run.StartBtnClick();
    EXPECT_EQ(holds, 3);
    EXPECT_EQ(w.run.Ended(), RunEnd::Length);
    EXPECT_EQ(w.run.Trace(), batchTrace());
    EXPECT_NE(text(w.run.StatusLabel->text()).find("The run ended: its length was reached"),
              std::string::npos);
    EXPECT_GT(w.run.ResultTable->rowCount(), 5);
    EXPECT_EQ(text(w.run.ResultTable->item(0, 3)->text()), "customers");
    EXPECT_TRUE(w.run.StartBtn->isEnabled());
    EXPECT_FALSE(w.run.StopBtn->isEnabled());
    // The figures stay until the next Start, which runs the form's scenario now.
    w.window.Form->SetField("service.servers", "3");
    w.window.Settings->SeedEdit->setText(QStringLiteral("77"));
    w.run.StartBtnClick();
    EXPECT_EQ(w.run.Trace(), batchTrace({"--set", "service.servers=3", "--global-seed", "77"}));
}

// The keys drive the run as the buttons do: F10 steps (from idle it starts a run held after
// its first delivery), F6 pauses and resumes; the window's events come in while it holds.
TEST(RunPane, KeysDriveTheRun)
{
    Window w;
    w.window.show();
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    std::vector<std::uint64_t> held;
    w.run.OnHold = [&] {
        held.push_back(w.run.Deliveries());
        QTest::keyClick(QApplication::focusWidget(), held.size() < 3 ? Qt::Key_F10 : Qt::Key_F6);
    };
    w.window.Form->Field("service.time")->setFocus();
    // A key's button clicks a moment later, as a pressed button does: the run happens
    // inside the wait.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    for (int i = 0; i < 100 && w.run.Ended() == RunEnd::None; ++i)
        QTest::qWait(50);
    EXPECT_EQ(held, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(w.run.Ended(), RunEnd::Length);
    EXPECT_EQ(w.run.Trace(), batchTrace());
}

// A run that fails says so with the error's message, and the window is ready for the next.
TEST(RunPane, AnErrorEndsTheRunWithItsMessage)
{
    struct Empty final : Replication {
        tSimulation& Simulation() override { return simulation; }
        tSimulation simulation; // nothing to deliver
    };
    ModelDescription model = counter::Description();
    model.Build = [](const ReplicationContext&) { return std::make_unique<Empty>(); };
    ModelWindow window(model);
    window.Run->StartBtnClick();
    EXPECT_EQ(window.Run->Ended(), RunEnd::Error);
    EXPECT_EQ(text(window.Run->StatusLabel->text()),
              "The run ended with an error at 0.00 time units: " + std::string(NoMessageText));
    EXPECT_TRUE(window.Run->StartBtn->isEnabled());
    EXPECT_FALSE(window.Run->Running());
}

// The chart of any figure, as it is, is saved as PNG, SVG and CSV.
TEST(RunPane, AChartOfAnyFigureIsSavedAsPngSvgAndCsv)
{
    Window w;
    w.run.StartBtnClick();
    ASSERT_EQ(w.run.Ended(), RunEnd::Length);
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < w.run.ChartChoice->count(); ++i)
        names << w.run.ChartChoice->itemText(i);
    EXPECT_TRUE(names.contains(QStringLiteral("Wait: running mean")));
    EXPECT_TRUE(names.contains(QStringLiteral("Wait: histogram")));
    EXPECT_TRUE(names.contains(QStringLiteral("Busy share: server 2")));
    for (int i = 0; i < w.run.ChartChoice->count(); ++i) {
        w.run.ChartChoice->setCurrentIndex(i);
        for (const char* format : {"png", "svg", "csv"}) {
            const QString path = dir.filePath(QStringLiteral("chart-%1.").arg(i) + format);
            QString error;
            ASSERT_TRUE(w.run.ExportChart(path, QString::fromLatin1(format), error)) << text(error);
            const std::string bytes = slurp(path.toStdString());
            const std::string start = std::string(format) == "png"   ? "\x89PNG"
                                      : std::string(format) == "svg" ? "<?xml"
                                                                     : "";
            EXPECT_EQ(bytes.substr(0, start.size()), start) << path.toStdString();
            EXPECT_GT(bytes.size(), 12u) << path.toStdString();
        }
    }
    w.run.ChartChoice->setCurrentText(QStringLiteral("Wait: histogram"));
    QString error;
    ASSERT_TRUE(w.run.ExportChart(dir.filePath("h.csv"), QStringLiteral("csv"), error));
    EXPECT_EQ(slurp(dir.filePath("h.csv").toStdString()).substr(0, 14), "from,to,count\n");
    w.run.ChartChoice->setCurrentText(QStringLiteral("Customers"));
    ASSERT_TRUE(w.run.ExportChart(dir.filePath("c.csv"), QStringLiteral("csv"), error));
    EXPECT_EQ(slurp(dir.filePath("c.csv").toStdString()).substr(0, 11), "time,value\n");
}

} // namespace
