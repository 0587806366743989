/*
 * Times named sections of a frame and draws the result over the game, together with a banner and
 * menu opened by a hidden series of taps. Marks open and close as a stack between the start of a
 * frame and DebugOverlay_Draw, which closes the frame, updates the speed figures, reads the taps
 * and draws the parts whose flags are set. Drawing takes place between saving and restoring the
 * render state, in window pixels with y downward. The state is held in file-level variables, with
 * no locking.
 */
#include "Files/Graphics/DebugOverlay.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Linux/Timing.h"

namespace {

constexpr double kBarScaleUs = 66666.664;  // four 60-frames-per-second frames across the window
// Compared with a count that starts at 0 and is raised after the test, so the first 101 frames
// stay out of the figures.
constexpr int32_t kWarmUpFrames = 100;
constexpr int32_t kTextBufferSize = 2048;
constexpr int32_t kTabStop = 64;
// The overlay draws with the depth test off, so what is drawn later covers what came before,
// whatever these depths are.
constexpr float kBarDepth = 0.5f, kLineDepth = 0.4f, kTextDepth = 0.7f;
// Mark colours have red in the low byte and are swapped before drawing: this one becomes
// 0xFF800000, a dark red. The banner colour below is already ARGB.
constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBannerColour = 0xC0000000u;
constexpr int32_t kDashes = 63;

// Marks are kept in the order they began. s_open is a stack of indexes into them and s_depth its
// height; each push also adds a mark, so the stack cannot outgrow the marks.
PerfMark s_marks[kPerfMarkLimit];
int32_t s_markCount = 0;
int32_t s_open[kPerfMarkLimit];
int32_t s_depth = 0;
bool s_started = false;
int64_t s_frameStart = 0;
// The extremes start reversed so that the first counted frame replaces both. The average starts
// from 30.
PerfStats s_stats{INT_MAX, INT_MIN, 30, 0, 0};
int32_t s_fontTexture = -1;
int32_t s_textureChanges = 0, s_batches = 0;

// Saved across the overlay's drawing.
struct SavedState {
    uint32_t zEnable, cull, lighting, fog, alphaBlend;
    Matrix view, projection, world;
    ViewportRect viewport;
};
// There is one copy, so saves do not nest: a second save before the restore would overwrite the
// game's state.
SavedState s_saved;

uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

// At least 1, since these sizes are used as divisors.
int32_t WindowWidth() { return g_DeviceWidth > 0 ? g_DeviceWidth : 1; }
int32_t WindowHeight() { return g_DeviceHeight > 0 ? g_DeviceHeight : 1; }

void StartMarks() {
    s_depth = 0;
    // Must be set before the call to PerfOverlay_BeginMark below, which calls back into this
    // function while it is false.
    s_started = true;
    s_frameStart = Timing_Time();
    s_markCount = 0;
    // The counters keep running, so their values are noted here and DebugOverlay_Draw shows the
    // difference.
    s_textureChanges = g_TextureSwapCount;
    s_batches = g_DrawCallCount;
    // Makes Total mark 0, which DebugOverlay_Draw relies on for the length of the frame.
    PerfOverlay_BeginMark(kTotalColour, "Total");
}

// The font texture is made on first use, and again if it has since ceased to exist. Returns null
// when the image is missing or too short; text is then measured but not drawn.
TexturePage* FontPage() {
    if (s_fontTexture < 0 || !Texture_Exists(s_fontTexture)) {
        const uint8_t* dds = EmbeddedImage_Data(kEmbeddedImageDebugFont);
        const int32_t size = EmbeddedImage_Size(kEmbeddedImageDebugFont);
        // An uncompressed DDS: its 128-byte header, then the pixels. The
        // page is white with the glyphs in alpha, so the byte order of
        // its colour channels does not matter.
        const int64_t pixels = int64_t(kDebugFontPageWidth) * kDebugFontPageHeight * 4;
        if (!dds || size < 128 + pixels) return nullptr;
        s_fontTexture = Texture_CreateFromData(kDebugFontPageWidth, kDebugFontPageHeight, dds + 128, uint64_t(pixels));
    }
    return s_fontTexture >= 0 ? Texture_Get(s_fontTexture) : nullptr;
}

// A character without a glyph is as wide as a space, or 0 if the space has no glyph either.
float Advance(int32_t code) {
    int32_t width = 0;
    if (!EmbeddedImages_DebugFontGlyph(code, nullptr, nullptr, &width, nullptr))
        EmbeddedImages_DebugFontGlyph(' ', nullptr, nullptr, &width, nullptr);
    return float(width);
}

float DrawText(float x, float y, uint32_t colour, const char* text) {
    TexturePage* page = FontPage();
    const uint32_t argb = SwapRedBlue(colour);
    const float start = x;
    const size_t n = std::strlen(text);
    // One reservation for the whole text, a quad a character; what spaces,
    // tabs and characters without a glyph leave unused is given back.
    const int32_t room = int32_t(std::min(n, size_t(MaxBatchVertices / 6)));
    auto* quads = page && room > 0 ? static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, page, 24, room * 6))
                                   : nullptr;
    int32_t used = 0;
    for (size_t k = 0; k < n; ++k) {
        const int32_t code = uint8_t(text[k]);
        if (code == '\t') {
            const int32_t at = int32_t(x - start);
            // Moves to the next multiple of 64 from the start of the text: from 70 to 128. A
            // position already on a stop stays where it is.
            if (at % kTabStop != 0) x = start + float((at / kTabStop + 1) * kTabStop);
            continue;
        }
        int32_t gx, gy, gw, gh;
        // Without vertices the text still advances, so the returned width is the same as if it had
        // been drawn.
        if (code == ' ' || !EmbeddedImages_DebugFontGlyph(code, &gx, &gy, &gw, &gh) || !quads) {
            x += Advance(code);
            continue;
        }
        if (used == room) break;
        VertexPosColourTex* v = quads + 6 * used++;
        const float u0 = float(gx) / kDebugFontPageWidth, v0 = float(gy) / kDebugFontPageHeight;
        const float u1 = float(gx + gw) / kDebugFontPageWidth, v1 = float(gy + gh) / kDebugFontPageHeight;
        const float x1 = x + float(gw), y1 = y + float(gh);
        v[0] = {x, y, kTextDepth, argb, u0, v0};
        v[1] = {x1, y, kTextDepth, argb, u1, v0};
        v[2] = {x1, y1, kTextDepth, argb, u1, v1};
        v[3] = {x1, y1, kTextDepth, argb, u1, v1};
        v[4] = {x, y1, kTextDepth, argb, u0, v1};
        v[5] = {x, y, kTextDepth, argb, u0, v0};
        x += float(gw);
    }
    // The reservation was for `room` quads and `used` were filled; the rest must go back, or unset
    // vertices would be drawn.
    if (quads) UnallocVerts(6 * (room - used));
    return x - start;
}

