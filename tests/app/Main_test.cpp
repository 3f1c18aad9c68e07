#include "app/Main.h"

#include "animation/DepotAnimator.h"
#include "app/Arguments.h"
#include "app/Status.h"
#include "model/AJam.h"
#include "model/AOpravovne.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "petri/Net.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QtCharts/QLineSeries>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

std::string Text(const QString& s)
{
    return s.toStdString();
}

class Window : public ::testing::Test {
protected:
    void SetUp() override { form.show(); }

    // From the next run on, calls onRefresh after each of the window's status refreshes,
    // with the simulation; the run goes on while it returns true and is stopped with the
    // Stop button's handler when it returns false.
    void watchRun(std::function<bool(TSimulaciaOpravovne&)> onRefresh)
    {
        stopped = false;
        // Polls every event round until the run exists (its first refresh, at time 0,
        // comes before any frame).
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, onRefresh] {
            TSimulaciaOpravovne* sim = form.RunningSimulation.get();
            if (!sim)
                return;
            poll->stop();
            poll->deleteLater();
            auto refresh = std::make_shared<std::function<void()>>(std::move(sim->OnSprava));
            sim->OnSprava = [this, sim, refresh, onRefresh] {
                (*refresh)();
                ++refreshes;
                if (!stopped && !onRefresh(*sim)) {
                    stopped = true;
                    form.StopBtnClick();
                }
            };
        });
        poll->start(0);
    }

    // Starts a run at the bar's position, watched by onRefresh, and returns when Start's
    // handler does.
    void run(std::function<bool(TSimulaciaOpravovne&)> onRefresh)
    {
        watchRun(std::move(onRefresh));
        form.StartBtnClick();
    }

    // A click as the window system delivers it: to the window, at the control's centre,
    // so the window decides which control receives it.
    void clickWindowAt(QWidget* control)
    {
        const QPoint at = control->mapTo(&form, control->rect().center());
        QTest::mouseMove(form.windowHandle(), at);
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    }

    TMainForm form;
    int refreshes = 0;
    bool stopped = false;
};

struct Placement {
    QWidget* widget;
    QRect bounds;
};

