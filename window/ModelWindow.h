#pragma once

#include "experiment/model/Model.h"
#include "experiment/model/Scenario.h"
#include "window/Window.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>

class ExperimentPane;
class QLabel;
class QTabWidget;
class RunPane;
class RunSettings;
class ScenarioForm;

// A model's window: at the left the scenario as a form (its name always shown above it) and
// the run's settings, at the right the run with its controls, figures, charts and picture,
// and the experiments with their summary.  The File menu opens and saves scenario files and
// goes back to the defaults.  A window of only the form and the experiments stands beside
// another window that runs the model itself (the depot's), which learns each scenario
// chosen through ScenarioChosen.
class ModelWindow : public QMainWindow {
public:
    enum class Panes : std::uint8_t { All, ScenarioAndExperiments };

    // Model must outlive the window.
    explicit ModelWindow(const ModelDescription& Model, WindowParts Parts = {},
                         Panes Shown = Panes::All, QWidget* Parent = nullptr);
    ~ModelWindow() override;

    void OpenScenario();
    void SaveScenario();
    void ResetScenario();
    // A line under the form from the window it stands beside (what its Start will run);
    // empty hides it.
    void SetNote(const QString& Text);

    ScenarioForm* Form;
    RunSettings* Settings;
    RunPane* Run = nullptr; // null without the run
    ExperimentPane* Experiments;
    QTabWidget* Tabs;
    QLabel* NoteLabel;

    // After every change of the form: its scenario, or null while a field is refused.
    std::function<void(const Scenario*)> ScenarioChosen;
    // Shows an error's one line; a message box unless replaced.
    std::function<void(const QString&)> ErrorReport;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void changed();

    const ModelDescription& model;
};

// Whether Qt has a platform to open a window on: a display, or one named by the environment
// or the command line (-platform).
[[nodiscard]] bool HasDisplay(int Argc, char** Argv);
