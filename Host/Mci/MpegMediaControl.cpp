// Music played from MP3 files and MIDI files: a file is decoded whole (MP3
// with libmpg123, MIDI rendered by FluidSynth) when it is opened and plays from one buffer on a source of its own, which is
// relative to the listener so the music never moves with the game's sounds.
// There is no CD drive here: every CD command fails.
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Host/Audio/AudioDevice.h"
#include "Files/Base/Console.h"
#include "Host/Mci/MediaControl.h"
#include "Host/Mci/MidiRender.h"

namespace mci {
namespace {

// A decoded file larger than this is refused (about an hour and a half of
// 44.1 kHz stereo): the whole of it is held in memory while it plays.
constexpr size_t kMaxDecodedBytes = size_t(1) << 30;

struct Decoded {
    std::vector<uint8_t> samples;  // 16-bit signed, interleaved
    long rate = 0;
    int channels = 0;
};

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

bool DecodeMp3(const std::string& path, Decoded& out) {
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) return false;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> h(mpg123_new(nullptr, &error));
    if (!h) return false;
    // Every rate the decoder offers, always as 16-bit signed samples.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(h.get(), path.c_str()) != MPG123_OK) return false;
    int encoding = 0;
    if (mpg123_getformat(h.get(), &out.rate, &out.channels, &encoding) != MPG123_OK) return false;
    if (out.channels < 1 || out.channels > 2 || out.rate <= 0) return false;
    unsigned char chunk[16384];
    for (;;) {
        size_t done = 0;
        const int status = mpg123_read(h.get(), chunk, sizeof chunk, &done);
        if (out.samples.size() + done > kMaxDecodedBytes) return false;
        out.samples.insert(out.samples.end(), chunk, chunk + done);
        if (status == MPG123_DONE) break;
        if (status == MPG123_NEW_FORMAT) continue;
        if (status != MPG123_OK) return false;
    }
    const size_t frame = 2 * size_t(out.channels);
    out.samples.resize(out.samples.size() / frame * frame);
    return !out.samples.empty();
}

// The words of a command; a quoted word keeps its spaces.
std::vector<std::string> Words(const char* command) {
    std::vector<std::string> words;
    const char* p = command;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        std::string word;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') word += *p++;
            if (*p == '"') ++p;
        } else {
            while (*p && *p != ' ') word += *p++;
        }
        words.push_back(std::move(word));
    }
    return words;
}

struct Music {
    uint32_t source = 0;
    uint32_t buffer = 0;
};

class MpegMediaControl final : public MediaControl {
public:
    uint32_t SendString(const char* command, char* reply, int32_t replySize) override {
        if (reply && replySize > 0) reply[0] = '\0';
        const std::vector<std::string> w = Words(command ? command : "");
        if (w.empty()) return kUnknownCommand;
        const std::string& verb = w[0];
        if (w.size() >= 2 && w[1] == "cdaudio") return kNoCdDevice;
        if (verb == "close" && w.size() == 2 && w[1] == "all") {
            while (!m_open.empty()) Close(m_open.begin());
            return 0;
        }
        if (verb == "open") return Open(w);
        if (w.size() < 2) return kUnknownCommand;
        auto found = m_open.find(w[1]);
        if (found == m_open.end()) return kNotOpen;
        audio::AudioDevice& device = audio::AudioDevice_Get();
        const uint32_t source = found->second.source;
        if (verb == "set") return 0;  // time format and exact seeking are all this player has
        if (verb == "play") {
            device.SetLooping(source, w.size() >= 3 && w[2] == "repeat");
            device.Play(source);
            return 0;
        }
        if (verb == "status" && w.size() >= 3 && w[2] == "mode") {
            const audio::SourceState state = device.State(source);
            const char* mode = state == audio::SourceState::Playing  ? "playing"
                               : state == audio::SourceState::Paused ? "paused"
                                                                     : "stopped";
            if (reply && replySize > 0) std::snprintf(reply, size_t(replySize), "%s", mode);
            return 0;
        }
        // Stopping a source puts it back at its start.
        if (verb == "seek" || verb == "stop") {
            device.Stop(source);
            return 0;
        }
        if (verb == "close") {
            Close(found);
            return 0;
        }
        if (verb == "setaudio" && w.size() == 5 && w[2] == "volume" && w[3] == "to") {
            device.SetFloat(source, audio::SourceFloat::Gain, float(std::atoi(w[4].c_str())) / 1000.0f);
            return 0;
        }
        return kUnknownCommand;
    }

    std::string ErrorString(uint32_t error) override {
        switch (error) {
            case 0: return "no error";
            case kFileUnreadable: return "the file cannot be read as MP3 audio";
            case kNotOpen: return "no device of that name is open";
            case kAliasInUse: return "a device of that name is already open";
            case kNoCdDevice: return "there is no CD audio device";
            case kNoSoundDevice: return "there is no sound device";
            default: return "the command is not understood";
        }
    }

private:
    // open "PATH" type mpegvideo alias NAME, or type sequencer for a MIDI file
    uint32_t Open(const std::vector<std::string>& w) {
        if (w.size() != 6 || w[2] != "type" || (w[3] != "mpegvideo" && w[3] != "sequencer") || w[4] != "alias")
            return kUnknownCommand;
        if (m_open.count(w[5])) return kAliasInUse;
        audio::AudioDevice& device = audio::AudioDevice_Get();
        if (!device.HasContext()) return kNoSoundDevice;
        Decoded decoded;
        if (w[3] == "sequencer") {
            const uint32_t error = RenderMidi(w[1], decoded);
            if (error != 0) return error;
        } else if (!DecodeMp3(w[1], decoded)) {
            return kFileUnreadable;
        }
        Music music;
        device.GenBuffers(1, &music.buffer);
        device.BufferData(music.buffer, decoded.channels, decoded.samples.data(), int32_t(decoded.samples.size()),
                          int32_t(decoded.rate));
        device.GenSources(1, &music.source);
        device.SetRelative(music.source, true);
        device.SetBuffer(music.source, music.buffer);
        m_open[w[5]] = music;
        return 0;
    }

    // Without a sound font there is no sequencer: the device answers as
    // one that is not installed, and the log says why once.
    static uint32_t RenderMidi(const std::string& path, Decoded& out) {
        RenderedMidi midi;
        switch (MidiRender_File(path, midi)) {
            case MidiResult::Rendered: break;
            case MidiResult::Unreadable: return kFileUnreadable;
            case MidiResult::NoSoundFont: {
                static bool logged = false;
                if (!logged)
                    g_OutputConsole.Output("MIDI: no General MIDI sound font is installed (fluid-soundfont-gm), "
                                           "so MIDI files are not played\n");
                logged = true;
                return kUnknownCommand;
            }
        }
        if (midi.samples.empty()) return kFileUnreadable;
        out.samples = std::move(midi.samples);
        out.rate = midi.rate;
        out.channels = midi.channels;
        return 0;
    }

    void Close(std::map<std::string, Music>::iterator at) {
        audio::AudioDevice& device = audio::AudioDevice_Get();
        device.Stop(at->second.source);
        device.SetBuffer(at->second.source, 0);
        device.DeleteSources(1, &at->second.source);
        device.DeleteBuffers(1, &at->second.buffer);
        m_open.erase(at);
    }

    std::map<std::string, Music> m_open;
};

MpegMediaControl g_Mpeg;
MediaControl* g_Control = &g_Mpeg;

}  // namespace

MediaControl& MediaControl_Get() { return *g_Control; }
void MediaControl_Set(MediaControl* control) { g_Control = control ? control : &g_Mpeg; }

}  // namespace mci
