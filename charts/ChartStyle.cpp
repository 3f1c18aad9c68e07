#include "charts/ChartStyle.h"

#include <QtCharts/QAbstractSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

QFont ChartFont(double PointSize, bool Bold)
{
    QFont font(QString::fromUtf8(ChartFontFamily));
    font.setPointSizeF(PointSize);
    font.setBold(Bold);
    return font;
}

std::unique_ptr<QChart> NewChart(const QString& Title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTheme(QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(Title);
    chart->setTitleFont(ChartFont(chart->titleFont().pointSizeF() * 1.2, true));
    chart->legend()->setFont(ChartFont(chart->legend()->font().pointSizeF(), false));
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

std::string TickText(double Value, double Interval)
{
    const int decimals =
        Interval > 0.0 && std::isfinite(Interval)
            ? std::clamp(static_cast<int>(std::ceil(-std::log10(Interval) - 1e-9)), 0, 12)
            : 0;
    // A tick's value is a multiple of the interval: rounded to the interval's digits, a
    // remainder of the arithmetic (-1.4e-17 for 0) goes, and so does the sign of a zero.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(Value * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}

QValueAxis* AddValueAxis(QChart& Chart, Qt::Alignment Side, const QString& Title, NiceRange Range)
{
    // Labels written by TickText, at each whole multiple of the interval.
    auto* axis = new QCategoryAxis;
    axis->setTitleText(Title);
    axis->setRange(Range.Min, Range.Max);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const auto first = static_cast<long long>(std::ceil(Range.Min / Range.Interval - 1e-9));
    const auto last = static_cast<long long>(std::floor(Range.Max / Range.Interval + 1e-9));
    for (long long k = first; k <= last && k - first <= 100; ++k) {
        const double value = static_cast<double>(k) * Range.Interval;
        axis->append(QString::fromStdString(TickText(value, Range.Interval)), value);
    }
    Chart.addAxis(axis, Side);
    return axis;
}

QValueAxis* AddPointAxis(QChart& Chart, Qt::Alignment Side, const QString& Title,
                         const std::vector<double>& Values)
{
    auto* axis = new QCategoryAxis;
    axis->setTitleText(Title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const double span = sorted.size() > 1 ? sorted.back() - sorted.front() : 1.0;
    axis->setRange(sorted.front() - span / 10.0, sorted.back() + span / 10.0);
    for (double v : sorted)
        axis->append(QString::fromStdString(TickText(v, 1.0)), v);
    Chart.addAxis(axis, Side);
    return axis;
}

void AddSeries(QChart& Chart, QAbstractSeries* Series, std::initializer_list<QAbstractAxis*> Axes)
{
    for (QAbstractAxis* axis : Axes) {
        axis->setLabelsFont(ChartFont(axis->labelsFont().pointSizeF(), false));
        axis->setTitleFont(ChartFont(axis->titleFont().pointSizeF(), true));
    }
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
