#include "charts/ChartStyle.h"

#include <QtCharts/QAbstractSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <array>
#include <cmath>

std::unique_ptr<QChart> NewChart(const QString& Title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTheme(QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(Title);
    QFont font = chart->titleFont();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    chart->setTitleFont(font);
    chart->setMargins(QMargins(6, 6, 6, 6));
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

namespace {

constexpr std::array<QRgb, 6> palette = {0x1f77b4, 0xff7f0e, 0x2ca02c,
                                         0xd62728, 0x9467bd, 0x8c564b};

// The smallest of 1, 2 and 5 × 10^k not below Value (Value > 0).
double roundUp(double Value)
{
    const double power = std::pow(10.0, std::floor(std::log10(Value)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= Value * (1.0 - 1e-12))
            return step * power;
    return 10.0 * power;
}

} // namespace

QColor SeriesColour(std::size_t I)
{
    return QColor::fromRgb(palette[I % palette.size()]);
}

QColor BandColour(std::size_t I)
{
    QColor colour = SeriesColour(I);
    colour.setAlpha(60);
    return colour;
}

NiceRange RoundRange(double Low, double High)
{
    if (!(High > Low)) {
        const double half = Low == 0.0 ? 1.0 : std::abs(Low) / 2.0;
        return RoundRange(Low - half, High + half);
    }
    const double interval = roundUp((High - Low) / 6.0);
    return {std::floor(Low / interval) * interval, std::ceil(High / interval) * interval, interval};
}

NiceRange SpanRange(double Low, double High)
{
    return {Low, High, roundUp((High - Low) / 12.0)};
}

QValueAxis* AddValueAxis(QChart& Chart, Qt::Alignment Side, const QString& Title, NiceRange Range)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(Title);
    axis->setRange(Range.Min, Range.Max);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(Range.Interval);
    axis->setLabelFormat(QStringLiteral("%g"));
    Chart.addAxis(axis, Side);
    return axis;
}

void AddSeries(QChart& Chart, QAbstractSeries* Series, std::initializer_list<QAbstractAxis*> Axes)
{
    Chart.addSeries(Series);
    for (QAbstractAxis* axis : Axes)
        Series->attachAxis(axis);
}

void OwnEdges(QAreaSeries& Area)
{
    // Until the chart takes it, the area is the upper line's child: reparenting before
    // would make a cycle.
    for (QLineSeries* edge : {Area.upperSeries(), Area.lowerSeries()})
        if (edge)
            edge->setParent(&Area);
}

namespace {

// The property of a series that HideFromLegend leaves out (a marker's own visibility is
// known only once the chart is laid out in a scene).
constexpr const char* noLegend = "rendovaNoLegend";

} // namespace

void HideFromLegend(QChart& Chart, QAbstractSeries& Series)
{
    Series.setProperty(noLegend, true);
    for (QLegendMarker* marker : Chart.legend()->markers(&Series))
        marker->setVisible(false);
}

QList<QLegendMarker*> LegendEntries(const QChart& Chart)
{
    QList<QLegendMarker*> entries;
    for (QLegendMarker* marker : Chart.legend()->markers())
        if (!marker->series()->property(noLegend).toBool())
            entries.append(marker);
    return entries;
}

void LegendWhenSeveral(QChart& Chart)
{
    Chart.legend()->setVisible(LegendEntries(Chart).size() > 1);
}
