// The audio debug panels, drawn by the overlay at the end of the frame: one
// row per playing pool source with its buffers and play position, and one
// sync group's queue and members. Colours are ARGB here; the overlay's text
// printer takes red in the low byte, so text colours are swapped for it.
#include "Files/Sound/Audio_Debug.h"

#include <cinttypes>

#include "Files/Code/RealTruncate.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Ogg.h"

using audio::BufferInfo;
using audio::SourceFloat;
using audio::SourceInt;
using audio::SourceState;

namespace {

constexpr float kFirstRow = 100;
constexpr float kRow = 14;
constexpr float kBarWidth = 100;
constexpr float kBarStep = 105;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMarker = 0xFF0000FFu;
constexpr uint32_t kSourceOutline = 0x0FF00000u;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t TextColour(uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// A bar per queued buffer from x, with the play position marked in the
// first when the fraction is known.
void Bars(float x, float y, int32_t queued, int64_t marker, bool numbered) {
    for (int32_t j = 0; j < queued; ++j) {
        DebugDraw_Rect(x, y, kBarWidth, kRow, kWhite);
        if (numbered) DebugText_Printf(x + 40, y, TextColour(kSourceOutline), TextColour(kMarker), "%d", j);
        if (j == 0 && marker >= 0) DebugDraw_Rect(x + float(marker), y, 1, kRow, kMarker);
        x += kBarStep;
    }
}

}  // namespace

void Audio_SetDebug(bool on) { g_DebugOverlayFlags = on ? kOverlayAudioSources : 0; }

void Audio_SetSyncGroupDebug(int32_t group) {
    g_DebugOverlayFlags = group == -1 ? 0 : kOverlaySyncGroups;
    g_OggAudio.SetSyncDebugIndex(group);
}

void Audio_DebugDrawSources() {
    const float w3 = DebugText_Width("MMM", 3), w5 = DebugText_Width("MMMMM", 5), w8 = DebugText_Width("MMMMMMMM", 8);
    const uint32_t outline = TextColour(kSourceOutline), text = TextColour(kWhite);
    float y = kFirstRow;
    for (uint32_t source : g_AudioSources) {
        if (AL().State(source) != SourceState::Playing) continue;
        const int32_t buffer = AL().GetInt(source, SourceInt::Buffer);
        const int32_t queued = AL().GetInt(source, SourceInt::BuffersQueued);
        const int32_t offset = AL().GetInt(source, SourceInt::SampleOffset);
        float x = 10;
        DebugText_Printf(x, y, outline, text, "%d", int32_t(source));
        x += w8;
        DebugText_Printf(x, y, outline, text, "%d", buffer);
        x += w8;
        DebugText_Printf(x, y, outline, text, "%d", AL().GetInt(source, SourceInt::BuffersProcessed));
        x += w3;
        DebugText_Printf(x, y, outline, text, "%d", queued);
        x += w3;
        // A game may set any gain: the figure stops at the ends of its range.
        DebugText_Printf(x, y, outline, text, "%d",
                         Real_ClampToInt32(AL().GetFloat(source, SourceFloat::Gain) * 65536.0f));
        x += w5;
        DebugText_Printf(x, y, outline, text, "%08x", uint32_t(offset));
        x += w8;
        // The marker's place: the bytes played over the buffer's size.
        int64_t marker = -1;
        BufferInfo info;
        if (buffer != 0 && AL().GetBufferInfo(uint32_t(buffer), info) && info.size > 0)
            marker = int64_t(offset) * 100 * (info.bits / 8) * info.channels / info.size;
        Bars(x, y, queued, marker, true);
        y += kRow;
    }
}

void COggAudio::DrawSyncGroupDebug() {
    SyncGroupView view;
    if (!ViewSyncGroup(view)) return;
    const SourceState state = AL().State(view.source);
    DebugText_Printf(10, kFirstRow, TextColour(kBlack), TextColour(kWhite), "Audio Sync Debug %d, %d channels, %d fails",
                     view.index, view.added, view.fails);
    float y = kFirstRow + 2 * kRow;
    const int32_t queued = AL().GetInt(view.source, SourceInt::BuffersQueued);
    CAudioAsset* first = view.sounds.empty() ? nullptr : view.sounds[0];
    const int64_t channels = first ? first->channels : 1;
    const int64_t offset = AL().GetInt(view.source, SourceInt::SampleOffset);
    Bars(10, y, queued, offset * 100 * 2 * channels / 65536, false);
    DebugText_Printf(10, y, TextColour(kBlack), TextColour(kWhite), "%d buffers queued", queued);
    y += 2 * kRow;
    for (size_t i = 0; i < view.sounds.size(); ++i) {
        CAudioAsset* sound = view.sounds[i];
        if (sound && sound->sampleRate == 0) ReadInfo(sound);
        const int64_t total = sound ? sound->totalSamples : 0;
        uint32_t colour = sound && sound->gain > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
        if (state == SourceState::Initial) colour = 0xFF00FFFFu;
        else if (state == SourceState::Paused) colour = 0xFFFF0000u;
        else if (state == SourceState::Stopped) colour = 0xFFFF00FFu;
        DebugText_Printf(10, y, TextColour(kBlack), TextColour(colour),
                         "Channel %d : %s : %" PRId64 " bytes %d channels %d hz synclen %" PRId64 " (%" PRId64 ")",
                         int32_t(i), sound ? sound->fileName.c_str() : "NULL",
                         state == SourceState::Initial ? int64_t(0) : total, sound ? sound->channels : 1,
                         sound ? sound->sampleRate : 44100, total, total > 0 ? view.queuedSamples % total : int64_t(0));
        y += kRow;
    }
}

void Audio_DebugDrawSyncGroup() { g_OggAudio.DrawSyncGroupDebug(); }
