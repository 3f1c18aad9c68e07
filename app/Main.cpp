#include "app/Main.h"

#include "animation/DepotAnimator.h"
#include "animation/DepotDrawing.h"
#include "app/Arguments.h"
#include "app/QtToolkit.h"
#include "app/Status.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"
#include "window/ModelWindow.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int ClientWidth = 529;
// The designed height: the standard picture's bottom (512) and a margin.
constexpr int ClientHeight = 540;
constexpr int BottomMargin = 28;
constexpr int GridTop = 56;
constexpr int GridRowHeight = 20;
// The clock is right-aligned: it grows to the left, its right edge level with the grid's.
constexpr int ClockDesignedWidth = 9;
constexpr int GridColumns = 4;

QFont sansSerif(int PixelHeight)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(PixelHeight);
    return font;
}

// A label sizes itself to its text: its designed width, or the width of the text in the
// font at hand when that is wider (the sans-serif font here is wider than the one the
// layout was designed with).  A right-aligned label keeps its right edge.
void fitToText(QLabel& Label, int DesignedWidth)
{
    const int width = std::max(DesignedWidth, Label.fontMetrics().horizontalAdvance(Label.text()));
    const int left =
        (Label.alignment() & Qt::AlignRight) ? Label.x() + Label.width() - width : Label.x();
    Label.setGeometry(left, Label.y(), width, Label.height());
}

QLabel* makeLabel(QWidget& Parent, const char* Caption, QRect Bounds, int FontPixels = 0,
                  Qt::Alignment Alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(QString::fromLatin1(Caption), &Parent);
    label->setAlignment(Alignment | Qt::AlignTop);
    if (FontPixels > 0)
        label->setFont(sansSerif(FontPixels));
    label->setGeometry(Bounds);
    fitToText(*label, Bounds.width());
    return label;
}

QPushButton* makeButton(QWidget& Parent, const char* Caption, QRect Bounds)
{
    auto* button = new QPushButton(QString::fromLatin1(Caption), &Parent);
    button->setGeometry(Bounds);
    return button;
}

} // namespace

void SetApplicationTitle()
{
    QApplication::setApplicationName(QStringLiteral("Rendova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Rendova"));
}

int PictureShift(std::int32_t PitCount)
{
    return std::max(0, StatusRows(PitCount) - StatusRows(4)) * GridRowHeight;
}

TMainForm::TMainForm(const DepotScenario& Scenario) : TMainForm(Scenario, std::string()) {}

TMainForm::TMainForm(const DepotScenario& Scenario, const std::string& ScenarioFile, Question Asked)
    : Scenario(Scenario), PictureTop(PictureShift(Scenario.PitCount)), scenarioFile(ScenarioFile),
      asked(std::move(Asked))
{
    setWindowTitle(QStringLiteral("Rendova"));
    setFont(sansSerif(11));

    SimTimeLabel =
        makeLabel(*this, "0", {448, 264 + PictureTop, ClockDesignedWidth, 20}, 16, Qt::AlignRight);
    Label1 = makeLabel(*this, "Simulacny cas:", {16, 264 + PictureTop, 113, 20}, 16);
    Label2 = makeLabel(*this, "Rychlost animacie", {188, 8, 86, 13});

    StartBtn = makeButton(*this, "Start", {16, 16, 75, 25});
    StopBtn = makeButton(*this, "Stop", {96, 16, 75, 25});

    StatusGrid = new QTableWidget(0, GridColumns, this);
    StatusGrid->horizontalHeader()->hide();
    StatusGrid->verticalHeader()->hide();
    StatusGrid->horizontalHeader()->setMinimumSectionSize(1);
    StatusGrid->verticalHeader()->setMinimumSectionSize(1);
    StatusGrid->horizontalHeader()->setDefaultSectionSize(100);
    StatusGrid->verticalHeader()->setDefaultSectionSize(20);
    StatusGrid->setShowGrid(true);
    StatusGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StatusGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StatusGrid->setSelectionBehavior(QAbstractItemView::SelectItems);

    SimSpeedBar = new QSlider(Qt::Horizontal, this);
    SimSpeedBar->setGeometry(184, 24, 161, 25);
    SimSpeedBar->setRange(1, 20);
    SimSpeedBar->setValue(8);
    SimSpeedBar->setPageStep(1);
    SimSpeedBar->setTickPosition(QSlider::TicksBelow);
    SimSpeedBar->setTickInterval(1);

    GrafyBtn = makeButton(*this, "Grafy", {352, 16, 75, 25});
    ExperimentyBtn = makeButton(*this, "Experimenty", {432, 16, 81, 25});
    layOut();

    setTabOrder(StartBtn, StopBtn);
    setTabOrder(StopBtn, StatusGrid);
    setTabOrder(StatusGrid, SimSpeedBar);
    setTabOrder(SimSpeedBar, GrafyBtn);
    setTabOrder(GrafyBtn, ExperimentyBtn);

    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(SimSpeedBar, &QSlider::valueChanged, this, [this] { SimSpeedBarChange(); });
    connect(GrafyBtn, &QPushButton::clicked, this, [this] { GrafyBtnClick(); });
    connect(ExperimentyBtn, &QPushButton::clicked, this, [this] { ExperimentyBtnClick(); });

    ErrorReport = [this](const QString& Text) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(), Text);
    };
}