TEST_F(Window, ShowsItsControlsWhereDesigned)
{
    EXPECT_EQ(Text(form.windowTitle()), "Rendova");
    EXPECT_EQ(Text(QApplication::applicationDisplayName()), "Rendova");
    EXPECT_EQ(form.size(), QSize(529, 540));
    const Placement fixed[] = {
        {form.StartBtn, {16, 16, 75, 25}},     {form.StopBtn, {96, 16, 75, 25}},
        {form.StatusGrid, {16, 56, 441, 201}}, {form.SimSpeedBar, {184, 24, 161, 25}},
        {form.GrafyBtn, {352, 16, 75, 25}},    {form.ExperimentyBtn, {432, 16, 81, 25}},
    };
    for (const Placement& p : fixed)
        EXPECT_EQ(p.widget->geometry(), p.bounds) << Text(p.widget->metaObject()->className());
    EXPECT_EQ(Text(form.StartBtn->text()), "Start");
    EXPECT_EQ(Text(form.StopBtn->text()), "Stop");
    EXPECT_EQ(Text(form.GrafyBtn->text()), "Grafy");
    EXPECT_EQ(Text(form.ExperimentyBtn->text()), "Experimenty");
    EXPECT_TRUE(form.StartBtn->isEnabled());

    // Labels: designed place, at least the designed width, wide enough for the text.
    const Placement labels[] = {
        {form.Label1, {16, 264, 113, 20}},
        {form.Label2, {188, 8, 86, 13}},
    };
    for (const Placement& p : labels) {
        auto* label = static_cast<QLabel*>(p.widget);
        EXPECT_EQ(label->pos(), p.bounds.topLeft());
        EXPECT_EQ(label->height(), p.bounds.height());
        EXPECT_GE(label->width(), p.bounds.width());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    EXPECT_EQ(Text(form.Label1->text()), "Simulacny cas:");
    EXPECT_EQ(Text(form.Label2->text()), "Rychlost animacie");
    EXPECT_EQ(Text(form.SimTimeLabel->text()), "0");
    EXPECT_EQ(form.SimTimeLabel->geometry().right() + 1, 457);
    EXPECT_EQ(form.SimTimeLabel->y(), 264);
    EXPECT_EQ(form.SimTimeLabel->height(), 20);

    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Label1->font().pixelSize(), 16);
    EXPECT_EQ(form.SimTimeLabel->font().pixelSize(), 16);
    EXPECT_EQ(form.Label2->font().pixelSize(), 11);

    EXPECT_EQ(form.SimSpeedBar->minimum(), 1);
    EXPECT_EQ(form.SimSpeedBar->maximum(), 20);
    EXPECT_EQ(form.SimSpeedBar->value(), 8);

    EXPECT_EQ(form.StatusGrid->columnCount(), 4);
    EXPECT_EQ(form.StatusGrid->rowCount(), 9);
    EXPECT_EQ(form.StatusGrid->columnWidth(3), 100);
    EXPECT_EQ(form.StatusGrid->rowHeight(8), 20);
    EXPECT_EQ(form.StatusGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_TRUE(form.Cell(column, row).isEmpty());

    // Tab order: Start, Stop, grid, speed bar, Grafy, Experimenty.
    EXPECT_EQ(form.StartBtn->nextInFocusChain(), form.StopBtn);
    EXPECT_EQ(form.StopBtn->nextInFocusChain(), form.StatusGrid);
    EXPECT_EQ(form.SimSpeedBar->nextInFocusChain(), form.GrafyBtn);
    EXPECT_EQ(form.GrafyBtn->nextInFocusChain(), form.ExperimentyBtn);
    EXPECT_EQ(form.ExperimentForm, nullptr);
}

// The grid and the clock as the simulation's state gives them right after a refresh.
void ExpectShowsState(const TMainForm& form, const TSimulaciaOpravovne& sim)
{
    EXPECT_EQ(form.SimTimeLabel->text(), ClockCaption(sim.CurrentTime()));
    EXPECT_EQ(Text(form.Cell(1, 0)), "Stav");
    EXPECT_EQ(Text(form.Cell(2, 0)), "Pozicia");
    EXPECT_EQ(Text(form.Cell(3, 0)), "Obsadena Loko");
    for (int r = 1; r <= 4; ++r) {
        const tServisnaJama& pit = *sim.AgentServisnychJam->Jamy[r - 1];
        EXPECT_EQ(Text(form.Cell(0, r)), "Jama " + std::to_string(r));
        EXPECT_EQ(Text(form.Cell(1, r)), StavJamyText(pit.Stav));
        EXPECT_TRUE(form.Cell(2, r).isEmpty());
        EXPECT_EQ(Text(form.Cell(3, r)), pit.Loko ? "Loko " + std::to_string(pit.Loko->Id) : "");
    }
    const TPresuvna& table = *sim.AgentPresuvne->Presuvna;
    EXPECT_EQ(Text(form.Cell(0, 6)), "Presuvna");
    EXPECT_EQ(Text(form.Cell(1, 6)), StavPresuvneText(table.Stav));
    EXPECT_EQ(Text(form.Cell(2, 6)), "Jama " + std::to_string(table.Pozicia + 1));
    EXPECT_EQ(Text(form.Cell(3, 6)), table.Loko ? "Loko " + std::to_string(table.Loko->Id) : "");
    EXPECT_EQ(Text(form.Cell(0, 8)), "Cakajuce Loko");
    EXPECT_EQ(Text(form.Cell(1, 8)), std::to_string(sim.AgentServisnychJam->PocetCakajucich()));
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(form.Cell(column, 5).isEmpty());
        EXPECT_TRUE(form.Cell(column, 7).isEmpty());
    }
}

