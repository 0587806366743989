// The on-screen overlay drawn at the end of every frame over the game: a
// frames-per-second line with timing bars of named, coloured marks, a
// banner with the runner's version and the game's name, and a debug text
// printer with its own bitmap font (the audio panels draw with it too). It
// measures the real frame rate (fps_real) and keeps a minimum, maximum and
// average for the summary printed at exit. g_DebugOverlayFlags decides
// what is drawn.
#pragma once

#include <cstdint>

#include "Files/Run/RunnerFlags.h"

// Bits of g_DebugOverlayFlags (RunnerFlags.h).
constexpr int32_t kOverlayBanner = 1;
constexpr int32_t kOverlayFps = 2;
constexpr int32_t kOverlayMenu = 8;
constexpr int32_t kOverlayAudioSources = 16;
constexpr int32_t kOverlaySyncGroups = 32;

struct PerfMark {
    int64_t start, end;
    uint32_t colour;  // red in the low byte
    const char* name;
};
constexpr int32_t kPerfMarkLimit = 1024;

// Frame statistics of the whole run.
struct PerfStats {
    int32_t minFps, maxFps, avgFps;
    int32_t framesSeen;
    int64_t lastFrameUs;
};

void PerfOverlay_Init();
void PerfOverlay_FrameBegin();
// The mark opened, or null once the frame has kPerfMarkLimit marks.
PerfMark* PerfOverlay_BeginMark(uint32_t colour, const char* name);
void PerfOverlay_EndMark();
// The marks of the frame so far (for the bars and tests).
int32_t PerfOverlay_MarkCount();
const PerfMark* PerfOverlay_Mark(int32_t index);
const PerfStats& PerfOverlay_Stats();
// Once per frame from the renderer's end of frame, before the present.
void DebugOverlay_Draw();
void PerfOverlay_PrintFPSSummary();
// Frees the font texture and resets the statistics (display shutdown).
void PerfOverlay_Shutdown();

// A mark for the length of a block, placed only while the timing bars are
// shown: the marks cost two clock reads each, and only the bars read them.
class PerfMarkScope {
public:
    PerfMarkScope(uint32_t colour, const char* name)
        : m_open((g_DebugOverlayFlags & kOverlayFps) != 0 && PerfOverlay_BeginMark(colour, name) != nullptr) {}
    ~PerfMarkScope() {
        if (m_open) PerfOverlay_EndMark();
    }
    PerfMarkScope(const PerfMarkScope&) = delete;
    PerfMarkScope& operator=(const PerfMarkScope&) = delete;

private:
    bool m_open;
};

// Drawing in window pixels, between Save and Restore (DebugOverlay_Draw
// brackets its own drawing; another panel drawn from it needs nothing more).
void DebugOverlay_SaveRenderState();
void DebugOverlay_RestoreRenderState();
// A filled rectangle; colour is ARGB.
void DebugDraw_Rect(float x, float y, float width, float height, uint32_t colour);
// Text drawn four times in the outline colour one pixel around, then in
// its colour (both 0xAABBGGRR: red in the low byte); the width + 2.
float DebugText_Printf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
float DebugText_Width(const char* text, int32_t n);