TMainForm::~TMainForm()
{
    // The shapes are child widgets: they go before the window does; the chart window
    // before the record it shows.
    RunningSimulation.reset();
    delete ChartForm;
    delete ExperimentForm;
}

void TMainForm::layOut()
{
    const int gridRows = StatusRows(Scenario.PitCount);
    const int oldRows = StatusGrid->rowCount();
    StatusGrid->setRowCount(gridRows);
    for (int row = oldRows; row < gridRows; ++row)
        for (int column = 0; column < GridColumns; ++column) {
            auto* item = new QTableWidgetItem;
            if (row == 0 || column == 0) {
                // The fixed row and column look like buttons and cannot be selected.
                item->setBackground(palette().button());
                item->setFlags(Qt::ItemIsEnabled);
            }
            StatusGrid->setItem(row, column, item);
        }
    // Rows that a run of other pits wrote keep no text of it.
    for (int row = 1; row < std::min(oldRows, gridRows); ++row)
        for (int column = 0; column < GridColumns; ++column)
            StatusGrid->item(row, column)->setText(QString());
    StatusGrid->setGeometry(16, GridTop, 441, gridRows * GridRowHeight + 21);
    Label1->move(Label1->x(), 264 + PictureTop);
    SimTimeLabel->move(SimTimeLabel->x(), 264 + PictureTop);
    resize(ClientWidth,
           std::max(ClientHeight, PictureBottom(Scenario.PitCount) + PictureTop + BottomMargin));
    update();
}

void TMainForm::ChooseScenario(const ::Scenario* Values)
{
    refused = Values == nullptr;
    if (Values) {
        const std::string refusal = WindowRefusal(*Values);
        refused = !refusal.empty();
        if (ExperimentForm)
            ExperimentForm->SetNote(refused ? QString::fromStdString(refusal)
                                            : QStringLiteral("The next Start runs this scenario."));
        if (!refused)
            chosen = Values->As<DepotScenario>();
    } else if (ExperimentForm) {
        ExperimentForm->SetNote(QStringLiteral("Start waits for a scenario that reads."));
    }
    if (!RunningSimulation) {
        takeChosen();
        StartBtn->setEnabled(!refused);
    }
}

void TMainForm::takeChosen()
{
    if (!chosen)
        return;
    const bool pitsChange = chosen->PitCount != Scenario.PitCount;
    Scenario = *chosen;
    chosen.reset();
    if (pitsChange) {
        PictureTop = PictureShift(Scenario.PitCount);
        layOut();
    }
}

void TMainForm::ExperimentyBtnClick()
{
    if (!ExperimentForm) {
        ExperimentForm = new ModelWindow(DepotDescription(), {},
                                         ModelWindow::Panes::ScenarioAndExperiments, this);
        const ::Scenario values = ::Scenario::Of(DepotParameters(), Scenario);
        ExperimentForm->Form->Show(
            values, scenarioFile.empty()
                        ? QStringLiteral("standard")
                        : QFileInfo(QString::fromStdString(scenarioFile)).fileName());
        ExperimentForm->Form->Ask(asked);
        ExperimentForm->ScenarioChosen = [this](const ::Scenario* Values) {
            ChooseScenario(Values);
        };
        ChooseScenario(ExperimentForm->Form->Current() ? &*ExperimentForm->Form->Current()
                                                       : nullptr);
    }
    ExperimentForm->show();
    ExperimentForm->raise();
    ExperimentForm->activateWindow();
}

