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
class QTabWidget;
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
// With an objective, its row comes first; a selection marks its point's column; Decision is
// what the question's decisions gave, in the batch tool's words (empty for none).
struct SummaryView {
    QStringList Columns;
    std::vector<QStringList> Rows;
    QString Decision;
    // The replications over all points.
    std::size_t Replications = 0;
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
    // The question: an objective (over the scenario file's), the selection of the best point
    // with its indifference zone and confidence, precision targets (FIGURE=HALF-WIDTH[%],
    // separated by spaces) and the most replications at a point.
    QLineEdit* Objective;
    QCheckBox* SelectBestBox;
    QLineEdit* Indifference;
    QLineEdit* Confidence;
    QLineEdit* Precision;
    QLineEdit* MostReplications;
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
    // The results: the summary, the decisions and the batch tool's printed summary.
    QTabWidget* Results;
    // What the question's decisions gave (the objective's pairs, the best point with its
    // guarantee, the precision reached), in the batch tool's words: a tab of the results,
    // shown first, only when there are some.
    QWidget* DecisionBox;
    QPlainTextEdit* DecisionText;
    [[nodiscard]] bool DecisionShown() const;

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
    std::size_t replications = 0;
    QString jsonFile;
    QString reportPage;
};
