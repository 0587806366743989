// Music played from MP3 files and MIDI files: a file is decoded whole (MP3
// with libmpg123, MIDI rendered by FluidSynth) when it is opened and plays from one buffer on a source of its own, which is
// relative to the listener so the music never moves with the game's sounds.
// There is no CD drive here: every CD command fails.
#include <mpg123.h>

#include <algorithm>
#include <cctype>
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

// One open device: the decoded file in a buffer of its own and a source
// that plays it. A "play ... to" range plays from a second buffer that holds
// only the range, so the source stops where the game asked.
struct Music {
    uint32_t source = 0;
    uint32_t buffer = 0;
    uint32_t range = 0;  // the buffer of a range, or 0
    Decoded decoded;     // kept to cut ranges from
    int64_t frames = 0;  // sample frames in the file
    int64_t base = 0;    // the frame the source's buffer starts at
    int64_t end = 0;     // the frame it ends at
    int64_t at = 0;      // the position while stopped
    bool started = false;  // played since the last stop or seek
};

int64_t FrameBytes(const Music& m) { return 2 * int64_t(m.decoded.channels); }
int64_t ToFrames(const Music& m, int64_t ms) { return ms * m.decoded.rate / 1000; }
int64_t ToMilliseconds(const Music& m, int64_t frames) { return frames * 1000 / m.decoded.rate; }

// A position word of a command: milliseconds, 0 or more.
bool ParseMilliseconds(const std::string& word, int64_t& out) {
    if (word.empty() || word.size() > 12) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    out = std::atoll(word.c_str());
    return true;
}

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
        Music& m = found->second;
        audio::AudioDevice& device = audio::AudioDevice_Get();
        if (verb == "set") return Set(w);
        if (verb == "play") return Play(m, w);
        if (verb == "status" && w.size() == 3) return Status(m, w[2], reply, replySize);
        if (verb == "pause" && w.size() == 2) {
            if (device.State(m.source) == audio::SourceState::Playing) device.Pause(m.source);
            return 0;
        }
        if (verb == "resume" && w.size() == 2) {
            if (device.State(m.source) == audio::SourceState::Paused) device.Play(m.source);
            return 0;
        }
        // Stopping keeps the position: the next play goes on from there.
        if (verb == "stop" && w.size() == 2) {
            Halt(m, Position(m));
            return 0;
        }
        if (verb == "seek" && w.size() == 4 && w[2] == "to") {
            int64_t ms = 0;
            if (w[3] == "start") Halt(m, 0);
            else if (w[3] == "end") Halt(m, m.frames);
            else if (!ParseMilliseconds(w[3], ms)) return kUnknownCommand;
            else if (ToFrames(m, ms) > m.frames) return kOutOfRange;
            else Halt(m, ToFrames(m, ms));
            return 0;
        }
        if (verb == "close" && w.size() == 2) {
            Close(found);
            return 0;
        }
        if (verb == "setaudio" && w.size() == 5 && w[2] == "volume" && w[3] == "to") {
            device.SetFloat(m.source, audio::SourceFloat::Gain, float(std::atoi(w[4].c_str())) / 1000.0f);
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
            case kOutOfRange: return "the position is out of range";
            default: return "the command is not understood";
        }
    }

