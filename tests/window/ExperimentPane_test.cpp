#include "window/ExperimentPane.h"

#include "CounterModel.h"
#include "ToolRuns.h"
#include "window/ModelWindow.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string text(const QString& S)
{
    return S.toStdString();
}

// Runs the pane's experiment and handles the window's events until it has ended.
void runAndWait(ExperimentPane& Pane)
{
    bool ended = false;
    Pane.Finished = [&] { ended = true; };
    Pane.RunBtnClick();
    ASSERT_TRUE(Pane.Busy());
    while (!ended)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(Pane.Busy());
}

// A sweep from the window, on every core, gives the batch tool's JSON for the same scenario
// and options byte for byte (the wall time aside), the summary with its intervals and
// paired differences, and the report, written and opened.
TEST(ExperimentPane, ASweepFromTheWindowIsTheBatchToolsJson)
{
    ModelWindow window(counter::Description());
    window.Form->SetField("arrivals.distribution", "gamma");
    window.Form->SetField("arrivals.shape", "2");
    window.Form->SetField("arrivals.scale", "2.5");
    window.Form->SetField("service.order", "lifo");
    window.Settings->SeedEdit->setText(QStringLiteral("9"));
    window.Settings->Length->setText(QStringLiteral("150"));
    ExperimentPane& pane = *window.Experiments;
    pane.Replications->setValue(6);
    pane.Jobs->setValue(3);
    pane.AddSweep("service.servers", QStringLiteral("1,2,3"));
    QTemporaryDir dir;
    pane.ReportDir->setText(dir.filePath(QStringLiteral("report")));
    QUrl opened;
    pane.OpenReport = [&](const QUrl& Page) { opened = Page; };
    runAndWait(pane);
    ASSERT_EQ(pane.Status(), 0) << text(pane.StatusLabel->text());
    EXPECT_EQ(pane.Progress->value(), 18);

    const std::string json = dir.filePath(QStringLiteral("batch.json")).toStdString();
    const Result batch = RunTool(
        counter::Description(),
        {"--set", "arrivals.distribution=gamma", "--set", "arrivals.shape=2", "--set",
         "arrivals.scale=2.5", "--set", "service.order=lifo", "--length", "150", "--global-seed",
         "9", "--replications", "6", "--sweep", "service.servers=1,2,3", "--json", json});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(without(slurp(pane.JsonFile().toStdString()), "\"wall_time_s\""),
              without(slurp(json), "\"wall_time_s\""));
    EXPECT_EQ(without(text(pane.SummaryText->toPlainText()), "Wall time"),
              without(batch.out, "Wall time"));

    // A column per point and a paired difference to point 1 for each later one.
    ASSERT_EQ(pane.SummaryTable->columnCount(), 1 + 3 + 2);
    EXPECT_NE(text(pane.SummaryTable->horizontalHeaderItem(2)->text()).find("service.servers=2"),
              std::string::npos);
    EXPECT_NE(text(pane.SummaryTable->horizontalHeaderItem(4)->text()).find("paired"),
              std::string::npos);
    EXPECT_NE(text(pane.SummaryTable->item(0, 1)->text()).find(" ± "), std::string::npos);
    EXPECT_FALSE(pane.DecisionShown());
    EXPECT_EQ(text(pane.StatusLabel->text()).substr(0, 22), "Done: 18 replications;");

    EXPECT_EQ(opened, QUrl::fromLocalFile(dir.filePath(QStringLiteral("report/index.html"))));
    EXPECT_TRUE(std::filesystem::exists(opened.toLocalFile().toStdString()));
}

// A bad sweep is refused with the batch tool's line; Cancel stops an experiment, which then
// leaves no JSON.
TEST(ExperimentPane, RefusalsAndCancel)
{
    ModelWindow window(counter::Description());
    ExperimentPane& pane = *window.Experiments;
    pane.ReportBox->setChecked(false);
    pane.AddSweep("service.servers", QStringLiteral("1,9"));
    runAndWait(pane);
    EXPECT_EQ(pane.Status(), 2);
    const Result batch =
        RunTool(counter::Description(), {"--sweep", "service.servers=1,9", "--print-scenario"});
    EXPECT_EQ(text(pane.StatusLabel->text()) + "\n",
              batch.err.substr(batch.err.find(": ") + 2,
                               batch.err.find('\n') - batch.err.find(": ") - 1));
    pane.SweepTable->removeRow(0);

    pane.Replications->setValue(1000000);
    bool cancelled = false;
    pane.Finished = nullptr;
    QObject::connect(pane.Progress, &QProgressBar::valueChanged, [&](int Value) {
        if (Value > 0 && !cancelled) {
            cancelled = true;
            pane.CancelBtnClick();
        }
    });
    runAndWait(pane);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pane.Status(), 1);
    EXPECT_EQ(text(pane.StatusLabel->text()), CancelledText);
    EXPECT_TRUE(pane.JsonFile().isEmpty());
    EXPECT_TRUE(pane.RunBtn->isEnabled());
}

} // namespace

