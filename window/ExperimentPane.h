#pragma once

#include "experiment/model/Model.h"
#include "experiment/tool/Tool.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class RunSettings;
class ScenarioForm;

// The summary of an experiment as the window shows it: per summary figure its mean with the
// 95% interval at every point and, for a sweep, the paired difference of every point to the
// first, each computed by the engine's functions over the records.
struct SummaryView {
    QStringList Columns;
    std::vector<QStringList> Rows;
};
[[nodiscard]] SummaryView ViewOf(const ExperimentSummary& Summary);

// Experiments from the window: replications of the form's scenario, or a sweep over chosen
// keys, run by the batch tool's own engine (RunExperiment) in a thread of their own, on
// every core, with the form's scenario as a --scenario file and the options the window
// shows, so that the JSON is the batch tool's, byte for byte, for the same scenario and
// options.  A progress bar follows the replications and Cancel stops them; then the summary
// (its intervals and paired differences, and the tool's own printed table), and the report
// written and opened.
class ExperimentPane : public QWidget {
public:
    ExperimentPane(const ModelDescription& Model, ScenarioForm& Form, RunSettings& Settings,
                   QWidget* Parent = nullptr);
    // Cancels an experiment in progress and waits for its thread.
    ~ExperimentPane() override;

    void RunBtnClick();
    void CancelBtnClick();
    // A row of the sweep: the key and its values as --sweep takes them ("4,5,6").
    void AddSweep(const std::string& Key, const QString& Values);

    // The batch tool's command line of the experiment the pane shows, with the scenario in
    // ScenarioFile and the summary JSON to JsonFile; empty files are left out.
    [[nodiscard]] std::vector<std::string> Arguments(const std::string& ScenarioFile,
                                                     const std::string& JsonFile) const;

    [[nodiscard]] bool Busy() const noexcept { return worker.joinable(); }
    // The last experiment's exit status (as the batch tool's), its summary JSON and report
    // page (empty when none).
    [[nodiscard]] int Status() const noexcept { return status; }
    [[nodiscard]] QString JsonFile() const { return jsonFile; }
    [[nodiscard]] QString ReportPage() const { return reportPage; }

    // Opens a written report; QDesktopServices::openUrl unless replaced.
    std::function<void(const QUrl&)> OpenReport;
    // Called once an experiment has ended (done, failed or cancelled).
    std::function<void()> Finished;

    QSpinBox* Replications;
    QSpinBox* Jobs;
    QComboBox* SeedingChoice;
    QTableWidget* SweepTable;
    QPushButton* AddSweepBtn;
    QPushButton* RemoveSweepBtn;
    QCheckBox* ReportBox;
    QLineEdit* ReportDir;
    QPushButton* RunBtn;
    QPushButton* CancelBtn;
    QPushButton* SaveJsonBtn;
    QPushButton* OpenReportBtn;
    QProgressBar* Progress;
    QLabel* StatusLabel;
    QTableWidget* SummaryTable;
    QPlainTextEdit* SummaryText;
    // Where a decision over the points (an objective and the best point with its guarantee)
    // is shown once the engine makes one; hidden until then.
    QGroupBox* DecisionBox;
    QLabel* DecisionLabel;

    // Whether an experiment may start: the form and the settings read, none running.
    void Enable();

private:
    void ended(int Status, const QString& Out, const QString& Err);
    void show(const SummaryView& View);

    const ModelDescription& model;
    ScenarioForm& form;
    RunSettings& settings;
    QTemporaryDir work;
    std::thread worker;
    ExperimentWatch watch;
    int status = 0;
    QString jsonFile;
    QString reportPage;
};
