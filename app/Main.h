#pragma once

#include "animation/Toolkit.h"
#include "app/LiveCharts.h"
#include "experiment/model/Question.h"
#include "model/Simulacia.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ModelWindow;
class QLabel;
class QPushButton;
class Scenario;
class QSlider;
class QTableWidget;

// The program's main window: Start runs one simulated day of the depot inside the click
// handler, Stop ends it, the speed bar sets the animation's pace; the clock, the status
// grid and the depot picture show the run, Grafy opens the chart window beside it, and
// Experimenty the depot's scenario as a form with its experiments (a model's window of
// those two panes), whose scenario the next Start runs.
// It is also the host of the picture's moving shapes.
// The clock's caption for a simulation time in time units: the time of day in the system's
// long time format (without a time zone).
[[nodiscard]] QString ClockCaption(double CurrentTime);

class TMainForm : public QWidget, public ShapeHost {
public:
    // The window on Scenario's depot; the standard depot gives the designed window.  With
    // more pits the grid gets a row per pit and everything below it moves down, the
    // window growing to fit.
    explicit TMainForm(const DepotScenario& Scenario = {});
    // The same, with the scenario's file (empty for none), whose name the scenario form shows,
    // and the question asked with it, which its experiments ask.
    TMainForm(const DepotScenario& Scenario, const std::string& ScenarioFile, Question Asked = {});
    ~TMainForm() override;

    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    void StartBtnClick();
    // Asks the run in progress to end; nothing when idle.
    void StopBtnClick();
    // Ends a run in progress like Stop; the window may always close.
    bool FormCloseQuery();
    // Draws the static depot picture; only from within a paint event of the window.
    void FormPaint();
    // Sets the running animator's Step from the bar; nothing when idle.
    void SimSpeedBarChange();
    // The running simulation's status hook: clock, grid, the chart window's record, then
    // the window's pending events.
    void UpdateStatus();
    // Shows the chart window, made at the first click; it is not modal.
    void GrafyBtnClick();
    // Shows the scenario form and the experiments, made at the first click; not modal.
    void ExperimentyBtnClick();
    // The scenario the next Start runs: while idle at once (the grid and the picture follow
    // its pits), during a run once it has ended.  Null: the form has a refused value, and
    // Start stays disabled until it reads again.
    void ChooseScenario(const ::Scenario* Values);

    std::unique_ptr<RectShape> CreateShape(ShapeBounds Bounds, Colour Fill) override;
    void ProcessPendingEvents() override;
    void Sleep(std::int32_t Milliseconds) override;

    // The text of the grid cell at Column, Row.
    [[nodiscard]] QString Cell(int Column, int Row) const;

    QLabel* SimTimeLabel;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* StartBtn;
    QPushButton* StopBtn;
    QTableWidget* StatusGrid;
    QSlider* SimSpeedBar;
    QPushButton* GrafyBtn;
    QPushButton* ExperimentyBtn;
    // The chart window; null until Grafy is first clicked, then a window of its own that
    // this one owns.
    TChartForm* ChartForm = nullptr;
    // The scenario form with the experiments; null until Experimenty is first clicked, then a
    // window of its own that this one owns.
    ModelWindow* ExperimentForm = nullptr;

    // What the next Start builds.
    DepotScenario Scenario;
    // How far the clock and the depot picture stand below their designed places.
    int PictureTop;

    // The run in progress; null when idle.
    std::unique_ptr<TSimulaciaOpravovne> RunningSimulation;
    // What the chart window shows: the current run, or the last one until the next Start.
    LiveRecord Live;
    // Shows the text of an error that ended a run: a message box, unless replaced.
    std::function<void(const QString&)> ErrorReport;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // The grid, the clock and the window's size for the scenario's pits.
    void layOut();
    // Takes the scenario chosen since the last run, if any.
    void takeChosen();

    std::string scenarioFile;
    Question asked;
    std::optional<DepotScenario> chosen;
    bool refused = false;
};

// Names the application "Rendova" (the title its windows and message boxes carry).
void SetApplicationTitle();
