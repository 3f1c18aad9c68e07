#include "window/RunPane.h"

#include "charts/ChartStyle.h"
#include "charts/Rendering.h"
#include "experiment/results/SummaryText.h"
#include "kernel/Agent.h"
#include "random/Generator.h"
#include "window/RunSettings.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <sstream>

namespace {

QString qs(const std::string& Text)
{
    return QString::fromStdString(Text);
}

// Model time per second of wall time at positions 1 to 19.
constexpr std::array<double, 19> paces{0.1, 0.2, 0.5, 1,   2,   5,   10,  20,  50, 100,
                                       200, 500, 1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5};
constexpr int fastest = 20;

// How often the window looks at its events during a run, and redraws its chart.
constexpr qint64 refreshMs = 40;
constexpr qint64 chartMs = 200;
// The most points a chart on screen draws of a line.
constexpr std::size_t shownPoints = 4000;

QString number(double Value, int Decimals)
{
    if (std::isnan(Value))
        return QStringLiteral("-");
    return QString::number(Value, 'f', Decimals);
}

QTableWidget* makeTable(QWidget* Parent, const QStringList& Header)
{
    auto* table = new QTableWidget(0, static_cast<int>(Header.size()), Parent);
    table->setHorizontalHeaderLabels(Header);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void setCell(QTableWidget& Table, int Row, int Column, const QString& Text)
{
    QTableWidgetItem* item = Table.item(Row, Column);
    if (!item) {
        item = new QTableWidgetItem;
        Table.setItem(Row, Column, item);
    }
    if (item->text() != Text)
        item->setText(Text);
}

int decimalsOf(const RunSpec& Run)
{
    return Run.UnitsPerTime >= 100 ? 2 : Run.UnitsPerTime >= 10 ? 1 : 0;
}

// Every K-th point of Line (and its last), at most shownPoints of them.
QList<QPointF> shownOf(const std::vector<LiveLine::Point>& Line)
{
    QList<QPointF> points;
    const std::size_t k = Line.size() / shownPoints + 1;
    for (std::size_t i = 0; i < Line.size(); i += k)
        points.append({Line[i].Time, Line[i].Value});
    if (!Line.empty() && (Line.size() - 1) % k != 0)
        points.append({Line.back().Time, Line.back().Value});
    return points;
}

// The chart of a figure: its line over the run's time, or a tally's histogram as steps.
std::unique_ptr<QChart> figureChart(const LiveFigures* Figures, int Item, bool Histogram,
                                    const RunSpec& Run, double Horizon)
{
    QString title = QStringLiteral("No run yet");
    QList<QPointF> points;
    QString xTitle = qs("Time (" + Run.TimeNoun + "s)");
    QString yTitle;
    double xLow = 0.0;
    double xHigh = std::max(Horizon, 1e-9);
    if (Figures && Item >= 0 && static_cast<std::size_t>(Item) < Figures->Items().size()) {
        const LiveItem& item = Figures->Items()[static_cast<std::size_t>(Item)];
        title = qs(item.Name);
        yTitle = qs(item.Unit);
        if (Histogram) {
            title += QStringLiteral(": histogram");
            xTitle = qs(item.Unit.empty() ? std::string("Value") : "Value (" + item.Unit + ")");
            yTitle = QStringLiteral("Observations");
            if (const auto& h = Figures->HistogramOf(static_cast<std::size_t>(Item))) {
                const auto& counts = h->Counts();
                std::size_t used = counts.size();
                while (used > 1 && counts[used - 1] == 0)
                    --used;
                for (std::size_t k = 0; k < used; ++k) {
                    const auto c = static_cast<double>(counts[k]);
                    points.append({static_cast<double>(k) * h->Width(), c});
                    points.append({static_cast<double>(k + 1) * h->Width(), c});
                }
                xHigh = static_cast<double>(used) * h->Width();
            }
        } else {
            if (item.Kind == FigureKind::Tally)
                title += QStringLiteral(": running mean");
            points = shownOf(Figures->Line(static_cast<std::size_t>(Item)).Points());
        }
    }
    auto chart = NewChart(title);
    double low = 0.0;
    double high = 1.0;
    for (const QPointF& p : points) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    const NiceRange x = RoundRange(xLow, xHigh);
    QValueAxis* xAxis = AddValueAxis(*chart, Qt::AlignBottom, xTitle, x);
    QValueAxis* yAxis = AddValueAxis(*chart, Qt::AlignLeft, yTitle, RoundRange(low, high));
    auto* series = new QLineSeries;
    QPen pen(SeriesColour(0));
    pen.setWidthF(1.5);
    series->setPen(pen);
    series->append(points);
    series->setName(title);
    AddSeries(*chart, series, {xAxis, yAxis});
    LegendWhenSeveral(*chart);
    return chart;
}

} // namespace

double PaceForPosition(int Position) noexcept
{
    if (Position >= fastest)
        return 0.0;
    return paces[static_cast<std::size_t>(std::clamp(Position, 1, fastest - 1) - 1)];
}

int PositionForPace(double Pace) noexcept
{
    int position = 1;
    for (int p = 1; p < fastest; ++p)
        if (PaceForPosition(p) <= Pace)
            position = p;
    return position;
}

QString ClockText(tSimTime Time, const RunSpec& Run)
{
    const double value = static_cast<double>(Time) / Run.UnitsPerTime;
    return QString::number(value, 'f', decimalsOf(Run)) + QStringLiteral(" ") +
           qs(Run.TimeNoun + "s");
}

RunPane::RunPane(const ModelDescription& Model, ScenarioForm& Form, RunSettings& Settings,
                 std::unique_ptr<ModelPicture> Picture, QWidget* Parent)
    : QWidget(Parent), model(Model), form(Form), settings(Settings), picture(std::move(Picture))
{
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    StartBtn = new QPushButton(QStringLiteral("Start"), this);
    PauseBtn = new QPushButton(QStringLiteral("Pause"), this);
    StepBtn = new QPushButton(QStringLiteral("Step"), this);
    StartBtn->setShortcut(Qt::Key_F5);
    StartBtn->setToolTip(QStringLiteral("Run the form's scenario (F5)"));
    PauseBtn->setShortcut(Qt::Key_F6);
    PauseBtn->setToolTip(QStringLiteral("Hold the run between two deliveries, or go on (F6)"));
    StepBtn->setShortcut(Qt::Key_F10);
    StepBtn->setToolTip(QStringLiteral("Hand over exactly one message, then hold (F10)"));
    UntilBtn = new QPushButton(QStringLiteral("Run until"), this);
    UntilEdit = new QLineEdit(this);
    UntilEdit->setPlaceholderText(qs("time in " + Model.Run.TimeNoun + "s"));
    UntilEdit->setMinimumWidth(120);
    StopBtn = new QPushButton(QStringLiteral("Stop"), this);
    StopBtn->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    StopBtn->setToolTip(QStringLiteral("End the run (Shift+F5)"));
    UntilBtn->setToolTip(QStringLiteral("Go on to the instant beside, everything due by then "
                                        "delivered, and hold"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{StartBtn, PauseBtn, StepBtn, UntilBtn, UntilEdit, StopBtn})
        controls->addWidget(w);
    controls->addStretch(1);
    layout->addLayout(controls);
    controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Speed"), this));
    SpeedBar = new QSlider(Qt::Horizontal, this);
    SpeedBar->setRange(1, fastest);
    SpeedBar->setPageStep(1);
    SpeedBar->setMinimumWidth(120);
    const bool ownPace = picture && picture->Paces();
    const double length = (Model.Run.Default + (Model.Run.WarmUp ? Model.Run.DefaultWarmUp : 0.0)) *
                          Model.Run.UnitsPerLength / Model.Run.UnitsPerTime;
    SpeedBar->setValue(ownPace ? 8 : PositionForPace(length / 60.0));
    controls->addWidget(SpeedBar);
    SpeedLabel = new QLabel(this);
    SpeedLabel->setMinimumWidth(150);
    controls->addWidget(SpeedLabel);
    TraceBox = new QCheckBox(QStringLiteral("Keep the trace"), this);
    controls->addWidget(TraceBox);
    SaveTraceBtn = new QPushButton(QStringLiteral("Save trace..."), this);
    controls->addWidget(SaveTraceBtn);
    controls->addStretch(1);
    layout->addLayout(controls);

    auto* clock = new QHBoxLayout;
    ClockLabel = new QLabel(ClockText(0, Model.Run), this);
    ClockLabel->setObjectName(QStringLiteral("Clock"));
    QFont big = ClockLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    ClockLabel->setFont(big);
    clock->addWidget(ClockLabel);
    StatusLabel = new QLabel(QStringLiteral("Ready: Start runs the scenario"), this);
    StatusLabel->setWordWrap(true);
    clock->addWidget(StatusLabel, 1);
    layout->addLayout(clock);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QSplitter(Qt::Horizontal, split);
    if (picture) {
        QWidget* view = picture->Widget();
        view->setParent(top);
        top->addWidget(view);
    }
    auto* chartBox = new QWidget(top);
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto* chartBar = new QHBoxLayout;
    chartBar->addWidget(new QLabel(QStringLiteral("Chart of"), chartBox));
    ChartChoice = new QComboBox(chartBox);
    ChartChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ChartChoice->setMinimumContentsLength(24);
    chartBar->addWidget(ChartChoice, 1);
    chartLayout->addLayout(chartBar);
    chartBar = new QHBoxLayout;
    chartBar->addWidget(new QLabel(QStringLiteral("Save as"), chartBox));
    ExportPngBtn = new QPushButton(QStringLiteral("PNG..."), chartBox);
    ExportSvgBtn = new QPushButton(QStringLiteral("SVG..."), chartBox);
    ExportCsvBtn = new QPushButton(QStringLiteral("CSV..."), chartBox);
    for (QPushButton* b : {ExportPngBtn, ExportSvgBtn, ExportCsvBtn})
        chartBar->addWidget(b);
    chartBar->addStretch(1);
    chartLayout->addLayout(chartBar);
    ChartView = new QChartView(figureChart(nullptr, -1, false, Model.Run, 1.0).release(), chartBox);
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumSize(360, 240);
    chartLayout->addWidget(ChartView, 1);
    top->addWidget(chartBox);
    top->setStretchFactor(top->count() - 1, 1);
    split->addWidget(top);

    auto* tables = new QTabWidget(split);
    FiguresTable =
        makeTable(tables, {QStringLiteral("Figure"), QStringLiteral("Now"), QStringLiteral("Mean"),
                           QStringLiteral("Observations"), QStringLiteral("Unit")});
    ResultTable = makeTable(tables, {QStringLiteral("Figure"), QStringLiteral("Value"),
                                     QStringLiteral("Unit"), QStringLiteral("Key")});
    for (QTableWidget* table : {FiguresTable, ResultTable})
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tables->addTab(FiguresTable, QStringLiteral("Figures"));
    tables->addTab(ResultTable, QStringLiteral("Result of the run"));
    split->addWidget(tables);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(PauseBtn, &QPushButton::clicked, this, [this] { PauseBtnClick(); });
    connect(StepBtn, &QPushButton::clicked, this, [this] { StepBtnClick(); });
    connect(UntilBtn, &QPushButton::clicked, this, [this] { UntilBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(SpeedBar, &QSlider::valueChanged, this, [this] { SpeedBarChange(); });
    connect(ChartChoice, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    auto exporter = [this](const QString& Format, const QString& Filter) {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Save the chart"),
                                         ChartChoice->currentText() + "." + Format, Filter);
        QString error;
        if (!path.isEmpty() && !ExportChart(path, Format, error))
            QMessageBox::critical(this, QApplication::applicationDisplayName(), error);
    };
    connect(ExportPngBtn, &QPushButton::clicked, this,
            [exporter] { exporter(QStringLiteral("png"), QStringLiteral("PNG (*.png)")); });
    connect(ExportSvgBtn, &QPushButton::clicked, this,
            [exporter] { exporter(QStringLiteral("svg"), QStringLiteral("SVG (*.svg)")); });
    connect(ExportCsvBtn, &QPushButton::clicked, this,
            [exporter] { exporter(QStringLiteral("csv"), QStringLiteral("CSV (*.csv)")); });
    connect(SaveTraceBtn, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the trace"),
                                                          QStringLiteral("trace.csv"));
        if (path.isEmpty())
            return;
        try {
            WriteWhole(path.toStdString(), trace);
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QApplication::applicationDisplayName(), qs(e.what()));
        }
    });
    SpeedBarChange();
    buttons();
}

RunPane::~RunPane() = default;

void RunPane::StartBtnClick()
{
    run(std::nullopt, std::nullopt);
}

void RunPane::PauseBtnClick()
{
    if (!live)
        return;
    if (paused)
        paused = false;
    else
        pauseAsked = true;
}

void RunPane::StepBtnClick()
{
    if (!live) {
        run(1, std::nullopt);
        return;
    }
    if (paused) {
        holdAfter = delivered + 1;
        paused = false;
    }
}

void RunPane::UntilBtnClick()
{
    double value = 0.0;
    const std::string text = UntilEdit->text().trimmed().toStdString();
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
        !std::isfinite(value) || value < 0.0) {
        setStatus(QStringLiteral("Run until: '") + UntilEdit->text() +
                  QStringLiteral("' is not a time from 0"));
        return;
    }
    const auto instant = static_cast<tSimTime>(std::nearbyint(
        std::min(value * model.Run.UnitsPerTime, static_cast<double>(INT64_MAX / 2))));
    if (!live) {
        run(std::nullopt, instant);
        return;
    }
    until = instant;
    paused = false;
}

