#include "window/ExperimentPane.h"

#include "charts/Captions.h"
#include "charts/Rendering.h"
#include "experiment/results/Summary.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Seeding.h"
#include "experiment/scenario/ScenarioFile.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

QString qs(const std::string& Text)
{
    return QString::fromStdString(Text);
}

QString interval(const MeanInterval& I, int Decimals)
{
    if (std::isnan(I.Mean))
        return QStringLiteral("-");
    QString text = QString::number(I.Mean, 'f', Decimals);
    if (!std::isnan(I.HalfWidth))
        text += QStringLiteral(" ± ") + QString::number(I.HalfWidth, 'f', Decimals);
    return text;
}

QString pointName(const ExperimentSummary& Summary, std::size_t P)
{
    if (Summary.SweepKeys.empty())
        return QStringLiteral("All replications");
    QString name = QStringLiteral("Point %1:").arg(P + 1);
    const PointResult& point = Summary.Points[P];
    for (std::size_t k = 0; k < Summary.SweepKeys.size() && k < point.Values.size(); ++k)
        name += QStringLiteral(" ") + qs(Summary.SweepKeys[k] + "=" + point.Values[k]);
    return name;
}

} // namespace

SummaryView ViewOf(const ExperimentSummary& Summary)
{
    SummaryView view;
    view.Columns << QStringLiteral("Figure");
    const std::size_t points = Summary.Points.size();
    // The selected point, or none (points).
    const std::size_t selected =
        Summary.Selection && Summary.Selection->Selected ? *Summary.Selection->Selected : points;
    for (std::size_t p = 0; p < points; ++p)
        view.Columns << pointName(Summary, p) +
                            (p == selected ? QStringLiteral(" (selected)") : QString());
    for (std::size_t p = 1; p < points; ++p)
        view.Columns << QStringLiteral("Point %1 - point 1, paired").arg(p + 1);
    if (Summary.Goal && Summary.Asked.Objective) {
        const ObjectiveSpec& goal = *Summary.Asked.Objective;
        QStringList row;
        row << qs(WithUnit(
                   Capitalised(goal.Caption.empty() ? std::string("objective") : goal.Caption),
                   goal.Unit)) +
                   (goal.Goal == Direction::Minimise ? QStringLiteral(", to minimise")
                                                     : QStringLiteral(", to maximise"));
        const std::vector<double> base = ObjectiveColumn(Summary, Summary.Points.front());
        for (std::size_t p = 0; p < points; ++p)
            row << interval(Summarize(ObjectiveColumn(Summary, Summary.Points[p])), 2);
        for (std::size_t p = 1; p < points; ++p)
            row << interval(PairedDifference(base, ObjectiveColumn(Summary, Summary.Points[p])), 2);
        view.Rows.push_back(row);
    }
    std::ostringstream decisions;
    WriteDecisions(decisions, Summary);
    view.Decision = qs(decisions.str()).trimmed();
    for (const PointResult& point : Summary.Points)
        view.Replications += point.Records.size();
    for (const Metric& m : Summary.Figures()) {
        QStringList row;
        row << qs(WithUnit(m.Caption.empty() ? m.Key : m.Caption, m.Unit));
        const int decimals = m.Decimals + 2;
        for (std::size_t p = 0; p < points; ++p)
            row << interval(Across(Summary.Points[p], m), decimals);
        for (std::size_t p = 1; p < points; ++p)
            row << interval(PairedToBase(Summary.Points[0], Summary.Points[p], m), decimals);
        view.Rows.push_back(row);
    }
    return view;
}

