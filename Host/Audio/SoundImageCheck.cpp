#include "Host/Audio/SoundImageCheck.h"

#include <cstring>

namespace audio {

namespace {

uint32_t Little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

constexpr uint64_t kRiffHeader = 12, kChunkHeader = 8, kAuHeader = 24;

// The loader walks the chunks after "WAVE" (each padded to an even length)
// until the data chunk, whose samples it then reads.
bool WaveChunksFit(const uint8_t* image, uint64_t length) {
    uint64_t at = kRiffHeader;
    while (at + kChunkHeader <= length) {
        const uint64_t chunk = Little32(image + at + 4);
        if (chunk > length - at - kChunkHeader) return false;
        if (std::memcmp(image + at, "data", 4) == 0) return true;
        at += kChunkHeader + chunk + (chunk & 1);
    }
    // No data chunk: the loader would read chunk headers past the image.
    return false;
}

// An AU header: the data's offset and size (all ones when unknown, which
// the loader takes as a size too).
bool AuDataFits(const uint8_t* image, uint64_t length) {
    if (length < kAuHeader) return true;
    const uint64_t offset = Big32(image + 4), size = Big32(image + 8);
    return offset <= length && size <= length - offset;
}

}  // namespace

bool SoundImage_LengthsFit(const uint8_t* image, int32_t length) {
    if (image == nullptr || length <= 0) return true;
    const uint64_t n = uint64_t(length);
    if (n >= kRiffHeader && std::memcmp(image, "RIFF", 4) == 0 && std::memcmp(image + 8, "WAVE", 4) == 0)
        return WaveChunksFit(image, n);
    if (n >= 4 && std::memcmp(image, ".snd", 4) == 0) return AuDataFits(image, n);
    return true;
}

}  // namespace audio