void RunPane::StopBtnClick()
{
    if (!live)
        return;
    stopAsked = true;
    paused = false;
    live->Simulation().Stop();
}

void RunPane::Close()
{
    StopBtnClick();
}

void RunPane::SpeedBarChange()
{
    const int position = SpeedBar->value();
    if (picture && picture->Paces()) {
        picture->SetSpeed(position, SpeedBar->maximum());
        SpeedLabel->setText(
            QStringLiteral("picture at %1 of %2").arg(position).arg(SpeedBar->maximum()));
        return;
    }
    const double pace = PaceForPosition(position);
    SpeedLabel->setText(pace > 0.0
                            ? QString::number(pace) + qs(" " + model.Run.TimeNoun + "s a second")
                            : QStringLiteral("as fast as it runs"));
    anchor();
}

void RunPane::Enable()
{
    buttons();
}

// The whole run happens inside this call, and the window's events are handled from inside
// the run: between two deliveries, in Delivered (a few times a second, while the run waits
// for the wall clock, and all the while it holds) and in a picture's own pacing (after each
// frame of its animation, before the clock moves).  Those events may ask to pause, resume,
// step, run until an instant and stop (they set flags that Delivered reads before the next
// message is handed over, so no delivery is ever cut), change the speed, choose and save a
// chart, save the trace, edit, open and save the scenario (the run keeps the copy it
// started with), run an experiment in its own thread, repaint, and close the window (which
// stops the run); they must not start another run (Start is disabled, and the check below
// keeps a direct call out), destroy the run or its simulation, nor touch the kernel's lists.
void RunPane::run(std::optional<std::uint64_t> HoldAfter, std::optional<tSimTime> Until)
{
    if (live || !form.Current() || !settings.Options())
        return;
    const Scenario scenario = *form.Current();
    RunPlan plan;
    plan.Model = &model;
    plan.WarmUp = settings.WarmUpUnits();
    plan.Horizon = settings.HorizonUnits();
    plan.Mode = Seeding::Consecutive;
    plan.StartSeed = settings.Seed();
    plan.Trace = TraceBox->isChecked();
    layout = RecordLayout(model.Figures, MaxUnits(model.Figures, {&scenario}));
    stopAsked = pauseAsked = paused = false;
    holdAfter = HoldAfter;
    until = Until;
    delivered = 0;
    last = shown = 0;
    end = RunEnd::None;
    trace.clear();
    record.clear();
    ResultTable->setRowCount(0);
    QString error;
    try {
        // As the batch tool's --global-seed before its first replication.
        SetGlobalSeed(plan.StartSeed);
        live = std::make_unique<LiveReplication>(plan, scenario, layout,
                                                 ReplicationTask{1, 1, std::string()});
        figures =
            std::make_unique<LiveFigures>(model.Figures, live->Figures(), model.Run.UnitsPerTime);
        fillChartChoice();
        live->Watch(this);
        if (picture)
            picture->Started(*live);
        anchor();
        sinceRefresh.start();
        sinceChart.start();
        buttons();
        setStatus(QStringLiteral("Running"));
        Refresh();
        live->Run();
        end = stopAsked ? RunEnd::Stopped : RunEnd::Length;
    } catch (const std::exception& e) {
        error = qs(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    if (live) {
        try {
            figures->Sample(last);
            // The last delivery may lie past the length, which is where the run ended.
            shown = end == RunEnd::Length ? plan.Horizon : last;
            Refresh();
            if (picture)
                picture->Ended(*live);
            ReplicationResult result = live->Finish();
            record = std::move(result.Figures);
            trace = std::move(result.Trace);
            showResult(record);
        } catch (const std::exception& e) {
            if (error.isEmpty())
                error = qs(e.what());
        }
    }
    live.reset();
    if (!error.isEmpty())
        end = RunEnd::Error;
    const QString when = ClockText(shown, model.Run);
    const QString after = QStringLiteral(", after %1 deliveries").arg(delivered);
    switch (end) {
    case RunEnd::Length:
        setStatus(QStringLiteral("The run ended: its length was reached at ") + when + after);
        break;
    case RunEnd::Stopped:
        setStatus(QStringLiteral("The run ended: stopped at ") + when + after);
        break;
    default:
        setStatus(QStringLiteral("The run ended with an error at ") + when + QStringLiteral(": ") +
                  error);
        break;
    }
    buttons();
    drawChart();
}

void RunPane::Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg)
{
    // What the last delivery changed, at its time.
    figures->Sample(last);
    const tSimTime at = Msg.Time;
    const bool ownPace = picture && picture->Paces();
    while (!stopAsked) {
        if (pauseAsked || (holdAfter && delivered >= *holdAfter)) {
            pauseAsked = false;
            holdAfter.reset();
            hold(QStringLiteral("Paused after %1 deliveries; next: code %2 to component %3 at ")
                     .arg(delivered)
                     .arg(Msg.Code)
                     .arg(Receiver.Id) +
                 ClockText(at, model.Run));
            continue;
        }
        const tSimTime goal = until && *until < at ? *until : at;
        if (!ownPace && PaceForPosition(SpeedBar->value()) > 0.0 && reached() < goal) {
            shown = std::max(shown, reached());
            refreshIfDue();
            QApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
            continue;
        }
        if (until && *until < at) {
            shown = std::max(shown, *until);
            until.reset();
            hold(QStringLiteral("Held at ") + ClockText(shown, model.Run) +
                 QStringLiteral("; the next delivery is at ") + ClockText(at, model.Run));
            continue;
        }
        break;
    }
    ++delivered;
    last = at;
    shown = at;
    refreshIfDue();
}

void RunPane::hold(const QString& Why)
{
    paused = true;
    buttons();
    setStatus(Why);
    Refresh();
    if (OnHold)
        OnHold();
    while (paused && !stopAsked)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paused = false;
    anchor();
    buttons();
    if (!stopAsked)
        setStatus(QStringLiteral("Running"));
}

void RunPane::anchor()
{
    wall.start();
    anchorTime = shown;
}

tSimTime RunPane::reached() const
{
    const double pace = PaceForPosition(SpeedBar->value());
    const double gone = static_cast<double>(wall.elapsed()) / 1000.0;
    return anchorTime + static_cast<tSimTime>(pace * gone * model.Run.UnitsPerTime);
}

void RunPane::refreshIfDue()
{
    if (sinceRefresh.elapsed() < refreshMs)
        return;
    Refresh();
    QApplication::processEvents(QEventLoop::AllEvents);
}

void RunPane::Refresh()
{
    sinceRefresh.start();
    ClockLabel->setText(ClockText(shown, model.Run));
    if (live) {
        showFigures();
        if (picture)
            picture->Refresh(*live);
    }
    if (!sinceChart.isValid() || sinceChart.elapsed() >= chartMs || paused) {
        drawChart();
        sinceChart.start();
    }
}

void RunPane::showFigures()
{
    const auto& items = figures->Items();
    FiguresTable->setRowCount(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LiveItem& item = items[i];
        const int decimals = std::min(6, model.Figures[item.Figure].Decimals + 2);
        const int row = static_cast<int>(i);
        setCell(*FiguresTable, row, 0, qs(item.Name));
        setCell(*FiguresTable, row, 1,
                number(figures->Current(i), item.Kind == FigureKind::Count ? 0 : decimals));
        setCell(*FiguresTable, row, 2, number(figures->Mean(i, shown), decimals));
        setCell(*FiguresTable, row, 3,
                item.Kind == FigureKind::Tally ? QString::number(figures->Observations(i))
                                               : QString());
        setCell(*FiguresTable, row, 4, qs(item.Unit));
    }
}

void RunPane::showResult(const Record& R)
{
    const std::vector<Metric> metrics = Metrics(model.Figures, layout);
    ResultTable->setRowCount(static_cast<int>(metrics.size()));
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const Metric& m = metrics[i];
        const int row = static_cast<int>(i);
        setCell(*ResultTable, row, 0, qs(m.Caption.empty() ? m.Key : m.Caption));
        setCell(*ResultTable, row, 1, number(m.Get(R), m.Integral ? 0 : m.Decimals));
        setCell(*ResultTable, row, 2, qs(m.Unit));
        setCell(*ResultTable, row, 3, qs(m.Key));
    }
}

