// Seeds for the resource fuzz target: one small valid input of each reader
// (the first byte picks it, in the order of ResourceFileFuzz.cpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/AudioFiles.h"

namespace {

void Seed(const std::string& folder, const char* name, uint8_t reader, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes{reader};
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteBytes(folder + "/" + name, bytes);
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A physics record as the package's object record holds it (see
// ResourceFileFuzz.cpp): the words, then the points.
struct Shape {
    int32_t enabled, sensor, kind;
    float density, restitution;
    int32_t group;
    float linear, angular;
    float friction;
    int32_t awake, kinematic;
    std::vector<float> points;  // x, y pairs
};

void PutWord(std::vector<uint8_t>& out, const void* word) {
    const uint8_t* b = static_cast<const uint8_t*>(word);
    out.insert(out.end(), b, b + 4);
}

std::vector<uint8_t> ShapeBytes(const std::vector<Shape>& shapes) {
    std::vector<uint8_t> out;
    for (const Shape& s : shapes) {
        const int32_t count = int32_t(s.points.size() / 2);
        for (const void* w : {static_cast<const void*>(&s.enabled), static_cast<const void*>(&s.sensor),
                              static_cast<const void*>(&s.kind), static_cast<const void*>(&s.density),
                              static_cast<const void*>(&s.restitution), static_cast<const void*>(&s.group),
                              static_cast<const void*>(&s.linear), static_cast<const void*>(&s.angular),
                              static_cast<const void*>(&count), static_cast<const void*>(&s.friction),
                              static_cast<const void*>(&s.awake), static_cast<const void*>(&s.kinematic)})
            PutWord(out, w);
        for (const float& f : s.points) PutWord(out, &f);
    }
    return out;
}

// The tone as an MP3 file, made by lame (installed with the build's
// dependencies); empty when it did not run.
std::vector<uint8_t> ToneMp3(const std::string& folder, const ToneShape& tone) {
    const std::string wav = folder + "/.tone.wav", mp3 = folder + "/.tone.mp3";
    WriteBytes(wav, ToneWav(tone));
    const std::string command = "lame --quiet -m m -b 32 '" + wav + "' '" + mp3 + "'";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) bytes = FileBytes(mp3.c_str());
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The font the font tests use, when the machine has it.
    std::vector<uint8_t> font = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!font.empty()) Seed(folder, "font", 0, font);
    ToneShape tone{};
    tone.rate = 8000;
    tone.seconds = 0.1;
    Seed(folder, "ogg-stream", 1, ToneOgg(tone));
    Seed(folder, "model", 2, Text("100\n5\n0 4 0 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0\n2 1 0 0 0 0 0 0 0 0 0\n"
                                   "2 0 1 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n"));
    Seed(folder, "json", 3, Text(R"({"a": [1, 2.5, "three", null, true], "b": {"c": {}}})"));
    Seed(folder, "debug-info", 4, Text(std::string("FORM") + std::string(4, '\0')));
    Seed(folder, "extension-table", 5, std::vector<uint8_t>(4, 0));
    Seed(folder, "external-define", 6, {'f', 'n', 0, 0, 1, 2, 1, 0});
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Key: value\r\n\r\nhello";
    Seed(folder, "http-text", 7, Text(reply));
    Seed(folder, "http-buffer", 8, Text(reply));
    Seed(folder, "http-file", 9, Text(reply));
    Seed(folder, "http-chunked", 7, Text("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
    Seed(folder, "http-cut", 7, Text("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes."));
    Seed(folder, "wav", 10, ToneWav(tone));
    ToneShape stereo = tone;
    stereo.channels = 2;
    Seed(folder, "wav-stereo", 10, ToneWav(stereo));
    if (std::vector<uint8_t> mp3 = ToneMp3(folder, tone); !mp3.empty()) Seed(folder, "mp3", 11, mp3);
    else std::fprintf(stderr, "resource-fuzz-seeds: no MP3 seed (lame did not run)\n");
    const Shape circle{1, 0, 0, 0.5f, 0.1f, 0, 0.1f, 0.1f, 0.2f, 1, 0, {0, 0, 5, 0}};
    const Shape box{1, 0, 1, 0, 0.5f, 0, 0, 0, 0.5f, 1, 0, {-100, -5, 100, -5, 100, 5, -100, 5}};
    const Shape hexagon{1, 1, 2, 1, 0, -1, 0, 0, 0.3f, 0, 1, {10, 0, 5, 8, -5, 8, -10, 0, -5, -8, 5, -8}};
    Seed(folder, "physics-circle-box", 12, ShapeBytes({circle, box}));
    Seed(folder, "physics-polygons", 12, ShapeBytes({hexagon, hexagon}));
    // A kinematic floor reaching thousands of millions of kilometres, as the
    // fuzzer once found it: the ball's time of impact with it overflowed the
    // library's distance products and stopped the process.
    const Shape farFloor{1, 0, 1, 0, 0x1.0cp-133f, 0, 0, 0, 0x1.ee6p-136f, -858980352, -858964532,
                         {0x1.1ee6p-132f, -0x1.9ap+26f, 0x1.3e4cp-133f, 0, 0x1.fffep+42f, 0x1.7a0d82p-126f,
                          -0x1.9ap+26f, -0x1.9a8d98p+30f, 0x1.1ee6p-132f, -0x1.9ap+26f, 0x1.3e4cp-133f, 0, 0,
                          0x1.007ep-126f, 0x1.4p-126f, 0x1.f8p-136f, 0, 0}};
    Seed(folder, "physics-far-floor", 12, ShapeBytes({circle, farFloor}));
    return 0;
}
