// Seeds for the audio group fuzz target: group files written by the
// package writer from the fuzz game's description with the tone of the
// tests' sound-file writer as each sound's audio.
#include <cstdio>
#include <string>
#include <vector>

#include "support/AudioFiles.h"
#include "tools/AudioGroupFuzz/AudioGroupGame.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace {

// The fuzz game with audio files for its three sounds (WAV, Ogg, Ogg).
bool WriteSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& wav,
               const std::vector<uint8_t>& ogg) {
    WriteBytes(folder + "/.seed.wav", wav);
    WriteBytes(folder + "/.seed.ogg", ogg);
    std::string text = audiogroupfuzz::kGame;
    const auto withAudio = [&](const std::string& section, const char* file) {
        const size_t at = text.find(section);
        text.insert(at + section.size(), std::string("\naudio = ") + file);
    };
    withAudio("[sound snd_wav]", ".seed.wav");
    withAudio("[sound snd_compressed]", ".seed.ogg");
    withAudio("[sound snd_decompressed]", ".seed.ogg");
    packagewriter::PackageDesc desc;
    std::string error;
    const bool parsed = packagewriter::ParseDescription(text, folder, desc, error);
    std::remove((folder + "/.seed.wav").c_str());
    std::remove((folder + "/.seed.ogg").c_str());
    if (!parsed) {
        std::fprintf(stderr, "audio-group-fuzz-seeds: %s\n", error.c_str());
        return false;
    }
    WriteBytes(folder + "/" + name, packagewriter::WriteAudioGroupFile(desc, 1));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: audio-group-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    ToneShape mono{};
    mono.rate = 8000;
    mono.seconds = 0.05;
    ToneShape stereo = mono;
    stereo.channels = 2;
    stereo.rate = 22050;
    const bool written = WriteSeed(folder, "mono", ToneWav(mono), ToneOgg(mono)) &&
                         WriteSeed(folder, "stereo", ToneWav(stereo), ToneOgg(stereo));
    return written ? 0 : 1;
}
