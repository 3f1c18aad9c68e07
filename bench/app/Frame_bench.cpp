// The window's share of an animated run, offscreen: one animation frame without its pause
// (advancing the acts, moving the shapes, then one round of the window's events, which
// repaints what moved) at the start speed and at the top speed, against a bare event
// round with nothing moved; and the same frames with the chart window open, drawing the
// points a run adds.  Each frame is also timed on its own: the counters give the median
// and the 99th percentile in microseconds.  A last benchmark runs Start/Stop
// cycles and reports the heap in use after the first and after the last (the twentieth);
// and a whole day is run at the top speed.

#include "CountingNew.h"
#include "Ratios.h"

#include "animation/DepotAnimator.h"
#include "app/LiveCharts.h"
#include "app/Main.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"

#include <QApplication>
#include <QEvent>
#include <QSlider>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication torn down among the static destructors, after Qt's
    // own, crashes the exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The window as the animator's host, without the pause after a frame.
class NoPause : public ShapeHost {
public:
    explicit NoPause(TMainForm& Form) : form(Form) {}
    std::unique_ptr<RectShape> CreateShape(ShapeBounds Bounds, Colour Fill) override
    {
        return form.CreateShape(Bounds, Fill);
    }
    void ProcessPendingEvents() override { form.ProcessPendingEvents(); }
    void Sleep(std::int32_t) override {}

private:
    TMainForm& form;
};

// Counts the paint events the window and its shapes receive.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

struct Shown {
    Shown()
    {
        form.show();
        for (int i = 0; i < 10; ++i)
            form.ProcessPendingEvents();
    }
    QApplication& application = Application(); // before any widget
    TMainForm form;
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// A run's course as the chart window receives it, several times as dense as a real one: a
// step of both the waiting and the busy count every Every frames, over a record that
// already holds more than a whole day (a standard day brings 300 to 700 points in 86,400
// frames at the top speed, 216,000 at the start speed).
class ChartFeed {
public:
    static constexpr std::int64_t Every = 40;

    explicit ChartFeed(TMainForm& Form) : form(Form)
    {
        form.GrafyBtnClick();
        form.Live.Restart(4);
        for (int i = 0; i < 500; ++i)
            step();
        form.ChartForm->Refresh();
        for (int i = 0; i < 10; ++i)
            form.ProcessPendingEvents();
    }

    void Frame()
    {
        if (++frames % Every == 0)
            step();
    }

private:
    void step()
    {
        now += 60 * UnitsPerSecond;
        ++changes;
        form.Live.Add(now, changes % 5, 1 + changes % 4);
    }