void Bar(float x0, float x1, float y0, float y1, float depth, uint32_t argb) {
    auto* v = static_cast<VertexPosColour*>(AllocVerts(gfx::kTriangleList, nullptr, 16, 6));
    if (!v) return;
    v[0] = {x0, y0, depth, argb};
    v[1] = {x1, y0, depth, argb};
    v[2] = {x1, y1, depth, argb};
    v[3] = {x1, y1, depth, argb};
    v[4] = {x0, y1, depth, argb};
    v[5] = {x0, y0, depth, argb};
}

// Microseconds since the frame began to pixels: in a window 1280 wide, 16667 lands at about 320,
// the second of the white lines.
float BarX(int64_t time) { return float(double(time - s_frameStart) / kBarScaleUs * WindowWidth()); }

void DrawTimingBars() {
    const float width = float(WindowWidth());
    // The previous present first, then each mark.
    Bar(0, float(double(g_PresentTime) / kBarScaleUs * width), 10, 20, kBarDepth, kWhite);
    // In order of beginning, so an inner mark is painted over the one around it and Total lies
    // beneath them all.
    for (int32_t k = 0; k < s_markCount; ++k) {
        const PerfMark& m = s_marks[k];
        Bar(BarX(m.start), BarX(m.end), 10, 20, kBarDepth, SwapRedBlue(m.colour));
    }
    for (int q = 0; q <= 4; ++q) {
        const float x = width * float(q) / 4.0f;
        Bar(x, x + 1, 8, 20, kLineDepth, kWhite);
    }
}

void CentredText(float y, const char* text) {
    const float w = DebugText_Width(text, int32_t(std::strlen(text)));
    // The text goes through "%s" so that a percent sign in a game's name is not taken as a format.
    DebugText_Printf((float(WindowWidth()) - w) / 2, y, kBlack, kWhite, "%s", text);
}