TEST_F(Window, RunShowsTheDepotAndStops)
{
    form.SimSpeedBar->setValue(20);
    bool sawLoko = false;
    bool tableMoved = false;
    std::string lastClock;
    run([&](TSimulaciaOpravovne& sim) {
        EXPECT_FALSE(form.StartBtn->isEnabled());
        EXPECT_EQ(sim.Animator->Step, 10000);
        ExpectShowsState(form, sim);
        auto& animator = static_cast<TAnimatorOpravovne&>(*sim.Animator);
        sawLoko = sawLoko || !animator.Shapes.empty();
        tableMoved = tableMoved || animator.TableShape->Top() != 340;
        lastClock = Text(form.SimTimeLabel->text());
        return sim.CurrentTime() < 3000.0 * UnitsPerSecond; // the first hour or so
    });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(sawLoko);
    EXPECT_TRUE(tableMoved);
    EXPECT_EQ(form.RunningSimulation, nullptr);
    EXPECT_TRUE(form.StartBtn->isEnabled());
    // The window keeps showing what the run left.
    EXPECT_EQ(Text(form.SimTimeLabel->text()), lastClock);
    EXPECT_EQ(Text(form.Cell(0, 6)), "Presuvna");

    // The next run starts again from its first refresh at time 0.
    std::string firstClock;
    run([&](TSimulaciaOpravovne& sim) {
        firstClock = Text(form.SimTimeLabel->text());
        ExpectShowsState(form, sim);
        return false;
    });
    // Midnight in the system's long time format ("00:00:00" in the C locale).
    EXPECT_EQ(firstClock, Text(ClockCaption(0.0)));
    EXPECT_EQ(Text(ClockCaption(0.0)),
              Text(QTime(0, 0).toString(QString::fromStdString(WithoutTimeZone(
                  QLocale::system().timeFormat(QLocale::LongFormat).toStdString())))));
}

struct SpeedCase {
    int position;
    tSimTime step;
};

TEST_F(Window, SpeedBarSetsTheAnimatorsStep)
{
    const SpeedCase cases[] = {{1, 500}, {20, 10000}};
    for (const SpeedCase& c : cases) {
        form.SimSpeedBar->setValue(c.position);
        tSimTime atStart = 0;
        tSimTime afterChange = 0;
        run([&](TSimulaciaOpravovne& sim) {
            if (atStart == 0) {
                atStart = sim.Animator->Step;
                form.SimSpeedBar->setValue(21 - c.position); // the other end of the bar
                afterChange = sim.Animator->Step;
            }
            return false;
        });
        EXPECT_EQ(atStart, c.step) << "position " << c.position;
        EXPECT_EQ(afterChange, 10500 - c.step) << "position " << c.position;
    }
}

