#include "window/ScenarioForm.h"

#include "CounterModel.h"
#include "ToolRuns.h"
#include "experiment/scenario/ScenarioFile.h"
#include "window/ExperimentPane.h"
#include "window/ModelWindow.h"
#include "window/RunPane.h"
#include "window/Window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const ModelDescription& model()
{
    return counter::Description();
}

std::string text(const QString& S)
{
    return S.toStdString();
}

// What the batch tool says of a --set, without its name.
std::string batchRefusal(const std::vector<std::string>& Sets)
{
    std::vector<std::string> args;
    for (const std::string& set : Sets)
        args.insert(args.end(), {"--set", set});
    args.push_back("--print-scenario");
    const Result r = RunTool(model(), args);
    EXPECT_EQ(r.status, 2);
    std::string line = r.err.substr(0, r.err.find('\n'));
    return line.substr(line.find(": ") + 2);
}

// Every key of the scenario has a field of its type, filled with its value as the scenario
// file writes it, its help as the tooltip; a distribution's family is a choice, and choosing
// another gives the fields of that family's parameters.
TEST(ScenarioForm, AFieldPerKeyByType)
{
    ScenarioForm form(model());
    const Scenario defaults(WithEngineParameters(model().Parameters));
    std::vector<std::string> keys;
    for (const auto& [key, value] : ScenarioEntries(defaults, true))
        keys.push_back(key);
    EXPECT_EQ(form.Keys(), keys);
    struct Case {
        std::string Key;
        bool Choice;
        std::string Text;
        std::string Help;
    };
    const std::vector<Case> cases = {
        {"arrivals.distribution", true, "exponential", "gap between customers"},
        {"arrivals.mean", false, "5", "gap between customers"},
        {"service.time", false, "3", "mean service time"},
        {"service.servers", false, "2", "servers"},
        {"service.order", true, "fifo", "who is served next"},
        {"service.extra", false, "[0]", "extra service time"},
        {"random.streams", true, "standard", ""},
    };
    for (const Case& c : cases) {
        QWidget* field = form.Field(c.Key);
        ASSERT_NE(field, nullptr) << c.Key;
        if (c.Choice) {
            auto* box = dynamic_cast<QComboBox*>(field);
            ASSERT_NE(box, nullptr) << c.Key;
            EXPECT_EQ(text(box->currentText()), c.Text) << c.Key;
        } else {
            auto* edit = dynamic_cast<QLineEdit*>(field);
            ASSERT_NE(edit, nullptr) << c.Key;
            EXPECT_EQ(text(edit->text()), c.Text) << c.Key;
        }
        EXPECT_NE(text(field->toolTip()).find(c.Help), std::string::npos) << c.Key;
    }
    // The range is the refusal's own words.
    EXPECT_NE(text(form.Field("service.servers")->toolTip()).find("An integer from 1 to 4"),
              std::string::npos);
    auto* order = static_cast<QComboBox*>(form.Field("service.order"));
    EXPECT_EQ(order->count(), 2);
    ASSERT_TRUE(form.Current());
    EXPECT_EQ(*form.Current(), defaults);
    EXPECT_EQ(text(form.Name()), "standard");

    form.SetField("arrivals.distribution", "erlang");
    EXPECT_NE(form.Field("arrivals.phases"), nullptr);
    EXPECT_NE(form.Field("arrivals.mean"), nullptr);
    // A family's parameter left empty is refused as the batch tool refuses it.
    EXPECT_FALSE(form.Current());
    form.SetField("arrivals.phases", "3");
    ASSERT_TRUE(form.Current());
    EXPECT_EQ(form.Current()->Distribution("arrivals").Kind, DistributionKind::Erlang);
    EXPECT_EQ(form.Current()->Distribution("arrivals").Phases, 3);
    EXPECT_EQ(form.Current()->Distribution("arrivals").Mean, 5.0);
    EXPECT_EQ(text(form.Name()), "standard (changed)");
}

