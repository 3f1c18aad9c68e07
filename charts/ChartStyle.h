#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QtCharts/QChart>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QAbstractAxis;
class QAbstractSeries;
class QAreaSeries;
class QLegendMarker;
class QValueAxis;

// The look every chart of the project shares, and the small pieces charts are made of.

// A chart titled Title: light theme, no animation, margins kept small.
[[nodiscard]] std::unique_ptr<QChart> NewChart(const QString& Title);

// The colour of the I-th series of a chart (a fixed cycle, so a band can take its line's
// colour) and a translucent version of it for bands.
[[nodiscard]] QColor SeriesColour(std::size_t I);
[[nodiscard]] QColor BandColour(std::size_t I);

// An axis range whose ends are whole multiples of a round Interval (1, 2 or 5 × 10^k)
// with Min <= Low and Max >= High, in three to six intervals; Low == High widens to one
// interval around it.
struct NiceRange {
    double Min;
    double Max;
    double Interval;
};
[[nodiscard]] NiceRange RoundRange(double Low, double High);

// An axis from Low to High exactly (High > Low), with a round Interval that cuts it into at
// most twelve intervals.
[[nodiscard]] NiceRange SpanRange(double Low, double High);

// A value axis titled Title over Range, with a tick at every whole multiple of the interval
// labelled by TickText, added to Chart at Side.
QValueAxis* AddValueAxis(QChart& Chart, Qt::Alignment Side, const QString& Title, NiceRange Range);

// An axis marked at Values alone (the values of an integer parameter), with a margin either
// side.
QValueAxis* AddPointAxis(QChart& Chart, Qt::Alignment Side, const QString& Title,
                         const std::vector<double>& Values);

// A tick's label: Value, a multiple of Interval, with the interval's decimals and nothing of
// the arithmetic's remainder ("0", not "-1.38778e-17" or "-0.00").
[[nodiscard]] std::string TickText(double Value, double Interval);

// The family the charts' texts ask for: one that Qt finds here and a browser knows, so that an
// SVG names it (SaveChart adds a browser's fallbacks).
inline constexpr const char* ChartFontFamily = "DejaVu Sans";
[[nodiscard]] QFont ChartFont(double PointSize, bool Bold);

// Adds Series to Chart and attaches it to each of Axes.
void AddSeries(QChart& Chart, QAbstractSeries* Series, std::initializer_list<QAbstractAxis*> Axes);

// An area series refers to its edge lines without owning them; once the area is in a
// chart, this makes them its children, so that they go with it.
void OwnEdges(QAreaSeries& Area);

// Leaves Series, which is in Chart, out of Chart's legend.
void HideFromLegend(QChart& Chart, QAbstractSeries& Series);

// The markers of Chart's legend that show (all but those of series left out).
[[nodiscard]] QList<QLegendMarker*> LegendEntries(const QChart& Chart);

// Shows the legend, at the bottom, only when it has more than one entry.
void LegendWhenSeveral(QChart& Chart);