// Input as the window system delivers it, during a run that the mouse started: a key on the
// speed bar changes the pace at once and one click on Stop ends the run.
TEST_F(Window, MouseAndKeysWorkDuringARun)
{
    form.SimSpeedBar->setValue(20);
    double clickedAt = -1.0;
    double lastTime = 0.0;
    tSimTime stepAfterKey = 0;
    watchRun([&](TSimulaciaOpravovne& sim) {
        lastTime = sim.CurrentTime();
        if (clickedAt < 0.0 && sim.CurrentTime() > 0.0) {
            clickedAt = sim.CurrentTime();
            form.SimSpeedBar->setFocus();
            QTest::keyClick(form.SimSpeedBar, Qt::Key_Left);
            stepAfterKey = sim.Animator->Step;
            clickWindowAt(form.StopBtn);
        }
        return true;
    });
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { form.StopBtnClick(); });
    safety.start(30000);
    QTimer::singleShot(0, &form, [&] {
        clickWindowAt(form.StartBtn); // the run happens inside the click
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(safety.isActive()) << "the run did not end by the mouse";
    EXPECT_GT(clickedAt, 0.0);
    EXPECT_LT(lastTime, clickedAt + 3600.0 * UnitsPerSecond); // ended soon after the click
    EXPECT_EQ(stepAfterKey, 9500);
    EXPECT_EQ(form.RunningSimulation, nullptr);
    EXPECT_TRUE(form.StartBtn->isEnabled());
}

TEST_F(Window, StopAndSpeedWhileIdleDoNothing)
{
    form.StopBtnClick();
    form.SimSpeedBar->setValue(3);
    EXPECT_EQ(form.RunningSimulation, nullptr);
    EXPECT_TRUE(form.StartBtn->isEnabled());
    EXPECT_EQ(Text(form.SimTimeLabel->text()), "0");
    // The next run takes the bar's position then.
    tSimTime step = 0;
    run([&](TSimulaciaOpravovne& sim) {
        step = sim.Animator->Step;
        return false;
    });
    EXPECT_EQ(step, 1500);
}

TEST_F(Window, ClosingWhileIdleClosesAtOnce)
{
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Window, ClosingDuringARunEndsTheRunAndTheProgram)
{
    form.SimSpeedBar->setValue(20);
    bool closed = false;
    QTimer::singleShot(0, &form, [&] {
        run([&](TSimulaciaOpravovne& sim) {
            if (sim.CurrentTime() < 600.0 * UnitsPerSecond)
                return true;
            if (!closed) {
                closed = true;
                form.close(); // handled like Stop: the run ends at its next check
            }
            return true;
        });
    });
    // A safety net: a run that failed to end would be stopped here, and fail below.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { form.StopBtnClick(); });
    safety.start(60000);
    const int status = QApplication::exec(); // the program's event loop
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(stopped); // ended by the close, not by the test's Stop
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.RunningSimulation, nullptr);
    EXPECT_TRUE(form.StartBtn->isEnabled());
}

// The points a chart window shows, both lines.
int Drawn(const TChartForm& Charts)
{
    return static_cast<int>(Charts.WaitingSeries->count() + Charts.BusySeries->count());
}

TEST_F(Window, GrafyOpensAChartWindowThatFollowsTheRun)
{
    EXPECT_EQ(form.ChartForm, nullptr);
    clickWindowAt(form.GrafyBtn);
    ASSERT_NE(form.ChartForm, nullptr);
    const TChartForm& charts = *form.ChartForm;
    EXPECT_TRUE(charts.isVisible());
    EXPECT_TRUE(charts.isWindow());
    EXPECT_FALSE(charts.isModal());
    EXPECT_EQ(Text(charts.windowTitle()), "Grafy");
    EXPECT_EQ(Drawn(charts), 0);

    // The chart window draws by itself while the run goes on.  The run goes on until the
    // record has moved past its first instant too, which a loaded machine may draw alone.
    form.SimSpeedBar->setValue(20);
    int drawnDuringRun = 0;
    run([&](TSimulaciaOpravovne& sim) {
        drawnDuringRun = Drawn(charts);
        const auto& busy = form.Live.Busy();
        const bool beyondStart = !busy.empty() && busy.back().Hours > 0;
        return (drawnDuringRun == 0 || !beyondStart) &&
               sim.CurrentTime() < 23 * 3600.0 * UnitsPerSecond;
    });
    EXPECT_GT(drawnDuringRun, 0);
    // After Stop it shows the whole run, up to where it stopped, and keeps it.
    EXPECT_EQ(charts.WaitingSeries->count(), static_cast<qsizetype>(form.Live.Waiting().size()));
    EXPECT_EQ(charts.BusySeries->count(), static_cast<qsizetype>(form.Live.Busy().size()));
    EXPECT_GT(charts.BusySeries->points().back().x(), 0.0);
    for (const QPointF& p : charts.BusySeries->points())
        EXPECT_TRUE(p.y() >= 0 && p.y() <= 4) << p.y();
    form.ProcessPendingEvents();
    EXPECT_EQ(charts.BusySeries->count(), static_cast<qsizetype>(form.Live.Busy().size()));

    // Start clears it: at the next run's first refresh nothing of the last run is left.
    bool onlyTheNewRun = false;
    run([&](TSimulaciaOpravovne&) {
        const auto waiting = charts.WaitingSeries->points();
        const auto busy = charts.BusySeries->points();
        onlyTheNewRun =
            std::all_of(waiting.begin(), waiting.end(), [](QPointF p) { return p.x() == 0; }) &&
            std::all_of(busy.begin(), busy.end(), [](QPointF p) { return p.x() == 0; });
        return false;
    });
    EXPECT_TRUE(onlyTheNewRun);

    // Closed and opened again, it is the same window, showing the same run.
    form.ChartForm->close();
    EXPECT_FALSE(charts.isVisible());
    form.GrafyBtnClick();
    EXPECT_EQ(form.ChartForm, &charts);
    EXPECT_TRUE(charts.isVisible());
}