// A value the batch tool refuses is marked at its field with the batch tool's message, the
// form has no scenario, and the window's Start stays disabled until the value reads again.
TEST(ScenarioForm, ARefusedValueIsMarkedWithTheBatchToolsMessage)
{
    struct Case {
        std::string Key;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"service.servers", "0"},    {"service.servers", "2.5"}, {"service.time", "-1"},
        {"service.extra", "[1, x]"}, {"service.extra", "[11]"},  {"arrivals.mean", "0"},
    };
    for (const Case& c : cases) {
        ModelWindow window(model());
        ASSERT_TRUE(window.Run->StartBtn->isEnabled());
        window.Form->SetField(c.Key, QString::fromStdString(c.Text));
        const std::string refusal = batchRefusal({c.Key + "=" + c.Text});
        EXPECT_EQ(text(window.Form->Refusal(c.Key)), refusal) << c.Key << "=" << c.Text;
        EXPECT_FALSE(window.Form->Current()) << c.Key;
        EXPECT_FALSE(window.Form->Field(c.Key)->styleSheet().isEmpty());
        EXPECT_FALSE(window.Run->StartBtn->isEnabled()) << c.Key;
        EXPECT_FALSE(window.Experiments->RunBtn->isEnabled()) << c.Key;
        // Two refused fields are both marked.
        window.Form->SetField("service.servers", "9");
        EXPECT_FALSE(window.Form->Refusal("service.servers").isEmpty());
        if (c.Key != "service.servers") {
            EXPECT_FALSE(window.Form->Refusal(c.Key).isEmpty());
        }
        window.Form->SetField("service.servers", "2");
        if (c.Key != "service.servers")
            window.Form->SetField(c.Key, c.Key == "service.extra" ? "[0]" : "3");
        EXPECT_TRUE(window.Form->Current()) << c.Key;
        EXPECT_TRUE(window.Form->Refusal(c.Key).isEmpty());
        EXPECT_TRUE(window.Form->Field(c.Key)->styleSheet().isEmpty());
        EXPECT_TRUE(window.Run->StartBtn->isEnabled()) << c.Key;
    }
}

// The scenario saved from the form is the batch tool's --print-scenario of the same keys,
// and opening it gives the form back; a bad file is refused with the batch tool's line.
TEST(ScenarioForm, ASavedScenarioIsTheBatchToolsPrintedScenario)
{
    QTemporaryDir dir;
    ScenarioForm form(model());
    form.SetField("arrivals.distribution", "uniform");
    form.SetField("arrivals.low", "1.5");
    form.SetField("arrivals.high", "7.25");
    form.SetField("service.servers", "3");
    form.SetField("service.order", "lifo");
    form.SetField("service.extra", "[0.5, 1, 2]");
    ASSERT_TRUE(form.Current()) << text(form.Problem());
    const QString path = dir.filePath(QStringLiteral("mine.toml"));
    QString error;
    ASSERT_TRUE(form.Save(path, error)) << text(error);
    EXPECT_EQ(text(form.Name()), "mine.toml");
    const Result printed = RunTool(
        model(), {"--set", "arrivals.distribution=uniform", "--set", "arrivals.low=1.5", "--set",
                  "arrivals.high=7.25", "--set", "service.servers=3", "--set", "service.order=lifo",
                  "--set", "service.extra=[0.5,1,2]", "--print-scenario"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(slurp(path.toStdString()), printed.out);

    ScenarioForm other(model());
    ASSERT_TRUE(other.Open(path, error)) << text(error);
    EXPECT_EQ(*other.Current(), *form.Current());
    EXPECT_EQ(text(static_cast<QLineEdit*>(other.Field("arrivals.high"))->text()), "7.25");
    other.Reset();
    EXPECT_EQ(*other.Current(), Scenario(WithEngineParameters(model().Parameters)));

    const std::string bad = dir.filePath(QStringLiteral("bad.toml")).toStdString();
    std::ofstream(bad) << "[service]\nservers = 7\n";
    EXPECT_FALSE(other.Open(QString::fromStdString(bad), error));
    const Result refused = RunTool(model(), {"--scenario", bad, "--print-scenario"});
    EXPECT_EQ(text(error) + "\n", refused.err.substr(refused.err.find(": ") + 2));
    EXPECT_EQ(*other.Current(), Scenario(WithEngineParameters(model().Parameters)));
}

} // namespace

namespace {

// The window program's --scenario and --set are read as the batch tool reads them, and fill
// the form with the file's name.
TEST(WindowCommandLine, TheBatchToolsScenarioOptions)
{
    const ModelDescription& model = counter::Description();
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("two.toml")).toStdString();
    std::ofstream(file) << "[service]\nservers = 3\n";
    const WindowCommandLine read = ReadWindowCommandLine(
        model, "counter-window", {"--scenario", file, "--set", "service.time=4"});
    ASSERT_FALSE(read.Exit) << read.Message;
    EXPECT_EQ(read.Values->Integer("service.servers"), 3);
    EXPECT_EQ(read.Values->Number("service.time"), 4.0);
    EXPECT_EQ(read.File, file);
    const Result batch = RunTool(model, {"--set", "service.servers=5", "--print-scenario"});
    const WindowCommandLine bad =
        ReadWindowCommandLine(model, "counter-window", {"--set", "service.servers=5"});
    EXPECT_EQ(bad.Exit, 2);
    EXPECT_EQ(bad.Message + "\n", batch.err.substr(batch.err.find(": ") + 2));
    const WindowCommandLine help = ReadWindowCommandLine(model, "counter-window", {"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Message.find("Opens the window of the Counter model"), std::string::npos);
    EXPECT_EQ(ReadWindowCommandLine(model, "counter-window", {"--days", "2"}).Exit, 2);
}

} // namespace
