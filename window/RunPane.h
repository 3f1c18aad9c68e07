#pragma once

#include "experiment/figures/Records.h"
#include "experiment/model/Model.h"
#include "experiment/run/Replication.h"
#include "kernel/Simulation.h"
#include "window/LiveFigures.h"
#include "window/Window.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class RunSettings;
class ScenarioForm;

// The model time a speed bar's position plays per second of wall time: positions 1 to 19
// run from 0.1 to 100000 in steps of 1, 2 and 5; 20 (and beyond) is as fast as the model
// runs, given as 0.
[[nodiscard]] double PaceForPosition(int Position) noexcept;
// The position whose pace is the largest at or below Pace (1 for a smaller one).
[[nodiscard]] int PositionForPace(double Pace) noexcept;
// A time in time units as the clock shows it in the model's time: "1234.56 seconds".
[[nodiscard]] QString ClockText(tSimTime Time, const RunSpec& Run);

// How a run ended.
enum class RunEnd : std::uint8_t { None, Length, Stopped, Error };

// One replication of a model run in the window, as the batch tool runs replication 1 with
// --global-seed and the form's scenario: Start runs it, Pause holds it between two
// deliveries and Resume goes on, Step hands over exactly one more message, Run until goes on
// to an instant and holds, Stop ends it.  The speed bar paces the run in model time per
// second (or the picture's animation, when it paces itself); the clock shows the time of
// the last delivery (while the run waits for the wall clock, the time it has reached).  The
// figures are shown while it runs (a count's value, a tally's last observation and mean, a
// level's value and time average), any one of them as a chart, which can be saved as PNG,
// SVG or CSV; at the end, the run's record as the batch tool's summary figures, kept until
// the next Start, and a line that says how the run ended.
class RunPane : public QWidget, private tDeliveryListener {
public:
    RunPane(const ModelDescription& Model, ScenarioForm& Form, RunSettings& Settings,
            std::unique_ptr<ModelPicture> Picture, QWidget* Parent = nullptr);
    ~RunPane() override;

    void StartBtnClick();
    // Pause, or Resume while paused.
    void PauseBtnClick();
    // One delivery: while paused, hands over the next message and holds again; while idle,
    // starts a run that holds after its first.
    void StepBtnClick();
    // On to the instant in UntilEdit (model time), everything due then delivered, and holds;
    // while idle, starts a run that does so.
    void UntilBtnClick();
    void StopBtnClick();
    void SpeedBarChange();
    // Ends a run in progress (as Stop) so that the window may close.
    void Close();

    [[nodiscard]] bool Running() const noexcept { return live != nullptr; }
    [[nodiscard]] bool Paused() const noexcept { return paused; }
    // Messages handed over in the run so far (the last run's, when idle).
    [[nodiscard]] std::uint64_t Deliveries() const noexcept { return delivered; }
    [[nodiscard]] RunEnd Ended() const noexcept { return end; }
    // With TraceBox checked, the last run's trace as the batch tool's --trace writes it.
    [[nodiscard]] const std::string& Trace() const noexcept { return trace; }
    // The last run's record, in the layout of its figures.
    [[nodiscard]] const Record& LastRecord() const noexcept { return record; }
    // The run in progress; null when idle.
    [[nodiscard]] LiveReplication* Live() noexcept { return live.get(); }
    // The model's picture; null for none.
    [[nodiscard]] ModelPicture* Picture() noexcept { return picture.get(); }

    // Whether Start may start: the form and the settings read.
    void Enable();
    // Shows the figures, the chart and the clock now.
    void Refresh();

    // Called whenever the run holds (after Pause, a Step, Run until), from inside the run.
    std::function<void()> OnHold;

    QPushButton* StartBtn;
    QPushButton* PauseBtn;
    QPushButton* StepBtn;
    QPushButton* UntilBtn;
    QLineEdit* UntilEdit;
    QPushButton* StopBtn;
    QSlider* SpeedBar;
    QLabel* SpeedLabel;
    QCheckBox* TraceBox;
    QPushButton* SaveTraceBtn;
    QLabel* ClockLabel;
    QLabel* StatusLabel;
    QTableWidget* FiguresTable;
    QTableWidget* ResultTable;
    QComboBox* ChartChoice;
    QChartView* ChartView;
    QPushButton* ExportPngBtn;
    QPushButton* ExportSvgBtn;
    QPushButton* ExportCsvBtn;

    // Writes the chart chosen, as it is now, to Path: PNG, SVG (by Format "png", "svg") or
    // CSV ("csv"); false with the cause in Error.
    bool ExportChart(const QString& Path, const QString& Format, QString& Error);

private:
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override;
    void run(std::optional<std::uint64_t> HoldAfter, std::optional<tSimTime> Until);
    void hold(const QString& Why);
    void anchor();
    [[nodiscard]] tSimTime reached() const;
    void refreshIfDue();
    void showFigures();
    void showResult(const Record& Record);
    void fillChartChoice();
    void drawChart();
    void setStatus(const QString& Text);
    void buttons();

    const ModelDescription& model;
    ScenarioForm& form;
    RunSettings& settings;
    std::unique_ptr<ModelPicture> picture;

    std::unique_ptr<LiveReplication> live;
    std::unique_ptr<LiveFigures> figures;
    RecordLayout layout;
    Record record;
    std::string trace;

    bool stopAsked = false;
    bool pauseAsked = false;
    bool paused = false;
    std::optional<std::uint64_t> holdAfter;
    std::optional<tSimTime> until;
    std::uint64_t delivered = 0;
    // The time of the last delivery, and the time the clock shows.
    tSimTime last = 0;
    tSimTime shown = 0;
    RunEnd end = RunEnd::None;
    // Pacing: the wall clock and the model time at the last anchor.
    QElapsedTimer wall;
    tSimTime anchorTime = 0;
    QElapsedTimer sinceRefresh;
    QElapsedTimer sinceChart;
    // What the chart shows: the choice's item, and whether its histogram.
    int chartItem = -1;
    bool chartHistogram = false;
};