void DrawBanner() {
    const float width = float(WindowWidth());
    DebugDraw_Rect(0, 0, width, 100, kBannerColour);
    char line[256];
    std::snprintf(line, sizeof line, "Quib Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                  g_ObjectSpriteFlagSeen ? '*' : ' ');
    CentredText(40, line);
    if (g_Gen8Header.displayName || g_Gen8Header.projectName[0]) {
        std::snprintf(line, sizeof line, "Game : %s v%d.%d",
                      g_Gen8Header.displayName ? g_Gen8Header.displayName : g_Gen8Header.projectName,
                      g_GameOptions.versionMajor, g_GameOptions.versionMinor);
        CentredText(54, line);
    }
    // The positions of CLOSE and the two menu lines are matched by the rectangles in HandleTaps;
    // move them together.
    DebugText_Printf(width - 80, 80, kBlack, kWhite, "CLOSE");
    if (g_DebugOverlayFlags & kOverlayMenu) {
        DebugText_Printf(10, 10, kBlack, kWhite, "FPS : %s", (g_DebugOverlayFlags & kOverlayFps) ? "ON" : "OFF");
        DebugText_Printf(10, 30, kBlack, kWhite, "AUDIO : %s",
                         (g_DebugOverlayFlags & kOverlayAudioSources) ? "ON" : "OFF");
    }
}

// The hidden sequences of releases that open the banner (seven) and its
// menu (eight): cell column, cell row and tolerance on a 10 × 10 grid.
struct TapStep {
    uint8_t column, row, tolerance;
};
constexpr TapStep kBannerTaps[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {5, 5, 1}, {5, 5, 1}};
constexpr TapStep kMenuTaps[8] = {{0, 0, 1}, {0, 0, 1}, {9, 0, 1}, {9, 0, 1}, {9, 9, 1}, {9, 9, 1}, {0, 9, 1}, {0, 9, 1}};
// The index of the next expected step, shared by both sequences.
int32_t s_tapStep = 0;

// Taps are read in the game's own size, not the window's: the mouse's place
// in the window scaled to the room, or to the first view's port when the
// room shows its views and the first is visible. The sizes answered are
// those of that space.
struct TapSpace {
    int32_t x, y, width, height;
};

TapSpace TapPosition() {
    const int32_t windowW = g_WindowClientWidth > 0 ? g_WindowClientWidth : WindowWidth();
    const int32_t windowH = g_WindowClientHeight > 0 ? g_WindowClientHeight : WindowHeight();
    int32_t w = windowW, h = windowH;
    if (const CRoom* room = g_CurrentRoom) {
        const RoomView* first = room->views[0];
        if (room->viewsEnabled && first && first->visible) {
            w = first->portW;
            h = first->portH;
        } else {
            w = room->width;
            h = room->height;
        }
    }
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    // Multiplied in 64 bits before dividing, which avoids overflow and keeps precision: 960 in a
    // window 1920 wide becomes 320 in a room 640 wide.
    const int64_t x = int64_t(g_IOState.windowX[0]) * w / windowW, y = int64_t(g_IOState.windowY[0]) * h / windowH;
    return {int32_t(x), int32_t(y), w, h};
}

bool Advances(const TapStep& step, const TapSpace& tap) {
    // The cell is tenths of the space: x 320 of 640 is column 5. With a tolerance of 1 a step also
    // accepts the neighbouring cells, diagonals included.
    const int32_t column = int32_t(int64_t(tap.x) * 10 / tap.width), row = int32_t(int64_t(tap.y) * 10 / tap.height);
    return std::abs(column - step.column) <= step.tolerance && std::abs(row - step.row) <= step.tolerance;
}

void HandleTaps() {
    if (!IO_MouseButtonReleased(1, 0)) return;
    const TapSpace tap = TapPosition();
    const int32_t x = tap.x, y = tap.y, width = tap.width;
    if (g_DebugOverlayFlags & kOverlayBanner) {
        if (x > width - 80 && x < width - 16 && y >= 81 && y <= 95) {
            g_DebugOverlayFlags &= ~(kOverlayBanner | kOverlayMenu);
            return;
        }
        if (g_DebugOverlayFlags & kOverlayMenu) {
            if (x >= 11 && x <= 73 && y >= 11 && y <= 25) g_DebugOverlayFlags ^= kOverlayFps;
            else if (x >= 11 && x <= 73 && y >= 31 && y <= 45) g_DebugOverlayFlags ^= kOverlayAudioSources;
            // While the menu is open, taps serve only the menu and CLOSE, and the sequences do not
            // advance.
            return;
        }
    }
    const bool banner = (g_DebugOverlayFlags & kOverlayBanner) != 0;
    const TapStep* steps = banner ? kMenuTaps : kBannerTaps;
    const int32_t count = banner ? 8 : 7;
    // Closing the banner partway through the eight-step sequence can leave the index at 7, past
    // the end of the seven-step one.
    if (s_tapStep >= count) s_tapStep = 0;
    if (!Advances(steps[s_tapStep], tap)) {
        // A wrong tap starts the sequence over, but counts as its first step if it fits there.
        s_tapStep = Advances(steps[0], tap) ? 1 : 0;
        return;
    }
    if (++s_tapStep < count) return;
    s_tapStep = 0;
    g_DebugOverlayFlags |= banner ? kOverlayMenu : kOverlayBanner;
}

}  // namespace

