#pragma once

#include "experiment/model/Parameter.h"
#include "kernel/Message.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What one replication of a model yields: its figures, each declared once by the model's
// description, which returns the figure's typed handle.  A replication records through the
// handles (experiment/figures/FigureSet.h) and a record check reads through them (RecordView
// in experiment/model/Model.h); no figure is looked up by name, and no key the engine derives
// from a figure's name is ever spelled by a model.

enum class FigureKind : std::uint8_t {
    Count, // an integer per replication: NAME
    Tally, // observations (tTally): NAME_count, NAME_sum_UNIT, NAME_max_UNIT
    Level, // a value over time (tLevel): NAME_mean_UNIT and, with ShowMax, NAME_max_UNIT
    Busy,  // a share of time busy (a tLevel of 0 and 1): NAME_util
};

// The names the summary JSON gives the kinds ("count", "tally", "level", "busy"), and back;
// false when Name is none of them.
[[nodiscard]] std::string_view FigureKindName(FigureKind Kind) noexcept;
[[nodiscard]] bool FigureKindNamed(std::string_view Name, FigureKind& Kind) noexcept;

enum class FigureRole : std::uint8_t {
    Summary,   // a figure of the summary, the JSON, the shard files
    CutDraws,  // a Count of a distribution's negative draws taken as 0 (Parameter::CutFigure):
               // kept with the records, shown only where the distribution can draw them
    ChartOnly, // collected for the report's charts only; not a record
};

// What a record keeps of a figure: a Count's count; a Tally's count, sum and maximum; a
// Level's or a Busy figure's time average and a Level's maximum.
enum class FigureField : std::uint8_t { Count, TallyCount, TallySum, TallyMax, Mean, Max };

// One figure of a replication.  Its keys in the summary and JSON are made from Name and
// UnitSuffix as FigureKind says; a figure with PerKey is one figure per unit of that
// integer parameter, numbered from 1: NAME1_util, NAME2_util, ...
struct Figure {
    std::string Name;
    FigureKind Kind = FigureKind::Count;
    FigureRole Role = FigureRole::Summary;
    // Added to the keys of means and maxima: "s" gives in_depot_mean_s.
    std::string UnitSuffix;
    // The unit as a reader sees it: "s", "locomotives".
    std::string Unit;
    // Digits after the point in the summary's per-replication table (its mean gets two more).
    int Decimals = 0;
    // Shown on a sweep's one line per point (for a Tally or Level: its mean).
    bool Headline = false;
    // A Level: whether its maximum is a figure too.
    bool ShowMax = false;
    // One figure per unit of this Integer parameter; empty for one figure.
    std::string PerKey;
    // For reports: what one value is ("time in the depot", "the transfer table", "pit"),
    // and for a Tally its observations ("departed locomotives").
    std::string Caption;
    std::string Observed;
    // The report's charts: a Tally's histogram (bins of FirstWidth, doubled as needed), a
    // Level's means per slot of SlotLength time units over a period of SlotPeriod.
    double HistogramWidth = 0.0; // 0: none
    tSimTime SlotLength = 0;     // 0: none
    tSimTime SlotPeriod = 0;
    // The file name of its histogram chart in a report ("time-in-depot": letters, digits,
    // '-', '_' and '.'); empty: Name with '-' for '_'.
    std::string ChartName;
};

// A declared figure: its place among the description's figures, typed by its kind, so that
// a count cannot be recorded as a level.  Copied freely; valid for the description that
// declared it.
template <FigureKind Kind>
struct FigureHandle {
    std::size_t Index = NoFigure;
};
using CountHandle = FigureHandle<FigureKind::Count>;
using TallyHandle = FigureHandle<FigureKind::Tally>;
using LevelHandle = FigureHandle<FigureKind::Level>;
using BusyHandle = FigureHandle<FigureKind::Busy>;

// The declaration of one figure, as ModelDescription::Count, Tally, Level and Busy start
// it: each setter fills one property and returns the declaration, which converts to the
// figure's handle at the end of the statement.
template <FigureKind Kind>
class FigureDeclaration {
public:
    FigureDeclaration(std::vector<Figure>& Figures, std::size_t Index) noexcept
        : figures(&Figures), index(Index)
    {
    }

    // The unit a reader sees ("s", "locomotives"), and what the keys of means and maxima
    // end in ("s": in_depot_mean_s; none by default).
    FigureDeclaration& Unit(std::string Shown) { return set(&Figure::Unit, std::move(Shown)); }
    FigureDeclaration& KeySuffix(std::string Suffix)
    {
        return set(&Figure::UnitSuffix, std::move(Suffix));
    }
    // Digits after the point in the per-replication table.
    FigureDeclaration& Decimals(int Digits) { return set(&Figure::Decimals, Digits); }
    // On a sweep's line per point.
    FigureDeclaration& Headline() { return set(&Figure::Headline, true); }
    // One figure per unit of the Integer parameter Units, numbered from 1.
    FigureDeclaration& PerUnitOf(const ParameterHandle& Units)
    {
        return set(&Figure::PerKey, Units.Key);
    }
    // A Tally's observations, for reports: "departed locomotives".
    FigureDeclaration& Observed(std::string What)
    {
        static_assert(Kind == FigureKind::Tally, "only a tally has observations");
        return set(&Figure::Observed, std::move(What));
    }
    // A Tally's histogram in a report: bins of FirstWidth, doubled as needed, drawn as the
    // chart Chart (empty: the figure's name with '-' for '_').
    FigureDeclaration& Histogram(double FirstWidth, std::string Chart = {})
    {
        static_assert(Kind == FigureKind::Tally, "only a tally has a histogram");
        set(&Figure::ChartName, std::move(Chart));
        return set(&Figure::HistogramWidth, FirstWidth);
    }
    // A Level's maximum is a figure too.
    FigureDeclaration& ShowMax()
    {
        static_assert(Kind == FigureKind::Level, "only a level shows its maximum");
        return set(&Figure::ShowMax, true);
    }
    // A Level's or Busy figure's means per slot of Length time units over a Period.
    FigureDeclaration& Slots(tSimTime Length, tSimTime Period)
    {
        static_assert(Kind == FigureKind::Level || Kind == FigureKind::Busy,
                      "only a level has slots");
        set(&Figure::SlotLength, Length);
        return set(&Figure::SlotPeriod, Period);
    }
    // Collected for the report's charts only (the replication records into it only when
    // FigureSet::Charts is set); not a record.
    FigureDeclaration& ChartOnly() { return set(&Figure::Role, FigureRole::ChartOnly); }

    operator FigureHandle<Kind>() const noexcept { return {index}; }

private:
    template <class T, class V>
    FigureDeclaration& set(T Figure::*Member, V&& Value)
    {
        (*figures)[index].*Member = std::forward<V>(Value);
        return *this;
    }

    std::vector<Figure>* figures;
    std::size_t index;
};

// The texts of the report's charts that belong to the model as a whole.
struct ReportTexts {
    std::string Title;          // the page's: "Rendova: depot report"
    std::string BusyTitle;      // every Busy figure as bars: "Busy share of each pit and of ..."
    std::string BusyAxis;       // "Pit or transfer table"
    std::string ProfileTitle;   // every Level with slots: "Locomotives over the day: ..."
    std::string ProfileAxis;    // its value axis: "Locomotives (count)"
    std::string SlotAxis;       // its time axis: "Time of day (h)"
    double SlotAxisUnits = 1.0; // time units per unit of that axis
    // The file names of the Busy figures' chart and of the slot chart in a report.
    std::string BusyChart = "busy";
    std::string ProfileChart = "profiles";
};
