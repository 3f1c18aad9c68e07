/*
 * Checks the depot's fixed picture through the text lines that a RecordingCanvas keeps of the
 * drawing calls. One test compares the full sequence for the default layout; the other varies the
 * number of pits and the vertical shift and checks only the lines that depend on them.
 */
#include "animation/DepotDrawing.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DrawDepot, DrawsTheLayoutInOrder)
{
    RecordingCanvas canvas;
    DrawDepot(canvas);
    // The whole list is compared, so an added, missing or reordered call fails. The order matters
    // for the picture: the runway comes last and covers the track ends at x = 260.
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

TEST(DrawDepot, EveryPitFiftyPixelsApartAndTheRunwayOverEveryPosition)
{
    // runwayBottom is the value without the shift, which is added below: 6 pits with top 40 expect
    // 612 + 40 = 652. From three pits on, each further pit adds 50; with fewer it stays at 462.
    struct Case {
        std::int32_t pits, top, runwayBottom;
    };
    // The table reaches the exit track (position 2) with fewer than three pits.
    for (const Case c : {Case{1, 0, 462}, Case{2, 0, 462}, Case{6, 40, 612}, Case{8, 80, 712}}) {
        SCOPED_TRACE(c.pits);
        RecordingCanvas canvas;
        DrawDepot(canvas, c.pits, c.top);
        std::vector<std::string> polygons;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        for (const std::string& call : canvas.calls)
            if (call.rfind("polygon", 0) == 0)
                polygons.push_back(call);
        // One polygon for each pit and one for the runway.
        ASSERT_EQ(polygons.size(), static_cast<std::size_t>(c.pits + 1));
        // The top edge of the last pit: for 6 pits and a shift of 40 it is 290 + 300 + 40 = 630.
        const std::int32_t last = 290 + 50 * c.pits + c.top;
        // The runway is the final polygon, so the last pit is at index pits - 1.
        EXPECT_EQ(polygons[static_cast<std::size_t>(c.pits - 1)],
                  "polygon (442," + std::to_string(last) + ") (442," + std::to_string(last + 20) +
                      ") (478," + std::to_string(last + 20) + ") (478," + std::to_string(last) +
                      ")");
        const std::int32_t bottom = c.runwayBottom + c.top;
        EXPECT_EQ(polygons.back(), "polygon (239," + std::to_string(338 + c.top) + ") (239," +
                                       std::to_string(bottom) + ") (281," + std::to_string(bottom) +
                                       ") (281," + std::to_string(338 + c.top) + ")");
        // PictureBottom is given no shift, so it is compared with the unshifted value.
        EXPECT_EQ(PictureBottom(c.pits), c.runwayBottom);
        // The exit track stays level with position 2.
        EXPECT_NE(std::find(canvas.calls.begin(), canvas.calls.end(),
                            "text (10," + std::to_string(450 + c.top) + ") Odchod"),
                  canvas.calls.end());
    }
}