TEST_F(Window, ClosingTheWindowClosesTheChartWindowAndEndsTheProgram)
{
    form.GrafyBtnClick();
    ASSERT_TRUE(form.ChartForm->isVisible());
    bool stuck = false;
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        stuck = true;
        QApplication::quit();
    });
    safety.start(30000);
    EXPECT_EQ(QApplication::exec(), 0); // ends when the last window closes
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ChartForm->isVisible());
}

TEST_F(Window, ErrorLeavingTheRunIsReportedAndStartWorksAgain)
{
    std::vector<std::string> reports;
    form.ErrorReport = [&](const QString& text) { reports.push_back(Text(text)); };
    run([&](TSimulaciaOpravovne& sim) {
        sim.Animator->Step = 0; // the next interval cannot be played
        return true;
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "tAnimator.Animate: Step must be positive");
    EXPECT_EQ(form.RunningSimulation, nullptr);
    EXPECT_TRUE(form.StartBtn->isEnabled());

    int refreshesBefore = refreshes;
    run([&](TSimulaciaOpravovne&) { return false; });
    EXPECT_TRUE(stopped);
    EXPECT_GT(refreshes, refreshesBefore);
    EXPECT_EQ(reports.size(), 1u);
}

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// A point of the runway (x 240 to 280, y 339 to 511) that no shape covers.
QPoint FreeRunwayPoint(const TAnimatorOpravovne& animator)
{
    auto covers = [](const RectShape& s, QPoint p, int w, int h) {
        return QRect(s.Left(), s.Top(), w, h).contains(p);
    };
    for (int y = 340; y < 511; ++y) {
        const QPoint p(260, y);
        bool free = !covers(*animator.TableShape, p, 40, 20);
        for (const auto& s : animator.Shapes)
            free = free && !covers(*s, p, 28, 10);
        if (free)
            return p;
    }
    return {};
}

void ExpectStaticLayout(const QImage& image)
{
    const QColor blue(0, 0, 255);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(At(image, 444, 292 + 50 * i), blue) << "pit " << i;
        EXPECT_EQ(At(image, 476, 308 + 50 * i), blue) << "pit " << i;
        EXPECT_EQ(At(image, 442, 300 + 50 * i), QColor(Qt::black)) << "pit outline " << i;
    }
    EXPECT_EQ(At(image, 239, 400), QColor(Qt::black)); // runway outline
}

TEST_F(Window, PictureShowsTheDepotInColour)
{
    const QImage idle = form.grab().toImage();
    ExpectStaticLayout(idle);
    for (int y = 340; y < 511; y += 10)
        EXPECT_EQ(At(idle, 260, y), QColor(128, 128, 128)) << y; // no table when idle
    EXPECT_EQ(At(idle, 100, 348), QColor(Qt::black));            // the entry track's rails
    EXPECT_EQ(At(idle, 100, 352), QColor(Qt::black));
    EXPECT_NE(At(idle, 100, 350), QColor(Qt::black));

    form.SimSpeedBar->setValue(20);
    bool checked = false;
    run([&](TSimulaciaOpravovne& sim) {
        auto& animator = static_cast<TAnimatorOpravovne&>(*sim.Animator);
        if (animator.Shapes.empty())
            return true;
        const QImage image = form.grab().toImage();
        ExpectStaticLayout(image);
        const RectShape& table = *animator.TableShape;
        EXPECT_EQ(At(image, table.Left() + 2, table.Top() + 2), QColor(255, 255, 0));
        EXPECT_EQ(At(image, table.Left(), table.Top()), QColor(Qt::black));
        const RectShape& loko = *animator.Shapes.front();
        EXPECT_EQ(At(image, loko.Left() + 14, loko.Top() + 5), QColor(255, 0, 0));
        EXPECT_EQ(At(image, loko.Left() + 27, loko.Top() + 9), QColor(Qt::black));
        const QPoint runway = FreeRunwayPoint(animator);
        EXPECT_FALSE(runway.isNull());
        EXPECT_EQ(At(image, runway.x(), runway.y()), QColor(128, 128, 128));
        checked = true;
        return false;
    });
    EXPECT_TRUE(checked);
    // The run's shapes are gone with it.
    const QImage after = form.grab().toImage();
    EXPECT_EQ(At(after, 260, 345), QColor(128, 128, 128));
    EXPECT_EQ(At(after, 60, 350), At(idle, 60, 350));
}

} // namespace

