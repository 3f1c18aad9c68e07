/*
 * Draws the fixed background over which the animator's shapes move, using plain pixel coordinates
 * that must agree with the shapes' starting bounds and the 50-pixel table step. DrawDepot shifts
 * everything by Top, while PictureBottom leaves the shift to its caller.
 */
#include "animation/DepotDrawing.h"

#include "model/Scenario.h"

#include <array>
#include <string>

void DrawTrack(Canvas& Canvas, std::int32_t X1, std::int32_t X2, std::int32_t Y)
{
    Canvas.Line({X1, Y - 2}, {X2, Y - 2});
    Canvas.Line({X1, Y + 2}, {X2, Y + 2});
}

std::int32_t PictureBottom(std::int32_t PitCount) noexcept
{
    // The table's top at its last position, its 20 pixels and the runway's 2-pixel margin.
    return 340 + 50 * (TablePositions(PitCount) - 1) + 22;
}

void DrawDepot(Canvas& Canvas, std::int32_t PitCount, std::int32_t Top)
{
    Canvas.SetPenColour(Colours::Black);
    for (std::int32_t i = 1; i <= PitCount; ++i) {
        // Pit 1 gets y = 50 and its track height 350, level with the entry track; each further pit
        // lies 50 lower.
        const std::int32_t y = 50 * i + Top;
        Canvas.SetSolidBrush(Colours::Blue);
        const std::array<PixelPoint, 4> pit{
            {{442, 290 + y}, {442, 310 + y}, {478, 310 + y}, {478, 290 + y}}};
        Canvas.Polygon(pit);
        DrawTrack(Canvas, 478, 260, 300 + y);
        // Keeps the blue fill from appearing behind the number; the labels after the loop rely on
        // this setting too.
        Canvas.SetClearBrush();
        Canvas.Text({483, 292 + y}, std::to_string(i));
    }
    DrawTrack(Canvas, 60, 260, 350 + Top);
    Canvas.Text({10, 350 + Top}, "Vchod");
    DrawTrack(Canvas, 60, 260, 450 + Top);
    Canvas.Text({10, 450 + Top}, "Odchod");
    Canvas.Text({40, 300 + Top}, "Vch./Odch. Kolaje");
    Canvas.Text({440, 300 + Top}, "Servisne Jamy");
    Canvas.Text({240, 300 + Top}, "Presuvna");
    Canvas.SetSolidBrush(Colours::Gray);
    const std::int32_t bottom = PictureBottom(PitCount) + Top;
    // One pixel wider on each side than the table, which spans 240 to 280, and starting 2 above
    // its top.
    const std::array<PixelPoint, 4> runway{
        {{239, 338 + Top}, {239, bottom}, {281, bottom}, {281, 338 + Top}}};
    Canvas.Polygon(runway);
}