namespace {

// The question from the window: an objective and the selection of the best point give the
// batch tool's JSON, the objective's row first, the selected point marked, and the
// decisions in the batch tool's words.  An objective in the scenario file is asked too.
TEST(ExperimentPane, TheBestPointWithItsGuarantee)
{
    ModelWindow window(counter::Description());
    ExperimentPane& pane = *window.Experiments;
    pane.ReportBox->setChecked(false);
    pane.AddSweep("service.servers", QStringLiteral("1,2,3"));
    pane.Objective->setText(QStringLiteral("minimise 4 * wait_mean_t + 10 * service.servers"));
    pane.SelectBestBox->setChecked(true);
    pane.Indifference->setText(QStringLiteral("2"));
    pane.Jobs->setValue(4);
    runAndWait(pane);
    ASSERT_EQ(pane.Status(), 0) << text(pane.StatusLabel->text());
    QTemporaryDir dir;
    const std::string json = dir.filePath(QStringLiteral("batch.json")).toStdString();
    const Result batch = RunTool(counter::Description(),
                                 {"--replications", "10", "--sweep", "service.servers=1,2,3",
                                  "--objective", "minimise 4 * wait_mean_t + 10 * service.servers",
                                  "--select-best", "--indifference", "2", "--json", json});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(without(slurp(pane.JsonFile().toStdString()), "\"wall_time_s\""),
              without(slurp(json), "\"wall_time_s\""));
    EXPECT_TRUE(pane.DecisionShown());
    EXPECT_EQ(pane.Results->currentWidget(), pane.DecisionBox);
    const std::string decision = text(pane.DecisionText->toPlainText());
    EXPECT_NE(decision.find("Selected: point "), std::string::npos) << decision;
    EXPECT_NE(batch.out.find(decision), std::string::npos) << decision;
    EXPECT_EQ(text(pane.SummaryTable->item(0, 0)->text()), "Objective, to minimise");
    int marked = 0;
    for (int c = 1; c <= 3; ++c)
        marked += pane.SummaryTable->horizontalHeaderItem(c)->text().endsWith("(selected)");
    EXPECT_EQ(marked, 1);

    // The same objective from a scenario file, opened in the form: asked, and saved with it.
    const std::string file = dir.filePath(QStringLiteral("asked.toml")).toStdString();
    std::ofstream(file) << "[objective]\nminimise = \"4 * wait_mean_t + 10 * service.servers\"\n"
                           "caption = \"cost\"\n";
    QString error;
    ASSERT_TRUE(window.Form->Open(QString::fromStdString(file), error)) << text(error);
    pane.Objective->clear();
    pane.SelectBestBox->setChecked(false);
    runAndWait(pane);
    // The batch tool's own refusal: an indifference zone is for a selection.
    EXPECT_EQ(pane.Status(), 2);
    EXPECT_EQ(text(pane.StatusLabel->text()), "--indifference needs --select-best");
    pane.Indifference->clear();
    runAndWait(pane);
    ASSERT_EQ(pane.Status(), 0) << text(pane.StatusLabel->text());
    EXPECT_EQ(text(pane.SummaryTable->item(0, 0)->text()), "Cost, to minimise");
    const Result fromFile =
        RunTool(counter::Description(), {"--scenario", file, "--replications", "10", "--sweep",
                                         "service.servers=1,2,3", "--json", json});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(without(slurp(pane.JsonFile().toStdString()), "\"wall_time_s\""),
              without(slurp(json), "\"wall_time_s\""));
    const QString saved = dir.filePath(QStringLiteral("saved.toml"));
    ASSERT_TRUE(window.Form->Save(saved, error)) << text(error);
    EXPECT_EQ(slurp(saved.toStdString()),
              RunTool(counter::Description(), {"--scenario", file, "--print-scenario"}).out);
}

} // namespace
