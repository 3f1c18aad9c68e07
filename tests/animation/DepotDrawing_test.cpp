#include "animation/DepotDrawing.h"

#include "Fakes.h"

#include <gtest/gtest.h>

TEST(DrawDepot, DrawsTheLayoutInOrder)
{
    RecordingCanvas canvas;
    DrawDepot(canvas);
    const std::vector<std::string> expected{
        "pen 0,0,0",
        // pit 1
        "brush 0,0,255",
        "polygon (442,340) (442,360) (478,360) (478,340)",
        "line (478,348)-(260,348)",
        "line (478,352)-(260,352)",
        "brush clear",
        "text (483,342) 1",
        // pit 2
        "brush 0,0,255",
        "polygon (442,390) (442,410) (478,410) (478,390)",
        "line (478,398)-(260,398)",
        "line (478,402)-(260,402)",
        "brush clear",
        "text (483,392) 2",
        // pit 3
        "brush 0,0,255",
        "polygon (442,440) (442,460) (478,460) (478,440)",
        "line (478,448)-(260,448)",
        "line (478,452)-(260,452)",
        "brush clear",
        "text (483,442) 3",
        // pit 4
        "brush 0,0,255",
        "polygon (442,490) (442,510) (478,510) (478,490)",
        "line (478,498)-(260,498)",
        "line (478,502)-(260,502)",
        "brush clear",
        "text (483,492) 4",
        // entry and exit tracks
        "line (60,348)-(260,348)",
        "line (60,352)-(260,352)",
        "text (10,350) Vchod",
        "line (60,448)-(260,448)",
        "line (60,452)-(260,452)",
        "text (10,450) Odchod",
        "text (40,300) Vch./Odch. Kolaje",
        "text (440,300) Servisne Jamy",
        "text (240,300) Presuvna",
        // the runway, last
        "brush 128,128,128",
        "polygon (239,338) (239,512) (281,512) (281,338)",
    };
    EXPECT_EQ(canvas.calls, expected);
}
