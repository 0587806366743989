/*
 * Makes a sine tone in memory and wraps it as a WAV image or an Ogg Vorbis stream. ToneSamples
 * computes one channel, and both wrappers repeat it on every channel, so the two formats carry the
 * same sound. The Put helpers append little-endian fields to the WAV header, and WriteBytes stores
 * finished bytes on disk.
 */
#include "support/AudioFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vorbis/vorbisenc.h>

namespace {

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Takes exactly four characters and no terminator, hence the space that pads "fmt ".
void PutText(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

}  // namespace

std::vector<int16_t> ToneSamples(const ToneShape& tone) {
    const size_t n = size_t(tone.seconds * tone.rate);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        double phase = 2 * M_PI * tone.frequency * double(i) / tone.rate;
        if (tone.stepSeconds > 0) {
            // The phase runs on across each change of pitch: no click between steps.
            const double t = double(i) / tone.rate;
            const double k = std::floor(t / tone.stepSeconds);
            // Adds the integral of the pitch rise: k finished steps give stepSeconds * (0 + 1 +
            // ... + (k - 1)), the current one k times the time spent in it. With steps of 0.1 s
            // and 100 Hz, t = 0.25 gives k = 2 and 100 * (0.1 + 2 * 0.05) = 20 extra cycles.
            phase += 2 * M_PI * tone.stepHertz * (tone.stepSeconds * k * (k - 1) / 2 + k * (t - k * tone.stepSeconds));
        }
        out[i] = int16_t(std::lround(32767.0 * tone.amplitude * std::sin(phase)));
    }
    return out;
}

std::vector<uint8_t> ToneWav(const ToneShape& tone) {
    std::vector<int16_t> samples = ToneSamples(tone);
    const uint32_t data = uint32_t(samples.size() * 2 * size_t(tone.channels));
    std::vector<uint8_t> b;
    PutText(b, "RIFF");
    // The size leaves out the tag and itself, so 36 of the 44 header bytes count. The default tone
    // has 8820 samples, 17640 data bytes, and stores 17676.
    Put32(b, 36 + data);
    PutText(b, "WAVE");
    PutText(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint32_t(tone.channels));
    Put32(b, uint32_t(tone.rate));
    Put32(b, uint32_t(tone.rate * 2 * tone.channels));
    Put16(b, uint32_t(2 * tone.channels));
    Put16(b, 16);
    PutText(b, "data");
    Put32(b, data);
    for (int16_t s : samples)
        for (int c = 0; c < tone.channels; ++c) Put16(b, uint16_t(s));
    return b;
}

std::vector<uint8_t> ToneOgg(const ToneShape& tone) {
    std::vector<uint8_t> out;
    auto write = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, tone.channels, tone.rate, 0.6f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    // Flushing forces the three header packets out even on a part-filled page, because Vorbis
    // audio must begin on a fresh one.
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) write(page);
    // Encodes every block the analysis has ready; it runs after each write, as one chunk may
    // complete several blocks or none.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) write(page);
            }
        }
    };
    std::vector<int16_t> samples = ToneSamples(tone);
    const size_t chunk = 4096;
    for (size_t at = 0; at < samples.size(); at += chunk) {
        const size_t n = std::min(chunk, samples.size() - at);
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < tone.channels; ++c) buffer[c][i] = float(samples[at + i]) / 32768.0f;
        vorbis_analysis_wrote(&vd, int(n));
        drain();
    }
    // Writing zero samples marks the end of the input, which lets the next drain take the
    // remaining blocks and flag the last packet as the stream's end.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page)) write(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // Cleared last, since the encoder state set up from vi refers to it.
    vorbis_info_clear(&vi);
    return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