void PerfOverlay_Init() {
    s_depth = 0;
    s_started = false;
}

void PerfOverlay_FrameBegin() { StartMarks(); }

PerfMark* PerfOverlay_BeginMark(uint32_t colour, const char* name) {
    if (!s_started) StartMarks();
    // Null means that no mark was opened, so the caller must not end it: PerfOverlay_EndMark would
    // close the enclosing mark instead.
    if (s_markCount >= kPerfMarkLimit) return nullptr;
    PerfMark& m = s_marks[s_markCount];
    m.start = m.end = Timing_Time();
    m.colour = colour;
    m.name = name;
    s_open[s_depth++] = s_markCount;
    return &s_marks[s_markCount++];
}

void PerfOverlay_EndMark() {
    // An end without an open mark is ignored.
    if (s_depth <= 0) return;
    s_marks[s_open[--s_depth]].end = Timing_Time();
}

int32_t PerfOverlay_MarkCount() { return s_markCount; }
const PerfMark* PerfOverlay_Mark(int32_t index) {
    return index >= 0 && index < s_markCount ? &s_marks[index] : nullptr;
}
const PerfStats& PerfOverlay_Stats() { return s_stats; }

void DebugOverlay_Draw() {
    if (!s_started) StartMarks();
    // Only the innermost open mark is given an end time, so marks inside Total must be ended
    // before this call for Total to be measured.
    if (s_depth > 0) s_marks[s_open[s_depth - 1]].end = Timing_Time();
    s_depth = 0;
    // A frame measured as no time at all counts as one microsecond.
    int64_t frameUs = s_marks[0].end - s_marks[0].start + int64_t(g_PresentTime);
    if (frameUs < 1) frameUs = 1;
    s_stats.lastFrameUs = frameUs;
    // The time to present is part of the frame: 14000 of marks and 2000 of present make 16000
    // microseconds, or 62.5 frames per second, shown as 62.
    g_FPSReal = float(1000000.0 / double(frameUs));
    const int32_t fps = int32_t(g_FPSReal);
    if (s_stats.framesSeen > kWarmUpFrames) {
        if (fps < s_stats.minFps) s_stats.minFps = fps;
        if (fps > s_stats.maxFps) s_stats.maxFps = fps;
        // Each new frame weighs half: from 30, two frames at 60 give 45 and then 52.
        s_stats.avgFps = (s_stats.avgFps + fps) / 2;
    }
    ++s_stats.framesSeen;
    // Before the flags are read, so a tap takes effect in the same frame.
    HandleTaps();
    const int32_t flags = g_DebugOverlayFlags;
    if (flags & (kOverlayFps | kOverlayBanner | kOverlayAudioSources | kOverlaySyncGroups)) {
        DebugOverlay_SaveRenderState();
        if (flags & kOverlayFps) {
            if (!g_DebugPaused) DrawTimingBars();
            DebugText_Printf(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", fps, g_TextureSwapCount - s_textureChanges,
                             g_DrawCallCount - s_batches);
        }
        if (flags & kOverlayBanner) DrawBanner();
        if (flags & kOverlayAudioSources) Audio_DebugDrawSources();
        if (flags & kOverlaySyncGroups) Audio_DebugDrawSyncGroup();
        DebugOverlay_RestoreRenderState();
    }
    // Lets the next PerfOverlay_FrameBegin or first mark start a fresh frame.
    s_started = false;
}

void PerfOverlay_PrintFPSSummary() {
    // Room for the dashes, a newline and the terminator.
    char dashes[kDashes + 2];
    std::memset(dashes, '-', kDashes);
    dashes[kDashes] = '\n';
    dashes[kDashes + 1] = '\0';
    g_OutputConsole.Output("%s", dashes);
    g_OutputConsole.Output("minFPS, maxFPS, avgFPS\n");
    g_OutputConsole.Output("%d, %d, %d\n", s_stats.minFps, s_stats.maxFps, s_stats.avgFps);
    g_OutputConsole.Output("%s", dashes);
}