void RunPane::fillChartChoice()
{
    const QString was = ChartChoice->currentText();
    ChartChoice->blockSignals(true);
    ChartChoice->clear();
    const auto& items = figures->Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString name = qs(items[i].Name);
        if (items[i].Kind == FigureKind::Tally) {
            ChartChoice->addItem(name + QStringLiteral(": running mean"),
                                 QList<QVariant>{static_cast<int>(i), false});
            ChartChoice->addItem(name + QStringLiteral(": histogram"),
                                 QList<QVariant>{static_cast<int>(i), true});
        } else {
            ChartChoice->addItem(name, QList<QVariant>{static_cast<int>(i), false});
        }
    }
    const int found = ChartChoice->findText(was);
    ChartChoice->setCurrentIndex(found >= 0 ? found : 0);
    ChartChoice->blockSignals(false);
}

void RunPane::drawChart()
{
    const QList<QVariant> data = ChartChoice->currentData().toList();
    chartItem = data.size() == 2 ? data[0].toInt() : -1;
    chartHistogram = data.size() == 2 && data[1].toBool();
    const double horizon = static_cast<double>(settings.HorizonUnits()) / model.Run.UnitsPerTime;
    QChart* old = ChartView->chart();
    ChartView->setChart(
        figureChart(figures.get(), chartItem, chartHistogram, model.Run, horizon).release());
    delete old;
}

