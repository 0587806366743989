// Seeds for the resource fuzz target: one small valid input of each reader
// (the first byte picks it, in the order of ResourceFileFuzz.cpp).
#include <cstdint>
#include <cstdio>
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
    return 0;
}