    TMainForm& form;
    tSimTime now = 0;
    std::int32_t changes = 0;
    std::int64_t frames = 0;
};

// One frame at the speed bar's position: a locomotive crosses 200 pixels in 40 s while
// the table, carrying another, travels three positions in the same 40 s; both turn back
// whenever they arrive.  With Charts, the chart window is open and fed as in a run.
void frames(benchmark::State& state, bool Charts)
{
    Shown shown;
    std::unique_ptr<ChartFeed> feed;
    if (Charts)
        feed = std::make_unique<ChartFeed>(shown.form);
    NoPause host(shown.form);
    TSimulaciaOpravovne depot;
    const auto position = static_cast<std::int32_t>(state.range(0));
    TAnimatorOpravovne animator(&depot, static_cast<float>(position) / 20.0f, host);
    TLoko moving{1};
    TLoko carried{2};
    depot.AnimBuffer.LastIn(new TAnimRecord(RecordLokoArrives, 0.0, 0.0, &moving));
    depot.AnimBuffer.LastIn(new TAnimRecord(RecordLokoArrives, 0.0, 0.0, &carried));
    animator.Animate(1);
    depot.AgentPresuvne->Presuvna->Loko = &carried;
    PaintCounter counter;
    shown.form.installEventFilter(&counter);
    for (const auto& shape : animator.Shapes)
        dynamic_cast<QObject&>(*shape).installEventFilter(&counter);
    dynamic_cast<QObject&>(*animator.TableShape).installEventFilter(&counter);

    double sign = 1.0;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        if (animator.Acts.IsEmpty()) {
            depot.AnimBuffer.LastIn(new TAnimRecord(RecordLokoMove, 40.0, 200.0 * sign, &moving));
            depot.AnimBuffer.LastIn(new TAnimRecord(RecordTableMove, 40.0, -3.0 * sign, nullptr));
            sign = -sign;
        }
        if (feed)
            feed->Frame();
        const auto start = std::chrono::steady_clock::now();
        animator.Animate(animator.Step); // exactly one frame
        const auto end = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paints_per_frame"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
    ReportPercentiles(state, micros);
    depot.AgentPresuvne->Presuvna->Loko = nullptr;
}

void BM_Frame(benchmark::State& state)
{
    frames(state, false);
}
BENCHMARK(BM_Frame)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_FrameWithCharts(benchmark::State& state)
{
    frames(state, true);
}
BENCHMARK(BM_FrameWithCharts)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

// The baseline: one round of the window's events with nothing to do.
void BM_EventRound(benchmark::State& state)
{
    Shown shown;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shown.form.ProcessPendingEvents();
        const auto end = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    ReportPercentiles(state, micros);
}
BENCHMARK(BM_EventRound)->Unit(benchmark::kMicrosecond);

RENDOVA_RATIO("frame at the start speed / bare event round", "BM_Frame/8", "BM_EventRound");
RENDOVA_RATIO("frame at the top speed / bare event round", "BM_Frame/20", "BM_EventRound");
RENDOVA_RATIO("frame with the chart window / without, start speed", "BM_FrameWithCharts/8",
              "BM_Frame/8");
RENDOVA_RATIO("frame with the chart window / without, top speed", "BM_FrameWithCharts/20",
              "BM_Frame/20");

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Start at the top speed, Stop after 200 status refreshes, the argument's number of times.
void BM_StartStopCycles(benchmark::State& state)
{
    Shown shown;
    TMainForm& form = shown.form;
    form.SimSpeedBar->setValue(20);
    auto cycle = [&form] {
        QTimer::singleShot(0, &form, [&form] {
            TSimulaciaOpravovne* sim = form.RunningSimulation.get();
            if (!sim)
                return;
            auto refresh = std::make_shared<std::function<void()>>(std::move(sim->OnSprava));
            auto count = std::make_shared<int>(0);
            sim->OnSprava = [&form, refresh, count] {
                (*refresh)();
                if (++*count == 200)
                    form.StopBtnClick();
            };
        });
        form.StartBtnClick();
        // What Qt deletes later (the fired timers) goes at the next turn of an event loop;
        // there is none here, so let it go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.ProcessPendingEvents();
    };
    for (auto _ : state) {
        cycle();
        const std::size_t heapAfterFirst = HeapInUse();
        const std::size_t newAfterFirst = LiveBytes();
        for (std::int64_t i = 1; i < state.range(0); ++i)
            cycle();
        state.counters["heap_after_1"] = static_cast<double>(heapAfterFirst);
        state.counters["heap_after_n"] = static_cast<double>(HeapInUse());
        state.counters["heap_growth"] =
            static_cast<double>(HeapInUse()) - static_cast<double>(heapAfterFirst);
        state.counters["new_growth"] =
            static_cast<double>(LiveBytes()) - static_cast<double>(newAfterFirst);
    }
}
BENCHMARK(BM_StartStopCycles)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole simulated day at the top speed, pauses included (there are none at the top).
void BM_WholeDayAtTopSpeed(benchmark::State& state)
{
    Shown shown;
    shown.form.SimSpeedBar->setValue(20);
    for (auto _ : state)
        shown.form.StartBtnClick();
}
BENCHMARK(BM_WholeDayAtTopSpeed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