ExperimentPane::ExperimentPane(const ModelDescription& Model, ScenarioForm& Form,
                               RunSettings& Settings, QWidget* Parent)
    : QWidget(Parent), model(Model), form(Form), settings(Settings)
{
    auto* layout = new QVBoxLayout(this);
    auto* options = new QFormLayout;
    Replications = new QSpinBox(this);
    Replications->setRange(1, 1000000);
    Replications->setValue(10);
    options->addRow(QStringLiteral("--replications"), Replications);
    Jobs = new QSpinBox(this);
    Jobs->setRange(1, 1024);
    Jobs->setValue(static_cast<int>(UsableCpus()));
    Jobs->setToolTip(QStringLiteral("threads that run replications at once: every core"));
    options->addRow(QStringLiteral("--jobs"), Jobs);
    SeedingChoice = new QComboBox(this);
    SeedingChoice->addItem(QStringLiteral("as the batch tool chooses"));
    SeedingChoice->addItem(qs(std::string(SeedingName(Seeding::Consecutive))));
    SeedingChoice->addItem(qs(std::string(SeedingName(Seeding::PerReplication))));
    SeedingChoice->setToolTip(QStringLiteral(
        "consecutive (the default without a sweep): each replication continues the one "
        "before it; per-replication (always with a sweep): each from the seed and its number"));
    options->addRow(QStringLiteral("--seeding"), SeedingChoice);
    layout->addLayout(options);

    auto* questionBox = new QGroupBox(QStringLiteral("The question"), this);
    auto* question = new QFormLayout(questionBox);
    Objective = new QLineEdit(questionBox);
    Objective->setToolTip(QStringLiteral(
        "minimise or maximise a figure of the summary, or an expression over the summary's "
        "figures and the scenario's numeric parameters"));
    question->addRow(QStringLiteral("--objective"), Objective);
    auto* best = new QHBoxLayout;
    SelectBestBox = new QCheckBox(QStringLiteral("--select-best"), questionBox);
    SelectBestBox->setToolTip(QStringLiteral(
        "the best point of the sweep by the objective, with a guarantee (Kim and Nelson's "
        "fully sequential procedure)"));
    Indifference = new QLineEdit(questionBox);
    Indifference->setPlaceholderText(QStringLiteral("in the objective's unit"));
    Confidence = new QLineEdit(questionBox);
    Confidence->setPlaceholderText(QStringLiteral("95"));
    best->addWidget(SelectBestBox);
    best->addWidget(new QLabel(QStringLiteral("--indifference"), questionBox));
    best->addWidget(Indifference, 1);
    best->addWidget(new QLabel(QStringLiteral("--confidence"), questionBox));
    best->addWidget(Confidence);
    question->addRow(best);
    Precision = new QLineEdit(questionBox);
    Precision->setPlaceholderText(QStringLiteral("FIGURE=5% FIGURE=0.5 ..."));
    Precision->setToolTip(QStringLiteral(
        "replications added until each figure's 95% half-width is met at every point"));
    question->addRow(QStringLiteral("--precision"), Precision);
    MostReplications = new QLineEdit(questionBox);
    MostReplications->setPlaceholderText(QStringLiteral("1000"));
    question->addRow(QStringLiteral("--max-replications"), MostReplications);
    layout->addWidget(questionBox);

    auto* sweepBox =
        new QGroupBox(QStringLiteral("Sweep: every value of each key, the full grid"), this);
    auto* sweepLayout = new QVBoxLayout(sweepBox);
    SweepTable = new QTableWidget(0, 2, sweepBox);
    SweepTable->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Values")});
    SweepTable->horizontalHeader()->setStretchLastSection(true);
    SweepTable->verticalHeader()->hide();
    SweepTable->setMinimumHeight(60);
    SweepTable->setMaximumHeight(90);
    sweepLayout->addWidget(SweepTable);
    auto* sweepButtons = new QHBoxLayout;
    AddSweepBtn = new QPushButton(QStringLiteral("Add a key"), sweepBox);
    RemoveSweepBtn = new QPushButton(QStringLiteral("Remove the key"), sweepBox);
    sweepButtons->addWidget(AddSweepBtn);
    sweepButtons->addWidget(RemoveSweepBtn);
    sweepButtons->addStretch(1);
    sweepLayout->addLayout(sweepButtons);
    layout->addWidget(sweepBox);

    auto* reportLine = new QHBoxLayout;
    ReportBox = new QCheckBox(QStringLiteral("Write the report into"), this);
    ReportBox->setChecked(true);
    ReportDir = new QLineEdit(this);
    ReportDir->setPlaceholderText(QStringLiteral("a new folder for each experiment"));
    reportLine->addWidget(ReportBox);
    reportLine->addWidget(ReportDir, 1);
    layout->addLayout(reportLine);

    auto* runLine = new QHBoxLayout;
    RunBtn = new QPushButton(QStringLiteral("Run the experiment"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 1);
    Progress->setValue(0);
    SaveJsonBtn = new QPushButton(QStringLiteral("Save JSON..."), this);
    OpenReportBtn = new QPushButton(QStringLiteral("Open the report"), this);
    runLine->addWidget(RunBtn);
    runLine->addWidget(CancelBtn);
    runLine->addWidget(Progress, 1);
    runLine->addWidget(SaveJsonBtn);
    runLine->addWidget(OpenReportBtn);
    layout->addLayout(runLine);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);

    Results = new QTabWidget(this);
    auto* results = Results;
    auto* summaryPage = new QWidget(results);
    auto* summaryLayout = new QVBoxLayout(summaryPage);
    summaryLayout->setContentsMargins(2, 2, 2, 2);
    auto* note = new QLabel(QStringLiteral("Each figure's mean over the replications ± the "
                                           "half-width of its 95% confidence interval; a "
                                           "sweep's later points also as their paired "
                                           "difference to point 1, replication by replication."),
                            summaryPage);
    note->setWordWrap(true);
    summaryLayout->addWidget(note);
    SummaryTable = new QTableWidget(0, 1, summaryPage);
    summaryLayout->addWidget(SummaryTable, 1);
    SummaryTable->verticalHeader()->hide();
    SummaryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SummaryText = new QPlainTextEdit(results);
    SummaryText->setReadOnly(true);
    SummaryText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SummaryText->setLineWrapMode(QPlainTextEdit::NoWrap);
    DecisionBox = new QWidget(results);
    auto* decisionLayout = new QVBoxLayout(DecisionBox);
    decisionLayout->setContentsMargins(2, 2, 2, 2);
    DecisionText = new QPlainTextEdit(DecisionBox);
    DecisionText->setReadOnly(true);
    DecisionText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    DecisionText->setLineWrapMode(QPlainTextEdit::NoWrap);
    decisionLayout->addWidget(DecisionText);
    DecisionBox->hide();
    results->addTab(summaryPage, QStringLiteral("Summary"));
    results->addTab(SummaryText, QStringLiteral("As the batch tool prints it"));
    layout->addWidget(results, 1);

    connect(AddSweepBtn, &QPushButton::clicked, this, [this] { AddSweep({}, QString()); });
    connect(RemoveSweepBtn, &QPushButton::clicked, this, [this] {
        const int row = SweepTable->currentRow();
        SweepTable->removeRow(row >= 0 ? row : SweepTable->rowCount() - 1);
    });
    connect(RunBtn, &QPushButton::clicked, this, [this] { RunBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(SaveJsonBtn, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the JSON"),
                                                          QStringLiteral("summary.json"),
                                                          QStringLiteral("JSON (*.json)"));
        if (path.isEmpty())
            return;
        QFile json(jsonFile);
        try {
            if (!json.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read '" + jsonFile.toStdString() + "'");
            const QByteArray bytes = json.readAll();
            WriteWhole(path.toStdString(),
                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QApplication::applicationDisplayName(),
                                  QString::fromStdString(e.what()));
        }
    });
    connect(OpenReportBtn, &QPushButton::clicked, this, [this] {
        if (!reportPage.isEmpty() && OpenReport)
            OpenReport(QUrl::fromLocalFile(reportPage));
    });
    OpenReport = [](const QUrl& Page) { QDesktopServices::openUrl(Page); };
    Enable();
}

ExperimentPane::~ExperimentPane()
{
    watch.Cancel.store(true);
    if (worker.joinable())
        worker.join();
}

void ExperimentPane::AddSweep(const std::string& Key, const QString& Values)
{
    const int row = SweepTable->rowCount();
    SweepTable->insertRow(row);
    auto* keys = new QComboBox(SweepTable);
    for (const std::string& key : form.Keys())
        if (!key.ends_with(".distribution"))
            keys->addItem(qs(key));
    keys->setEditable(true);
    if (!Key.empty())
        keys->setCurrentText(qs(Key));
    SweepTable->setCellWidget(row, 0, keys);
    SweepTable->setItem(row, 1, new QTableWidgetItem(Values));
}

std::vector<std::string> ExperimentPane::Arguments(const std::string& ScenarioFile,
                                                   const std::string& JsonFile) const
{
    std::vector<std::string> args = settings.Arguments();
    if (!ScenarioFile.empty())
        args.insert(args.end(), {"--scenario", ScenarioFile});
    args.insert(args.end(), {"--replications", std::to_string(Replications->value()), "--jobs",
                             std::to_string(Jobs->value())});
    for (int row = 0; row < SweepTable->rowCount(); ++row) {
        const auto* keys = static_cast<QComboBox*>(SweepTable->cellWidget(row, 0));
        const QTableWidgetItem* values = SweepTable->item(row, 1);
        args.push_back("--sweep");
        args.push_back(keys->currentText().toStdString() + "=" +
                       (values ? values->text().trimmed().toStdString() : std::string()));
    }
    if (SeedingChoice->currentIndex() > 0)
        args.insert(args.end(), {"--seeding", SeedingChoice->currentText().toStdString()});
    auto option = [&args](const char* Name, const QLineEdit& Field) {
        if (const QString text = Field.text().trimmed(); !text.isEmpty())
            args.insert(args.end(), {Name, text.toStdString()});
    };
    option("--objective", *Objective);
    if (SelectBestBox->isChecked())
        args.push_back("--select-best");
    option("--indifference", *Indifference);
    option("--confidence", *Confidence);
    for (const QString& target : Precision->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args.insert(args.end(), {"--precision", target.toStdString()});
    option("--max-replications", *MostReplications);
    if (!JsonFile.empty())
        args.insert(args.end(), {"--json", JsonFile});
    return args;
}

void ExperimentPane::Enable()
{
    const Question& asked = form.Asked();
    Objective->setPlaceholderText(asked.Objective
                                      ? QStringLiteral("the scenario's: ") +
                                            (asked.Objective->Goal == Direction::Minimise
                                                 ? QStringLiteral("minimise ")
                                                 : QStringLiteral("maximise ")) +
                                            qs(asked.Objective->Expression)
                                      : QStringLiteral("minimise EXPR or maximise EXPR"));
    const bool busy = Busy();
    RunBtn->setEnabled(!busy && form.Current() && settings.Options());
    CancelBtn->setEnabled(busy);
    SaveJsonBtn->setEnabled(!busy && status == 0 && !jsonFile.isEmpty());
    OpenReportBtn->setEnabled(!busy && !reportPage.isEmpty());
}

void ExperimentPane::RunBtnClick()
{
    if (Busy() || !form.Current() || !settings.Options())
        return;
    const std::string scenarioFile = work.filePath(QStringLiteral("scenario.toml")).toStdString();
    const std::string json = work.filePath(QStringLiteral("summary.json")).toStdString();
    QFile::remove(qs(json));
    try {
        WriteWhole(scenarioFile,
                   ScenarioToml(*form.Current(), model.ScenarioTitle, model.ScenarioNote) +
                       QuestionToml(form.Asked()));
    } catch (const std::exception& e) {
        StatusLabel->setText(qs(e.what()));
        return;
    }
    std::vector<std::string> args = Arguments(scenarioFile, json);
    QString page;
    if (ReportBox->isChecked()) {
        QString dir = ReportDir->text().trimmed();
        if (dir.isEmpty())
            dir = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                      .filePath(qs(model.Program) + QStringLiteral("-report-") +
                                QDateTime::currentDateTime().toString(
                                    QStringLiteral("yyyyMMdd-hhmmss-zzz")));
        args.insert(args.end(), {"--report", dir.toStdString()});
        page = QDir(dir).filePath(QStringLiteral("index.html"));
    }
    jsonFile.clear();
    reportPage.clear();
    if (const int tab = Results->indexOf(DecisionBox); tab >= 0)
        Results->removeTab(tab);
    DecisionBox->hide();
    replications = 0;
    SummaryTable->setRowCount(0);
    SummaryText->clear();
    Progress->setRange(0, 1);
    Progress->setValue(0);
    StatusLabel->setText(QStringLiteral("Running on %1 threads...").arg(Jobs->value()));
    StatusLabel->setStyleSheet(QString());
    watch.Cancel.store(false);
    watch.Progress = [this](std::int64_t Done, std::int64_t Total) {
        QMetaObject::invokeMethod(
            this,
            [this, Done, Total] {
                Progress->setRange(0, static_cast<int>(std::min<std::int64_t>(Total, INT32_MAX)));
                Progress->setValue(static_cast<int>(std::min<std::int64_t>(Done, INT32_MAX)));
            },
            Qt::QueuedConnection);
    };
    watch.Finished = [this](const ExperimentSummary& Summary) {
        SummaryView view = ViewOf(Summary);
        QMetaObject::invokeMethod(
            this, [this, view = std::move(view)] { show(view); }, Qt::QueuedConnection);
    };
    const QString jsonName = qs(json);
    worker = std::thread([this, args = std::move(args), jsonName, page] {
        std::ostringstream out;
        std::ostringstream err;
        int code = 1;
        try {
            code = RunExperiment(model, args, out, err, false, &watch);
        } catch (const std::exception& e) {
            err << model.Program << ": " << e.what() << '\n';
        }
        const QString outText = qs(out.str());
        const QString errText = qs(err.str());
        QMetaObject::invokeMethod(
            this,
            [this, code, outText, errText, jsonName, page] {
                if (code == 0) {
                    jsonFile = jsonName;
                    reportPage = page;
                }
                ended(code, outText, errText);
            },
            Qt::QueuedConnection);
    });
    Enable();
}

bool ExperimentPane::DecisionShown() const
{
    return Results->indexOf(DecisionBox) >= 0;
}

void ExperimentPane::CancelBtnClick()
{
    if (Busy())
        watch.Cancel.store(true);
}

void ExperimentPane::show(const SummaryView& View)
{
    SummaryTable->clear();
    SummaryTable->setColumnCount(static_cast<int>(View.Columns.size()));
    SummaryTable->setHorizontalHeaderLabels(View.Columns);
    SummaryTable->setRowCount(static_cast<int>(View.Rows.size()));
    for (std::size_t r = 0; r < View.Rows.size(); ++r)
        for (int c = 0; c < View.Rows[r].size(); ++c)
            SummaryTable->setItem(static_cast<int>(r), c, new QTableWidgetItem(View.Rows[r][c]));
    SummaryTable->resizeColumnsToContents();
    SummaryTable->resizeRowsToContents();
    DecisionText->setPlainText(View.Decision);
    if (!View.Decision.isEmpty()) {
        Results->insertTab(0, DecisionBox, QStringLiteral("Decision"));
        Results->setCurrentIndex(0);
    }
    replications = View.Replications;
}

void ExperimentPane::ended(int Status, const QString& Out, const QString& Err)
{
    if (worker.joinable())
        worker.join();
    status = Status;
    SummaryText->setPlainText(Out);
    if (Status == 0) {
        // A selection may have planned stages its decision left unused.
        Progress->setValue(Progress->maximum());
        StatusLabel->setText(
            QStringLiteral("Done: %1 replications").arg(replications) +
            (reportPage.isEmpty() ? QString() : QStringLiteral("; the report: ") + reportPage));
        StatusLabel->setStyleSheet(QString());
        if (!reportPage.isEmpty() && OpenReport)
            OpenReport(QUrl::fromLocalFile(reportPage));
    } else {
        QString first = Err.trimmed().section(QLatin1Char('\n'), 0, 0);
        const QString program = qs(model.Program + ": ");
        if (first.startsWith(program))
            first = first.mid(program.size());
        StatusLabel->setText(first);
        StatusLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    }
    Enable();
    if (Finished)
        Finished();
}
