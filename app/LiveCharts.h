#pragma once

#include "model/Simulacia.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;

// The course of the window's run for its chart window: the number of pit requests waiting
// and the number of busy pits (reserved or occupied) as steps over simulated time.  A
// change adds two points at its instant, the old value and the new, so that the lines
// are steps.  Appending costs no more than a vector's push, so a run may feed it always.
class LiveRecord {
public:
    struct Point {
        double Hours;
        double Value;
    };

    // Empties the record for a new run of a depot with PitCount pits.
    void Restart(std::int32_t PitCount);
    // Takes Depot's figures at its current time.
    void Sample(const TSimulaciaOpravovne& Depot);
    // Takes the figures at Now (time units, not before the last).
    void Add(tSimTime Now, std::int64_t Waiting, std::int32_t Busy);

    [[nodiscard]] const std::vector<Point>& Waiting() const noexcept { return waiting; }
    [[nodiscard]] const std::vector<Point>& Busy() const noexcept { return busy; }
    [[nodiscard]] std::int32_t PitCount() const noexcept { return pitCount; }
    // Counts the restarts, so that a view can tell a new run from more of the same.
    [[nodiscard]] std::uint64_t Runs() const noexcept { return runs; }

private:
    std::vector<Point> waiting;
    std::vector<Point> busy;
    std::int32_t pitCount = 0;
    std::uint64_t runs = 0;
};

// The chart window "Grafy": locomotives waiting for a pit and busy pits over the simulated
// day, drawn from a LiveRecord.  While it is shown it draws what the record has gained
// every RefreshMs of wall time, so that a run pays for drawing a few times a second at
// most, not for every change; Refresh draws at once.  It is a window of its own over its
// parent, and never modal.
class TChartForm : public QWidget {
public:
    static constexpr int RefreshMs = 200;

    // Record must outlive the form.
    TChartForm(const LiveRecord& Record, QWidget* Parent);

    // Draws the points the record has gained; after a restart of the record, the new run
    // from its start.
    void Refresh();

    QChart* WaitingChart;
    QChart* BusyChart;
    QLineSeries* WaitingSeries;
    QLineSeries* BusySeries;
    QValueAxis* WaitingAxis;
    QValueAxis* BusyAxis;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    const LiveRecord& record;
    // The run drawn, and how many of its points of each line.
    std::uint64_t run = 0;
    std::size_t drawnWaiting = 0;
    std::size_t drawnBusy = 0;
    QTimer timer;
};
