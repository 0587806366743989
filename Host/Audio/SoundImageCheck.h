// The lengths a sound file image announces, checked before the image goes
// to the loader library: the library allocates what a length announces and,
// for a data chunk a little longer than the image, reads past its end.
#pragma once

#include <cstdint>

namespace audio {

// False when a RIFF WAVE image has no data chunk or a chunk (up to and
// including its data chunk) longer than the bytes after the chunk's
// header, or an AU image
// has its data offset or data size past the end. Other images are left to
// the loader, which refuses what it does not know.
bool SoundImage_LengthsFit(const uint8_t* image, int32_t length);

}  // namespace audio
