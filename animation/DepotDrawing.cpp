#include "animation/DepotDrawing.h"

#include <array>
#include <string>

void DrawTrack(Canvas& Canvas, std::int32_t X1, std::int32_t X2, std::int32_t Y)
{
    Canvas.Line({X1, Y - 2}, {X2, Y - 2});
    Canvas.Line({X1, Y + 2}, {X2, Y + 2});
}

void DrawDepot(Canvas& Canvas)
{
    Canvas.SetPenColour(Colours::Black);
    for (std::int32_t i = 1; i <= 4; ++i) {
        const std::int32_t y = 50 * i;
        Canvas.SetSolidBrush(Colours::Blue);
        const std::array<PixelPoint, 4> pit{
            {{442, 290 + y}, {442, 310 + y}, {478, 310 + y}, {478, 290 + y}}};
        Canvas.Polygon(pit);
        DrawTrack(Canvas, 478, 260, 300 + y);
        Canvas.SetClearBrush();
        Canvas.Text({483, 292 + y}, std::to_string(i));
    }
    DrawTrack(Canvas, 60, 260, 350);
    Canvas.Text({10, 350}, "Vchod");
    DrawTrack(Canvas, 60, 260, 450);
    Canvas.Text({10, 450}, "Odchod");
    Canvas.Text({40, 300}, "Vch./Odch. Kolaje");
    Canvas.Text({440, 300}, "Servisne Jamy");
    Canvas.Text({240, 300}, "Presuvna");
    Canvas.SetSolidBrush(Colours::Gray);
    const std::array<PixelPoint, 4> runway{{{239, 338}, {239, 512}, {281, 512}, {281, 338}}};
    Canvas.Polygon(runway);
}
