/*
 * Turns the depot simulation's animation records into rectangles moving over the picture.
 * HandleRecord makes an act for a move, which start either queues in Acts or applies at once, and
 * it creates or destroys shapes on arrival and departure. Advance changes the model's position
 * first and then places the shape from it. Model positions leave PictureTop out; it is added only
 * where a shape is placed vertically.
 */
#include "animation/DepotAnimator.h"

#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "persistence/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr ShapeBounds TableBounds{240, 340, 40, 20};
// Centred on the entry track at height 350, and 5 below the table's top at 340, so it is level
// with a locomotive on the table there.
constexpr ShapeBounds NewLokoBounds{46, 345, 28, 10};
// A locomotive's shape is 10 pixels high on the 20-pixel table: 5 below its top.
constexpr std::int32_t LokoOnTable = 5;
constexpr std::int32_t LongestPause = 10;

RectShape* shapeOf(const TLoko& Loko) noexcept
{
    return static_cast<RectShape*>(Loko.Tvar);
}

// Position + Slice / Duration x Distance in extended precision, kept in single precision.
// An act without duration moves the whole Distance at once.
float moved(float Position, tSimTime Slice, tSimTime Duration, double Distance) noexcept
{
    const long double part =
        Duration > 0 ? static_cast<long double>(Slice) / static_cast<long double>(Duration) : 1.0L;
    // Slice 2500 of Duration 10000 with Distance 50 gives the part 0.25 and adds 12.5 to Position.
    return static_cast<float>(static_cast<long double>(Position) +
                              part * static_cast<long double>(Distance));
}

// Plays Act, or when it has no duration, applies its whole movement now and drops it.
void start(tAnimator& Animator, std::unique_ptr<tAnimAct> Act)
{
    // The list takes over a released act. One applied at once is destroyed on return; its Slice of
    // 0 is harmless because moved ignores Slice without a duration.
    if (Act->Duration > 0)
        Animator.Acts.LastIn(Act.release());
    else
        Act->Advance(0);
}

} // namespace

std::int32_t RoundToPixel(double Value) noexcept
{
    // The default rounding mode, which nothing in the program changes, rounds halves to even.
    return static_cast<std::int32_t>(std::nearbyint(Value));
}

tSimTime StepForSpeed(float Speed) noexcept
{
    // A frame plays Speed seconds of simulated time.
    return SecondsToUnits(static_cast<double>(Speed));
}

std::int32_t PauseAfterFrame(tSimTime Step) noexcept
{
    // Step x 10 / 10000 truncated is Step / 1000 truncated, without the overflow.
    const tSimTime pause = LongestPause - Step / 1000;
    // Step 2500 gives 10 - 2 = 8, and 15000 gives -5, which is raised to 0.
    return static_cast<std::int32_t>(std::clamp<tSimTime>(pause, 0, LongestPause));
}

// ---- TAnimatorOpravovne --------------------------------------------------------------

TAnimatorOpravovne::TAnimatorOpravovne(TSimulaciaOpravovne* Simulation, float Speed,
                                       ShapeHost& Host, std::int32_t PictureTop)
    : tAnimator(Simulation, StepForSpeed(Speed)), Host(Host), PictureTop(PictureTop)
{
    // A new shape goes above older ones, so making the table first keeps locomotives visible on
    // it.
    CreateTableShape();
}

TAnimatorOpravovne::~TAnimatorOpravovne()
{
    Shapes.clear();
    TableShape.reset();
}

TSimulaciaOpravovne& TAnimatorOpravovne::Depot() const noexcept
{
    // The constructor takes nothing else.
    return static_cast<TSimulaciaOpravovne&>(*Simulation);
}

void TAnimatorOpravovne::CreateTableShape()
{
    ShapeBounds bounds = TableBounds;
    bounds.Top += PictureTop;
    TableShape = Host.CreateShape(bounds, Colours::Yellow);
}

void TAnimatorOpravovne::HandleRecord(tBufferRecord& Record)
{
    auto* record = dynamic_cast<TAnimRecord*>(&Record);
    if (!record)
        throw EKarvel("Depot animation record expected, got another class; kind " +
                      std::to_string(Record.Kind));
    switch (record->Kind) {
    case RecordLokoMove: {
        auto* loko = static_cast<TLoko*>(record->Data);
        // Advance uses Loko without a null check, so a record without a locomotive must end here.
        if (!loko)
            break;
        auto act = std::make_unique<TLokoPresunAct>(this, record->Kind, record->Duration);
        act->Distance = record->Value;
        act->Loko = loko;
        start(*this, std::move(act));
        break;
    }
    case RecordTableMove: {
        auto act = std::make_unique<TPresuvnaPresunAct>(this, record->Kind, record->Duration);
        // Value counts table positions, 50 pixels apart like the pits: 2 means 100 pixels up, -1
        // means 50 down.
        act->Distance = static_cast<double>(record->Value) * 50.0;
        act->Shape = TableShape.get();
        start(*this, std::move(act));
        break;
    }
    case RecordLokoArrives: {
        auto* loko = static_cast<TLoko*>(record->Data);
        if (!loko)
            break;
        ShapeBounds bounds = NewLokoBounds;
        bounds.Top += PictureTop;
        Shapes.push_back(Host.CreateShape(bounds, Colours::Red));
        loko->X = static_cast<float>(NewLokoBounds.Left);
        loko->Y = static_cast<float>(NewLokoBounds.Top);
        // The pointer stays valid when Shapes grows, because the vector moves only the owning
        // pointers, not the shapes.
        loko->Tvar = Shapes.back().get();
        break;
    }
    case RecordLokoLeaves: {
        // Data is compared with the shapes' own addresses here, whereas for arrivals and moves it
        // is the locomotive.
        auto shape = std::find_if(Shapes.begin(), Shapes.end(),
                                  [&](const auto& s) { return s.get() == record->Data; });
        if (shape != Shapes.end())
            Shapes.erase(shape);
        break;
    }
    default:
        break;
    }
}

void TAnimatorOpravovne::AfterFrame()
{
    // Event handlers may stop the run or change Step, so both are read only afterwards and take
    // effect in this frame.
    Host.ProcessPendingEvents();
    if (Simulation->MessageManager->Stopped) {
        TimeLeft = 0;
        return;
    }
    Host.Sleep(PauseAfterFrame(Step));
}

// ---- Acts ----------------------------------------------------------------------------

void TLokoPresunAct::Advance(tSimTime Slice)
{
    // X keeps its fraction and only the shape is rounded, so small steps are not lost: 46.4 shows
    // at 46, then 46.8 at 47.
    Loko->X = moved(Loko->X, Slice, Duration, Distance);
    if (RectShape* shape = shapeOf(*Loko))
        shape->SetLeft(RoundToPixel(Loko->X));
}

void TPresuvnaPresunAct::Advance(tSimTime Slice)
{
    const auto& animator = *static_cast<TAnimatorOpravovne*>(Animator);
    TPresuvna& table = *animator.Depot().AgentPresuvne->Presuvna;
    // Y grows downwards, so a positive Distance, meaning up, is subtracted.
    table.Y = moved(table.Y, Slice, Duration, -Distance);
    const std::int32_t top = RoundToPixel(table.Y) + animator.PictureTop;
    Shape->SetTop(top);
    // Only the carried locomotive's shape is moved; its model Y stays unchanged here.
    if (table.Loko)
        if (RectShape* carried = shapeOf(*table.Loko))
            carried->SetTop(top + LokoOnTable);
}
