// Backgrounds: the package's records, every way of drawing one read back as
// pixels, and backgrounds made at run time from colours, gradients, files
// and copies.
#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Sprite/SpritePixelFixture.h"
#include "support/FileContents.h"

namespace {

class Backgrounds : public SpritePixels {};

// The atlas text brings bg_blue at index 0, so the two records after it take 1 and 2. The test
// goes on to damaged chunks once the good package has been closed.
TEST_F(Backgrounds, PackageRecordsLoadAndDamagedOnesStopTheLoad) {
    ASSERT_TRUE(Start("[header]\nversion = 15\n" + Atlas() +
                      "[background gap]\nempty = true\n[background bg_Blue]\npage = 1\n[room r]\n"));
    // An empty record still takes an index, which is why the count is 3 and bg_Blue sits at 2, not
    // 1.
    ASSERT_EQ(Background_Count(), 3);
    EXPECT_STREQ(Background_GetName(0), "bg_blue");
    EXPECT_EQ(Background_Data(0)->GetWidth(), 4);
    EXPECT_NE(Background_Data(0)->PageEntry(), nullptr);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_EQ(Background_Find("bg_blue"), 0);
    EXPECT_EQ(Background_Find("bg_Blue"), 2) << "names are case-sensitive";
    EXPECT_EQ(Background_Find("gap"), -1);
    // Delete reports whether there was something to remove: false for the empty slot 1, true for
    // the loaded slot 2.
    EXPECT_FALSE(Background_Delete(1));
    EXPECT_TRUE(Background_Delete(2));
    EXPECT_FALSE(Background_Exists(2));
    Finish();

    // Each text needs its own Start, which must fail and leave a message. Finish follows the
    // failed start too, before the next one is tried.
    for (const char* chunk : {"word = 1 0x7FFFFFF0\n", "word = 1 8\n"}) {
        SCOPED_TRACE(chunk);
        EXPECT_FALSE(Start(std::string("[header]\nversion = 15\n[chunk BGND]\n") + chunk + "[room r]\n"));
        EXPECT_NE(std::string(Loader_Error()), "");
        Finish();
    }
}

TEST_F(Backgrounds, EachDrawPutsTheImageWhereItBelongs) {
    if (!Open()) GTEST_SKIP() << "no GL ES device";
    // A runtime image: red left half, green right half, 4 x 2.
    int32_t index = Background_AddEmpty();
    // This pointer is used again after Background_Replace, so the test relies on the replacement
    // filling the same object.
    CBackground* b = Background_Data(index);
    // Draw colours hold red in the low byte, while the probes below hold it in the high byte:
    // 0x0000FF here reads back as 0xff0000.
    b->CreateColour(4, 2, 0x0000FF, false);  // script colour red
    std::vector<uint32_t> halves = {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen};
    WritePng("halves.png", halves, 4, 2);
    ASSERT_EQ(Background_Replace(index, "halves.png", false, false, false), true);
    ASSERT_EQ(b->GetWidth(), 4);

    // A screen position and the colour expected there; 0 means the draw must not have reached it.
    struct Probe {
        int32_t x, y;
        uint32_t rgb;
    };
    // Positions follow from the 4 x 2 image. Turned 180 degrees about (10, 10), its red half
    // covers x 8 to 9 and its green half x 6 to 7. Tiled from 0, x = 61 is column 1 of a tile, so
    // red, and x = 6 is column 2, so green.
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"plain", [&] { b->Draw(10, 10); }, {{10, 10, 0xff0000}, {12, 11, 0x00ff00}, {14, 10, 0}, {10, 12, 0}}},
        {"scaled", [&] { b->DrawExt(10, 10, 2, 2, 0, 0xFFFFFF, 1); }, {{13, 13, 0xff0000}, {14, 10, 0x00ff00}}},
        {"rotated", [&] { b->DrawExt(10, 10, 1, 1, 180, 0xFFFFFF, 1); }, {{9, 9, 0xff0000}, {6, 9, 0x00ff00}}},
        {"stretched", [&] { b->DrawStretched(0, 0, 8, 8, 0xFFFFFF, 1); }, {{3, 7, 0xff0000}, {4, 0, 0x00ff00}}},
        {"stretched to nothing", [&] { b->DrawStretched(0, 0, 0, 8, 0xFFFFFF, 1); }, {{0, 0, 0}}},
        {"part", [&] { b->DrawPart(2, 0, 2, 2, 30, 30, 1, 1, 0xFFFFFF, 1); }, {{30, 30, 0x00ff00}, {32, 30, 0}}},
        {"general", [&] { b->DrawGeneral(0, 0, 2, 1, 30, 30, 1, 1, 0, 255, 255, 255, 255, 1); },
         {{31, 30, 0xff0000}, {30, 31, 0}}},
        {"tiled", [&] { b->DrawTiled(0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1); },
         {{0, 0, 0xff0000}, {6, 47, 0x00ff00}, {61, 1, 0xff0000}}},
        {"tiled across", [&] { b->DrawTiled(0, 10, 1, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1); },
         {{60, 11, 0xff0000}, {60, 12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, pixels of the previous case could satisfy or spoil the probes.
        Clear();
        c.draw();
        for (const Probe& p : c.probes) EXPECT_EQ(Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

TEST_F(Backgrounds, RuntimeBackgroundsFromColoursFilesAndCopies) {
    if (!Open(Atlas())) GTEST_SKIP() << "no GL ES device";
    // Also the index the next added background gets, as the checks on text.png show.
    int32_t count = Background_Count();
    EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
    EXPECT_EQ(Background_Count(), count);
    Touch("text.png", "not an image");
    Console_SetLogFile(1, Path("console.log").c_str());
    int32_t text = Background_Add("text.png", false, false, false);
    Console_SetLogFile(1, nullptr);
    EXPECT_EQ(text, count) << "an undecodable file still gets its slot";
    EXPECT_EQ(Background_Data(text)->GetWidth(), 0);
    EXPECT_NE(ReadWholeFile(Path("console.log")).find("Failed to decode background data in text.png"),
              std::string::npos);

    // A copy of the package background has pixels of its own.
    int32_t copy = Background_Duplicate(0);
    // Above 0 rules out both the failure value -1 and the source's own index.
    ASSERT_GT(copy, 0);
    CBackground* c = Background_Data(copy);
    EXPECT_EQ(c->PageEntry(), nullptr);
    ASSERT_NE(c->Image(), nullptr);
    EXPECT_EQ(c->Image()->At(1, 1), kBlue);
    Clear();
    c->Draw(0, 0);
    EXPECT_EQ(Pixel(2, 2), 0x0000ffu);

    // Alpha taken from a gradient, black to white left to right.
    int32_t ramp = Background_AddEmpty();
    // The gradient is as wide as the copy, so its columns match one to one: black on the left
    // gives alpha 0, the light right column more than 128.
    Background_Data(ramp)->CreateGradient(4, 4, 0, 0xFFFFFF, kGradientHorizontal, false);
    c->SetAlphaFromBackground(*Background_Data(ramp));
    EXPECT_EQ(c->Image()->At(0, 0) >> 24, 0u);
    EXPECT_GT(c->Image()->At(3, 0) >> 24, 128u);
    Background_Data(0)->SetAlphaFromBackground(*c);  // a package background is left alone
    EXPECT_EQ(Background_Data(0)->Image(), nullptr);

    int32_t white = Background_AddEmpty();
    Background_Data(white)->CreateColour(0, 3, 0xFFFFFF, false);
    EXPECT_EQ(Background_Data(white)->GetWidth(), 1) << "sides are at least one pixel";
    EXPECT_TRUE(Background_Assign(white, copy));
    EXPECT_EQ(Background_Data(white)->GetWidth(), 4);
    // The count is one past the last index, so here the destination is missing; in the next check
    // it is the source.
    EXPECT_FALSE(Background_Assign(Background_Count(), copy));
    EXPECT_FALSE(Background_Assign(white, 999));
    EXPECT_EQ(Background_Duplicate(999), -1);
}

}  // namespace
