#include "app/Arguments.h"

#include "experiment/tool/Options.h"
#include "model/DepotDescription.h"

#include <CLI/CLI.hpp>

std::string WindowRefusal(const Scenario& Values)
{
    // The window's days draw from the shared generator as Start after Start does.
    if (Values.Text("random.streams") != "standard")
        return "random.streams: the window draws from the standard generator; the streams of a "
               "run are chosen for rendova-batch";
    return {};
}

WindowArguments ParseWindowArguments(const std::vector<std::string>& Args)
{
    WindowArguments result;
    CLI::App app("Opens the Rendova window on the depot that the scenario describes (the\n"
                 "standard depot without one); Start runs one simulated day.",
                 "rendova");
    app.get_formatter()->column_width(26);
    app.footer("Exit status 2 for a bad command line or scenario, shown in a message box.\n"
               "Example: the window on a depot with six pits:\n"
               "  rendova --set pits.count=6\n"
               "The depot stepped message by message, its figures charted as it runs:\n"
               "  rendova --model-window");
    ScenarioArguments scenario;
    AddScenarioOptions(app, scenario);
    app.add_flag("--model-window", result.ModelWindow,
                 "the depot in the window every model gets: its scenario\n"
                 "as a form, Start, Pause, Step, Run until and Stop, live\n"
                 "figures and charts, experiments, and the depot's picture");
    std::vector<std::string> reversed(Args.rbegin(), Args.rend());
    try {
        app.parse(reversed);
        const std::vector<ScenarioOverride> sets = SetOverrides(scenario);
        const ScenarioReader reader = ScenarioReader::FromFile(DepotParameters(), scenario.File);
        const Scenario values = reader.Resolve(sets);
        result.Asked = reader.ResolveQuestion(sets);
        if (const std::string refusal = WindowRefusal(values); !refusal.empty())
            throw ScenarioError(refusal);
        result.Scenario = values.As<DepotScenario>();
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
