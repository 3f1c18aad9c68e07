#include "window/Window.h"

#include "experiment/scenario/ScenarioFile.h"
#include "experiment/tool/Options.h"
#include "window/ModelWindow.h"
#include "window/ScenarioForm.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>
#include <iostream>
#include <optional>

WindowCommandLine ReadWindowCommandLine(const ModelDescription& Model, const std::string& Program,
                                        const std::vector<std::string>& Args)
{
    WindowCommandLine result;
    CLI::App app("Opens the window of the " + Model.Title +
                     " model: its scenario as a form, the run with its\n"
                     "controls, figures and charts, and experiments with their summary.",
                 Program);
    app.get_formatter()->column_width(26);
    app.footer("The scenario options are the batch tool's (" + Model.Program +
               " --help lists the keys).\n"
               "Exit status 2 for a bad command line or scenario, shown in a message box.");
    ScenarioArguments scenario;
    AddScenarioOptions(app, scenario);
    std::vector<std::string> reversed(Args.rbegin(), Args.rend());
    try {
        app.parse(reversed);
        const std::vector<ScenarioOverride> sets = SetOverrides(scenario);
        const ScenarioReader reader =
            ScenarioReader::FromFile(WithEngineParameters(Model.Parameters), scenario.File);
        result.Values = reader.Resolve(sets);
        result.Asked = reader.ResolveQuestion(sets);
        result.File = scenario.File;
    } catch (const CLI::CallForHelp&) {
        result.Exit = 0;
        result.Message = app.help();
    } catch (const CLI::ParseError& e) {
        result.Exit = 2;
        result.Message = e.what();
    } catch (const ScenarioError& e) {
        result.Exit = 2;
        result.Message = e.what();
    } catch (const QuestionError& e) {
        result.Exit = 2;
        result.Message = e.what();
    }
    return result;
}

namespace {

int end(const WindowCommandLine& P, const std::string& Program, bool Box)
{
    if (*P.Exit == 0) {
        std::cout << P.Message;
        return 0;
    }
    std::cerr << Program << ": " << P.Message << '\n';
    if (Box)
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                              QString::fromStdString(P.Message));
    return *P.Exit;
}

} // namespace

int WindowMain(const ModelDescription& Model, int Argc, char** Argv, WindowParts Parts)
{
    const std::string program = std::filesystem::path(Argc > 0 ? Argv[0] : "window").filename();
    if (!HasDisplay(Argc, Argv)) {
        const WindowCommandLine parsed =
            ReadWindowCommandLine(Model, program, {Argv + 1, Argv + Argc});
        if (parsed.Exit)
            return end(parsed, program, false);
        std::cerr << program << ": no display here, the window cannot open (" << Model.Program
                  << " runs the model without one)\n";
        return 1;
    }
    QApplication application(Argc, Argv);
    QApplication::setApplicationName(QString::fromStdString(program));
    QApplication::setApplicationDisplayName(QString::fromStdString(Model.Title));
    const WindowCommandLine parsed = ReadWindowCommandLine(Model, program, {Argv + 1, Argv + Argc});
    if (parsed.Exit)
        return end(parsed, program, true);
    ModelWindow window(Model, std::move(Parts));
    window.Form->Show(*parsed.Values,
                      parsed.File.empty()
                          ? QStringLiteral("standard")
                          : QFileInfo(QString::fromStdString(parsed.File)).fileName());
    window.Form->Ask(parsed.Asked);
    window.show();
    return QApplication::exec();
}
