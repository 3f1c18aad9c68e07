#include "experiment/model/Model.h"

#include <utility>

std::string_view FigureKindName(FigureKind Kind) noexcept
{
    switch (Kind) {
    case FigureKind::Count:
        return "count";
    case FigureKind::Tally:
        return "tally";
    case FigureKind::Level:
        return "level";
    case FigureKind::Busy:
        return "busy";
    }
    return "count";
}

bool FigureKindNamed(std::string_view Name, FigureKind& Kind) noexcept
{
    for (FigureKind k : {FigureKind::Count, FigureKind::Tally, FigureKind::Level, FigureKind::Busy})
        if (FigureKindName(k) == Name) {
            Kind = k;
            return true;
        }
    return false;
}

template <FigureKind Kind>
FigureDeclaration<Kind> ModelDescription::declare(std::string Name, std::string Caption)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = Kind;
    f.Caption = std::move(Caption);
    Figures.push_back(std::move(f));
    return FigureDeclaration<Kind>(Figures, Figures.size() - 1);
}

FigureDeclaration<FigureKind::Count> ModelDescription::Count(std::string Name, std::string Caption)
{
    return declare<FigureKind::Count>(std::move(Name), std::move(Caption));
}

FigureDeclaration<FigureKind::Tally> ModelDescription::Tally(std::string Name, std::string Caption)
{
    return declare<FigureKind::Tally>(std::move(Name), std::move(Caption));
}

FigureDeclaration<FigureKind::Level> ModelDescription::Level(std::string Name, std::string Caption)
{
    return declare<FigureKind::Level>(std::move(Name), std::move(Caption));
}

FigureDeclaration<FigureKind::Busy> ModelDescription::Busy(std::string Name, std::string Caption)
{
    return declare<FigureKind::Busy>(std::move(Name), std::move(Caption));
}

FigureDeclaration<FigureKind::Count> ModelDescription::CutDraws(std::string Name,
                                                                std::string Caption)
{
    auto figure = declare<FigureKind::Count>(std::move(Name), std::move(Caption));
    Figures.back().Role = FigureRole::CutDraws;
    return figure;
}

// ---- The table -------------------------------------------------------------------------

ColumnDeclaration& ColumnDeclaration::Optional()
{
    table->Columns[index].Optional = true;
    return *this;
}

ColumnDeclaration& ColumnDeclaration::CountedBy(CountHandle Figure)
{
    table->Columns[index].CountedBy = Figure.Index;
    return *this;
}

ColumnDeclaration& ColumnDeclaration::CountedBy(TallyHandle Figure)
{
    table->Columns[index].CountedBy = Figure.Index;
    return *this;
}

ColumnDeclaration& ColumnDeclaration::Observes(TallyHandle Figure, ColumnHandle From)
{
    table->Columns[index].Observes = Figure.Index;
    table->Columns[index].ObservedFrom = From.Index;
    return *this;
}

void TableSpec::Held(ColumnHandle Unit, ColumnHandle From, ColumnHandle Until)
{
    Columns[Unit.Index].HeldFrom = From.Index;
    Columns[Unit.Index].HeldUntil = Until.Index;
}

ColumnDeclaration TableSpec::add(TableColumn Column)
{
    Columns.push_back(std::move(Column));
    return ColumnDeclaration(*this, Columns.size() - 1);
}

ColumnDeclaration TableSpec::Id(std::string Name)
{
    return add({std::move(Name), TableColumn::Kind::Id, false, {}});
}

ColumnDeclaration TableSpec::Time(std::string Name)
{
    return add({std::move(Name), TableColumn::Kind::Time, false, {}});
}

ColumnDeclaration TableSpec::Integer(std::string Name, const ParameterHandle& UpTo)
{
    return add({std::move(Name), TableColumn::Kind::Integer, false, UpTo.Key});
}