// The whole run happens inside this handler, and the window's events are handled from
// inside the run: in UpdateStatus (after the model's messages) and in the animator's
// pacing (after every frame).  Those events may stop the run (Stop, closing the window),
// change the animator's Step (the speed bar), open the chart window, which draws from
// Live, open the scenario form and its experiments (a scenario chosen there waits for the
// run's end; an experiment runs in its own thread), and repaint; they must not start or
// destroy a simulation, nor touch the kernel's lists.  Start stays disabled meanwhile, and
// the check below keeps a direct call from re-entering.
void TMainForm::StartBtnClick()
{
    if (RunningSimulation || refused)
        return;
    QString error;
    try {
        RunningSimulation = std::make_unique<TSimulaciaOpravovne>(Scenario);
        RunningSimulation->OnSprava = [this] { UpdateStatus(); };
        RunningSimulation->Animator = std::make_unique<TAnimatorOpravovne>(
            RunningSimulation.get(), SpeedForPosition(SimSpeedBar->value(), SimSpeedBar->maximum()),
            *this, PictureTop);
        RunningSimulation->AnimationOn = true;
        Live.Restart(Scenario.PitCount);
        if (ChartForm)
            ChartForm->Refresh();
        StartBtn->setEnabled(false);
        RunningSimulation->Run(UnitsPerDay);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    // After an error as after a normal end: the window goes back to idle before the error
    // is shown, so it is never left stuck with Start disabled (but for a scenario the form
    // refuses).
    RunningSimulation.reset();
    takeChosen();
    StartBtn->setEnabled(!refused);
    if (ChartForm)
        ChartForm->Refresh();
    if (!error.isNull() && ErrorReport)
        ErrorReport(error);
}

void TMainForm::StopBtnClick()
{
    if (RunningSimulation)
        RunningSimulation->Stop();
}

bool TMainForm::FormCloseQuery()
{
    StopBtnClick();
    return true;
}

void TMainForm::FormPaint()
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    DrawDepot(canvas, Scenario.PitCount, PictureTop);
}

void TMainForm::SimSpeedBarChange()
{
    if (RunningSimulation && RunningSimulation->Animator)
        RunningSimulation->Animator->Step =
            StepForPosition(SimSpeedBar->value(), SimSpeedBar->maximum());
}

QString ClockCaption(double CurrentTime)
{
    // The system's long time format, less the zone a simulated clock does not have.
    static const QString format = QString::fromStdString(
        WithoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat).toStdString()));
    const double fraction = CurrentTime / 86400.0 / static_cast<double>(UnitsPerSecond);
    const auto seconds = static_cast<int>(MillisecondsOfDay(fraction) / 1000);
    return QTime::fromMSecsSinceStartOfDay(seconds * 1000).toString(format);
}

void TMainForm::UpdateStatus()
{
    if (!RunningSimulation)
        return;
    SimTimeLabel->setText(ClockCaption(RunningSimulation->CurrentTime()));
    fitToText(*SimTimeLabel, ClockDesignedWidth);
    for (const StatusCell& cell : StatusCells(*RunningSimulation))
        StatusGrid->item(cell.Row, cell.Column)->setText(QString::fromStdString(cell.Text));
    Live.Sample(*RunningSimulation);
    ProcessPendingEvents();
}

void TMainForm::GrafyBtnClick()
{
    if (!ChartForm)
        ChartForm = new TChartForm(Live, this);
    ChartForm->show();
    ChartForm->raise();
    ChartForm->activateWindow();
}

std::unique_ptr<RectShape> TMainForm::CreateShape(ShapeBounds Bounds, Colour Fill)
{
    return std::make_unique<QtShape>(*this, Bounds, Fill);
}

void TMainForm::ProcessPendingEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

void TMainForm::Sleep(std::int32_t Milliseconds)
{
    if (Milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

QString TMainForm::Cell(int Column, int Row) const
{
    const QTableWidgetItem* item = StatusGrid->item(Row, Column);
    return item ? item->text() : QString();
}

void TMainForm::paintEvent(QPaintEvent*)
{
    FormPaint();
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    if (FormCloseQuery()) {
        if (ChartForm)
            ChartForm->close();
        if (ExperimentForm)
            ExperimentForm->close();
        Event->accept();
    } else {
        Event->ignore();
    }
}