bool RunPane::ExportChart(const QString& Path, const QString& Format, QString& Error)
{
    const double horizon = static_cast<double>(settings.HorizonUnits()) / model.Run.UnitsPerTime;
    try {
        if (Format == QStringLiteral("csv")) {
            std::ostringstream csv;
            csv.precision(17);
            if (!figures || chartItem < 0)
                throw std::runtime_error("no figure to save: no run yet");
            const auto item = static_cast<std::size_t>(chartItem);
            if (chartHistogram) {
                csv << "from,to,count\n";
                if (const auto& h = figures->HistogramOf(item))
                    for (std::size_t k = 0; k < h->Counts().size(); ++k)
                        csv << static_cast<double>(k) * h->Width() << ','
                            << static_cast<double>(k + 1) * h->Width() << ',' << h->Counts()[k]
                            << '\n';
            } else {
                csv << "time,value\n";
                for (const LiveLine::Point& p : figures->Line(item).Points())
                    csv << p.Time << ',' << p.Value << '\n';
            }
            WriteWhole(Path.toStdString(), csv.str());
        } else {
            SaveChartFile(figureChart(figures.get(), chartItem, chartHistogram, model.Run, horizon),
                          Path.toStdString(),
                          Format == QStringLiteral("svg") ? ChartFormat::Svg : ChartFormat::Png);
        }
    } catch (const std::exception& e) {
        Error = qs(e.what());
        return false;
    }
    return true;
}

void RunPane::setStatus(const QString& Text)
{
    StatusLabel->setText(Text);
    StatusLabel->setStyleSheet(end == RunEnd::Error ? QStringLiteral("color: #c00000;")
                                                    : QString());
}

void RunPane::buttons()
{
    const bool ready = !live && form.Current() && settings.Options();
    StartBtn->setEnabled(ready);
    PauseBtn->setEnabled(live != nullptr);
    const QString pause = paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
    if (PauseBtn->text() != pause) {
        PauseBtn->setText(pause);
        PauseBtn->setShortcut(Qt::Key_F6); // a new text takes the button's shortcut away
    }
    StepBtn->setEnabled(ready || paused);
    UntilBtn->setEnabled(ready || live != nullptr);
    StopBtn->setEnabled(live != nullptr);
    TraceBox->setEnabled(!live);
    SaveTraceBtn->setEnabled(!live && !trace.empty());
}