namespace {

TEST(WindowOnAScenario, MorePitsGrowTheGridAndPushThePictureDown)
{
    DepotScenario scenario;
    scenario.PitCount = 8;
    TMainForm form(scenario);
    form.show();
    // Four more grid rows of 20 pixels: the clock and the picture 80 pixels lower, and the
    // window long enough for a runway over eight positions.
    EXPECT_EQ(form.StatusGrid->rowCount(), 13);
    EXPECT_EQ(form.StatusGrid->geometry(), QRect(16, 56, 441, 281));
    EXPECT_EQ(form.Label1->y(), 344);
    EXPECT_EQ(form.size(), QSize(529, 712 + 80 + 28));
    const QImage image = form.grab().toImage();
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(At(image, 476, 388 + 50 * i), QColor(0, 0, 255)) << "pit " << i;
    EXPECT_EQ(At(image, 260, 790), QColor(128, 128, 128)); // the runway's last position

    form.SimSpeedBar->setValue(20);
    bool checked = false;
    QTimer::singleShot(50, &form, [&] {
        EXPECT_EQ(Text(form.Cell(0, 8)), "Jama 8");
        EXPECT_EQ(Text(form.Cell(0, 10)), "Presuvna");
        EXPECT_EQ(Text(form.Cell(0, 12)), "Cakajuce Loko");
        const auto& animator = static_cast<TAnimatorOpravovne&>(*form.RunningSimulation->Animator);
        EXPECT_EQ(animator.PictureTop, 80);
        EXPECT_GE(animator.TableShape->Top(), 420);
        checked = true;
        form.StopBtnClick();
    });
    form.StartBtnClick();
    EXPECT_TRUE(checked);
}

// The window's --set reaches the depot: its repair shop runs the net.
TEST(WindowOnAScenario, TheRepairShopRunsItsNet)
{
    const WindowArguments arguments = ParseWindowArguments({"--set", "repair_shop.behaviour=net"});
    ASSERT_FALSE(arguments.Exit);
    TMainForm form(arguments.Scenario);
    form.show();
    form.SimSpeedBar->setValue(0); // a few simulated seconds: locomotive 1 is inside
    bool checked = false;
    QTimer::singleShot(100, &form, [&] {
        const tManager& manager = *form.RunningSimulation->AgentOpravovne->Manager;
        EXPECT_EQ(typeid(manager), typeid(TManazerOpravovneSiet));
        EXPECT_EQ(static_cast<const tMOPN&>(*manager.Net).Instances.Count(), 1);
        checked = true;
        form.StopBtnClick();
    });
    form.StartBtnClick();
    EXPECT_TRUE(checked);
}

TEST(WindowOnAScenario, FewerPitsKeepTheDesignedSize)
{
    DepotScenario scenario;
    scenario.PitCount = 2;
    TMainForm form(scenario);
    EXPECT_EQ(form.StatusGrid->rowCount(), 7);
    EXPECT_EQ(form.Label1->y(), 264);
    EXPECT_EQ(form.size(), QSize(529, 540));
}

} // namespace