private:
    // open PATH [type mpegvideo|sequencer] [alias NAME]. Without a type the
    // extension decides (MIDI files are sequencer devices); without an
    // alias the device is named by the path.
    uint32_t Open(const std::vector<std::string>& w) {
        if (w.size() < 2) return kUnknownCommand;
        std::string type, alias;
        for (size_t k = 2; k < w.size(); k += 2) {
            if (k + 1 >= w.size()) return kUnknownCommand;
            if (w[k] == "type" && type.empty()) type = w[k + 1];
            else if (w[k] == "alias" && alias.empty()) alias = w[k + 1];
            else return kUnknownCommand;
        }
        if (alias.empty()) alias = w[1];
        if (type.empty()) type = IsMidiName(w[1]) ? "sequencer" : "mpegvideo";
        if (type != "mpegvideo" && type != "sequencer") return kUnknownCommand;
        if (m_open.count(alias)) return kAliasInUse;
        audio::AudioDevice& device = audio::AudioDevice_Get();
        if (!device.HasContext()) return kNoSoundDevice;
        Music music;
        if (type == "sequencer") {
            const uint32_t error = RenderMidi(w[1], music.decoded);
            if (error != 0) return error;
        } else if (!DecodeMp3(w[1], music.decoded)) {
            return kFileUnreadable;
        }
        music.frames = int64_t(music.decoded.samples.size()) / FrameBytes(music);
        music.end = music.frames;
        device.GenBuffers(1, &music.buffer);
        device.BufferData(music.buffer, music.decoded.channels, music.decoded.samples.data(),
                          int32_t(music.decoded.samples.size()), int32_t(music.decoded.rate));
        device.GenSources(1, &music.source);
        device.SetRelative(music.source, true);
        device.SetBuffer(music.source, music.buffer);
        m_open[alias] = std::move(music);
        return 0;
    }

    static bool IsMidiName(const std::string& path) {
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos) return false;
        std::string ext = path.substr(dot);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        return ext == ".mid" || ext == ".midi" || ext == ".rmi";
    }

    // Positions are in milliseconds, the only time format this player
    // keeps; exact seeking is all it does.
    static uint32_t Set(const std::vector<std::string>& w) {
        if (w.size() == 5 && w[2] == "time" && w[3] == "format" && (w[4] == "milliseconds" || w[4] == "ms"))
            return 0;
        if (w.size() == 5 && w[2] == "seek" && w[3] == "exactly" && (w[4] == "on" || w[4] == "off")) return 0;
        return kUnknownCommand;
    }

    // play NAME [from MS] [to MS] [repeat]
    uint32_t Play(Music& m, const std::vector<std::string>& w) {
        audio::AudioDevice& device = audio::AudioDevice_Get();
        int64_t from = -1, to = -1, ms = 0;
        bool repeat = false;
        for (size_t k = 2; k < w.size(); ++k) {
            if (w[k] == "repeat" && !repeat) repeat = true;
            else if (w[k] == "from" && from < 0 && k + 1 < w.size() && ParseMilliseconds(w[k + 1], ms)) from = ms, ++k;
            else if (w[k] == "to" && to < 0 && k + 1 < w.size() && ParseMilliseconds(w[k + 1], ms)) to = ms, ++k;
            else return kUnknownCommand;
        }
        int64_t first = from >= 0 ? ToFrames(m, from) : Position(m);
        int64_t last = to >= 0 ? ToFrames(m, to) : m.frames;
        if (first > m.frames || last > m.frames || last < first) return kOutOfRange;
        // A plain play of a paused device goes on where it was.
        if (from < 0 && to < 0 && device.State(m.source) == audio::SourceState::Paused && m.end == m.frames) {
            device.SetLooping(m.source, repeat);
            device.Play(m.source);
            return 0;
        }
        // Played to its end, a device starts again from the beginning.
        if (from < 0 && first >= last) first = 0;
        Halt(m, first);
        const bool ranged = last < m.frames || (repeat && first > 0);
        if (ranged && last > first) {
            const int64_t bytes = FrameBytes(m);
            device.GenBuffers(1, &m.range);
            device.BufferData(m.range, m.decoded.channels, m.decoded.samples.data() + first * bytes,
                              int32_t((last - first) * bytes), int32_t(m.decoded.rate));
            device.SetBuffer(m.source, m.range);
            m.base = first;
        } else {
            device.SetBuffer(m.source, m.buffer);
            device.SetFloat(m.source, audio::SourceFloat::SecOffset, float(double(first) / double(m.decoded.rate)));
            m.base = 0;
        }
        m.end = last;
        m.started = true;
        device.SetLooping(m.source, repeat);
        device.Play(m.source);
        return 0;
    }

    uint32_t Status(Music& m, const std::string& item, char* reply, int32_t replySize) {
        std::string answer;
        if (item == "mode") {
            const audio::SourceState state = audio::AudioDevice_Get().State(m.source);
            answer = state == audio::SourceState::Playing  ? "playing"
                     : state == audio::SourceState::Paused ? "paused"
                                                           : "stopped";
        } else if (item == "position") {
            answer = std::to_string(ToMilliseconds(m, Position(m)));
        } else if (item == "length") {
            answer = std::to_string(ToMilliseconds(m, m.frames));
        } else {
            return kUnknownCommand;
        }
        if (reply && replySize > 0) std::snprintf(reply, size_t(replySize), "%s", answer.c_str());
        return 0;
    }

    // The frame the device is at: where the source plays or is paused, the
    // end of what it played when it ran out, else where it was stopped.
    static int64_t Position(const Music& m) {
        audio::AudioDevice& device = audio::AudioDevice_Get();
        const audio::SourceState state = device.State(m.source);
        if (state == audio::SourceState::Playing || state == audio::SourceState::Paused)
            return std::min(m.base + int64_t(device.GetInt(m.source, audio::SourceInt::SampleOffset)), m.frames);
        return m.started ? m.end : m.at;
    }

    // Stops the source and leaves the device at a frame, back on the whole
    // file's buffer.
    static void Halt(Music& m, int64_t at) {
        audio::AudioDevice& device = audio::AudioDevice_Get();
        device.Stop(m.source);
        if (m.range != 0) {
            device.SetBuffer(m.source, m.buffer);
            device.DeleteBuffers(1, &m.range);
            m.range = 0;
        }
        m.base = 0;
        m.end = m.frames;
        m.at = at;
        m.started = false;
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
        Halt(at->second, 0);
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