void PerfOverlay_Shutdown() {
    if (s_fontTexture >= 0 && Texture_Exists(s_fontTexture)) Texture_Free(s_fontTexture);
    s_fontTexture = -1;
    s_stats = PerfStats{INT_MAX, INT_MIN, 30, 0, 0};
    s_started = false;
    s_depth = 0;
    s_markCount = 0;
    s_tapStep = 0;
}

void DebugOverlay_SaveRenderState() {
    // Vertices already queued belong to the game's state and must be drawn before it changes.
    FlushBatch();
    s_saved.zEnable = g_RenderStateCache.GetState(RS_ZENABLE);
    s_saved.cull = g_RenderStateCache.GetState(RS_CULLMODE);
    s_saved.lighting = g_RenderStateCache.GetState(RS_LIGHTING);
    s_saved.fog = g_RenderStateCache.GetState(RS_FOGENABLE);
    GetMatrix(MATRIX_VIEW, s_saved.view);
    GetMatrix(MATRIX_PROJECTION, s_saved.projection);
    GetMatrix(MATRIX_WORLD, s_saved.world);
    s_saved.viewport = g_Viewport;
    const float w = float(WindowWidth()), h = float(WindowHeight());
    GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
    Matrix view, projection, world;
    Matrix_BuildLookAt(view, Vec3{w / 2, h / 2, -16000}, Vec3{w / 2, h / 2, 0}, Vec3{0, 1, 0});
    // The negative height turns y downward, so (0, 0) is the top left corner. The camera stands
    // 16000 back, which puts the overlay's depths near the middle of the range 1 to 32000.
    Matrix_BuildOrtho(projection, w, -h, 1, 32000);
    Matrix_SetIdentity(world);
    SetMatrix(MATRIX_VIEW, view);
    SetMatrix(MATRIX_PROJECTION, projection);
    SetMatrix(MATRIX_WORLD, world);
    g_RenderStateCache.SetState(RS_ZENABLE, 0);
    g_RenderStateCache.SetState(RS_CULLMODE, 0);  // no culling
    g_RenderStateCache.SetState(RS_LIGHTING, 0);
    g_RenderStateCache.SetState(RS_FOGENABLE, 0);
    g_RenderStateCache.SetState(RS_ALPHABLENDENABLE, 1);
}

void DebugOverlay_RestoreRenderState() {
    // Draws the overlay's own vertices while its state is still set.
    FlushBatch();
    g_RenderStateCache.SetState(RS_ZENABLE, s_saved.zEnable);
    g_RenderStateCache.SetState(RS_CULLMODE, s_saved.cull);
    g_RenderStateCache.SetState(RS_LIGHTING, s_saved.lighting);
    g_RenderStateCache.SetState(RS_FOGENABLE, s_saved.fog);
    SetMatrix(MATRIX_VIEW, s_saved.view);
    SetMatrix(MATRIX_PROJECTION, s_saved.projection);
    SetMatrix(MATRIX_WORLD, s_saved.world);
    GR_SetViewport(s_saved.viewport.x, s_saved.viewport.y, s_saved.viewport.width, s_saved.viewport.height);
}

// The colour goes to the vertices as it is, in ARGB, unlike the colours of text and marks.
void DebugDraw_Rect(float x, float y, float width, float height, uint32_t colour) {
    Bar(x, x + width, y, y + height, 0.0f, colour);
}

namespace {
float PrintV(float x, float y, const uint32_t* outline, uint32_t colour, const char* format, va_list args) {
    char text[kTextBufferSize];
    // Longer text is cut at 2047 characters.
    std::vsnprintf(text, sizeof text, format, args);
    if (outline) {
        // The outline is four copies of the text, each one pixel off, with the text itself drawn
        // last on top.
        DrawText(x - 1, y, *outline, text);
        DrawText(x + 1, y, *outline, text);
        DrawText(x, y - 1, *outline, text);
        DrawText(x, y + 1, *outline, text);
    }
    return DrawText(x, y, colour, text);
}
}  // namespace

float DebugText_Printf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const float width = PrintV(x, y, &outline, colour, format, args);
    va_end(args);
    // Adds the outline's pixel on either side.
    return width + 2;
}

float DebugText_Width(const char* text, int32_t n) {
    float width = 0;
    // Stops at n characters or at the terminator, whichever comes first; null text has width 0.
    for (int32_t k = 0; text && k < n && text[k]; ++k) width += Advance(uint8_t(text[k]));
    return width;
}

