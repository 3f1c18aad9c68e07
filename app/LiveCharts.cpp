#include "app/LiveCharts.h"

#include "charts/Captions.h"
#include "charts/ChartStyle.h"
#include "model/AJam.h"

#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

void LiveRecord::Restart(std::int32_t PitCount)
{
    waiting.clear();
    busy.clear();
    pitCount = PitCount;
    ++runs;
}

void LiveRecord::Sample(const TSimulaciaOpravovne& Depot)
{
    const TAgentServisnychJam& pits = *Depot.AgentServisnychJam;
    const auto busyPits = std::count_if(pits.Jamy.begin(), pits.Jamy.end(), [](const auto& Pit) {
        return Pit->Stav != StavJamy::Volna;
    });
    Add(Depot.MessageManager->Now, pits.PocetCakajucich(), static_cast<std::int32_t>(busyPits));
}

namespace {

void addStep(std::vector<LiveRecord::Point>& Line, double Hours, double Value)
{
    if (!Line.empty()) {
        if (Line.back().Value == Value)
            return;
        Line.push_back({Hours, Line.back().Value});
    }
    Line.push_back({Hours, Value});
}

QString text(const char* Text)
{
    return QString::fromUtf8(Text);
}

// A chart of one line over the day, with its view in Layout.
QChart* addChart(QVBoxLayout& Layout, const char* Title, const char* AxisTitle,
                 QLineSeries*& Series, QValueAxis*& Axis)
{
    auto owned = NewChart(text(Title));
    QChart* chart = owned.get();
    auto* view = new QChartView(owned.release()); // the view owns the chart
    view->setRenderHint(QPainter::Antialiasing);
    Layout.addWidget(view);
    QValueAxis* x =
        AddValueAxis(*chart, Qt::AlignBottom, text(caption::LiveTimeAxis), {0.0, 24.0, 2.0});
    Axis = AddValueAxis(*chart, Qt::AlignLeft, text(AxisTitle), {0.0, 4.0, 1.0});
    Series = new QLineSeries;
    QPen pen(SeriesColour(0));
    pen.setWidthF(1.5);
    Series->setPen(pen);
    AddSeries(*chart, Series, {x, Axis});
    LegendWhenSeveral(*chart);
    return chart;
}

// Appends the points of Line from From on to Series and widens Axis to the largest value.
void drawFrom(const std::vector<LiveRecord::Point>& Line, std::size_t& From, QLineSeries& Series,
              QValueAxis& Axis)
{
    if (From >= Line.size())
        return;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(Line.size() - From));
    double most = Axis.max();
    for (std::size_t i = From; i < Line.size(); ++i) {
        points.append({Line[i].Hours, Line[i].Value});
        most = std::max(most, Line[i].Value);
    }
    Series.append(points);
    From = Line.size();
    if (most > Axis.max()) {
        const NiceRange range = RoundRange(0.0, most);
        Axis.setRange(range.Min, range.Max);
        Axis.setTickInterval(range.Interval);
    }
}

} // namespace

void LiveRecord::Add(tSimTime Now, std::int64_t Waiting, std::int32_t Busy)
{
    const double hours = static_cast<double>(Now) / static_cast<double>(3600 * UnitsPerSecond);
    addStep(waiting, hours, static_cast<double>(Waiting));
    addStep(busy, hours, Busy);
}

TChartForm::TChartForm(const LiveRecord& Record, QWidget* Parent)
    : QWidget(Parent, Qt::Window), record(Record)
{
    setWindowTitle(text(caption::LiveWindow));
    resize(640, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    WaitingChart = addChart(*layout, caption::LiveWaitingTitle, caption::LiveWaitingAxis,
                            WaitingSeries, WaitingAxis);
    BusyChart =
        addChart(*layout, caption::LiveBusyTitle, caption::LiveBusyAxis, BusySeries, BusyAxis);
    timer.setInterval(RefreshMs);
    connect(&timer, &QTimer::timeout, this, [this] { Refresh(); });
    Refresh();
}

void TChartForm::Refresh()
{
    if (run != record.Runs()) {
        run = record.Runs();
        drawnWaiting = 0;
        drawnBusy = 0;
        WaitingSeries->clear();
        BusySeries->clear();
        WaitingAxis->setRange(0.0, 4.0);
        WaitingAxis->setTickInterval(1.0);
        const double pits = std::max(1, record.PitCount());
        BusyAxis->setRange(0.0, pits);
        BusyAxis->setTickInterval(1.0);
    }
    drawFrom(record.Waiting(), drawnWaiting, *WaitingSeries, *WaitingAxis);
    drawFrom(record.Busy(), drawnBusy, *BusySeries, *BusyAxis);
}

void TChartForm::showEvent(QShowEvent* Event)
{
    Refresh();
    timer.start();
    QWidget::showEvent(Event);
}

void TChartForm::hideEvent(QHideEvent* Event)
{
    timer.stop();
    QWidget::hideEvent(Event);
}
