// Writes the reader fuzz target's seeds: small valid inputs of every reader,
// made by the writers the game itself uses (the container and JSON writers,
// the ini writer, the base64 encoder, libzip, the memory stream), each behind
// the byte that picks its reader.
//   reader-fuzz-seeds <output directory>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/DsMapSecure.h"
#include "Files/Support/MemoryStream.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"
#include "tools/ReaderFuzz/ReaderCalls.h"
#include "tools/ReaderFuzz/ReaderFuzzKinds.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string s_outputDirectory;
int s_failures = 0;

void WriteSeed(ReaderKind kind, uint8_t flags, const Bytes& payload) {
    static int counter = 0;
    std::string path = s_outputDirectory + "/" + Reader_Name(kind) + "_" + std::to_string(counter++) + ".seed";
    FILE* file = fopen(path.c_str(), "wb");
    uint8_t first = static_cast<uint8_t>(kind | flags);
    bool ok = file != nullptr && fwrite(&first, 1, 1, file) == 1 &&
              (payload.empty() || fwrite(payload.data(), 1, payload.size(), file) == payload.size());
    if (file == nullptr || fclose(file) != 0 || !ok) {
        fprintf(stderr, "reader-fuzz-seeds: cannot write %s\n", path.c_str());
        ++s_failures;
    }
}

void WriteSeed(ReaderKind kind, uint8_t flags, const std::string& text) {
    WriteSeed(kind, flags, Bytes(text.begin(), text.end()));
}

Bytes ReadSaveFile(const char* name) {
    FILE* file = fopen((ReaderCalls_SaveArea() + name).c_str(), "rb");
    Bytes bytes;
    uint8_t chunk[4096];
    size_t n = 0;
    while (file != nullptr && (n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (file != nullptr) fclose(file);
    if (bytes.empty()) {
        fprintf(stderr, "reader-fuzz-seeds: nothing written to %s\n", name);
        ++s_failures;
    }
    return bytes;
}

Bytes FromHex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Both forms of a container text: as written, and as the raw bytes the
// target turns back into hexadecimal.
void WriteContainerSeeds(ReaderKind kind, const OwnedValue& container, const char* writer) {
    std::string text = Call(writer, {container}).Text();
    WriteSeed(kind, 0, text);
    if (kind != READER_DS_MAP) WriteSeed(kind, READER_FLAG_RAW, FromHex(text));
}

void WriteContainers() {
    OwnedValue list = Call("ds_list_create");
    Call("ds_list_add", {list, 1.5, "two", -3});
    WriteContainerSeeds(READER_DS_LIST, list, "ds_list_write");

    OwnedValue map = Call("ds_map_create");
    Call("ds_map_add", {map, "key", 1});
    Call("ds_map_add", {map, 2, "value"});
    WriteContainerSeeds(READER_DS_MAP, map, "ds_map_write");

    OwnedValue grid = Call("ds_grid_create", {2, 2});
    Call("ds_grid_set", {grid, 0, 0, "a"});
    Call("ds_grid_set", {grid, 1, 1, 5});
    WriteContainerSeeds(READER_DS_GRID, grid, "ds_grid_write");

    OwnedValue queue = Call("ds_queue_create");
    Call("ds_queue_enqueue", {queue, 1, "b"});
    WriteContainerSeeds(READER_DS_QUEUE, queue, "ds_queue_write");

    OwnedValue stack = Call("ds_stack_create");
    Call("ds_stack_push", {stack, "c", 2});
    WriteContainerSeeds(READER_DS_STACK, stack, "ds_stack_write");

    OwnedValue priority = Call("ds_priority_create");
    Call("ds_priority_add", {priority, "x", 3});
    Call("ds_priority_add", {priority, 4, 1});
    WriteContainerSeeds(READER_DS_PRIORITY, priority, "ds_priority_write");

    // Nested containers travel as JSON.
    OwnedValue inner = Call("ds_list_create");
    Call("ds_list_add", {inner, 1, "s", 2.25});
    OwnedValue outer = Call("ds_map_create");
    Call("ds_map_add_list", {outer, "list", inner});
    Call("ds_map_add", {outer, "n", 2.5});
    WriteSeed(READER_JSON, 0, Call("json_encode", {outer}).Text());
    WriteSeed(READER_JSON, 0, std::string("[1, \"a\", {\"b\": null, \"c\": [true, false]}]"));
    WriteSeed(READER_JSON, 0, std::string("plain"));

    // The target puts this machine's header in front of the body.
    Call("ds_map_secure_save", {outer, "seed.dat"});
    Bytes secure = ReadSaveFile("seed.dat");
    if (secure.size() > size_t(kDsMapSecureHeaderLength)) {
        WriteSeed(READER_SECURE_MAP, 0, Bytes(secure.begin() + kDsMapSecureHeaderLength, secure.end()));
    }
}

void WriteIni() {
    Call("ini_open_from_string", {""});
    Call("ini_write_string", {"a", "b", "text"});
    Call("ini_write_real", {"section", "key", 1.5});
    std::string written = Call("ini_close").Text();
    std::string handwritten = "; comment\n[a]\nb = \"quoted value\"\nc='single' # note\n\n[empty]\n";
    for (const std::string& text : {written, handwritten}) {
        WriteSeed(READER_INI_TEXT, 0, text);
        WriteSeed(READER_INI_FILE, 0, text);
        WriteSeed(READER_INI_FILE, READER_FLAG_VARIANT, text);
    }
}

void WriteBuffers() {
    OwnedValue buffer = Call("buffer_create", {8, 1, 1});
    for (int byte : {0, 1, 127, 128, 255, 42, 7}) Call("buffer_write", {buffer, 1, byte});
    std::string text = Call("buffer_base64_encode", {buffer, 0, 7}).Text();
    WriteSeed(READER_BASE64, 0, text);
    WriteSeed(READER_BASE64, READER_FLAG_VARIANT, text);
    WriteSeed(READER_BASE64, 0, std::string("QQ=="));
    WriteSeed(READER_BUFFER_LOAD, 0, Bytes{8, 2, 1, 0xFF, 0xFE, 4, 5, 6, 7, 8, 9});
}

// An archive with a folder and two files, made by libzip in the save area.
void WriteZip() {
    std::string path = ReaderCalls_SaveArea() + "seed.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        fprintf(stderr, "reader-fuzz-seeds: cannot make a zip archive\n");
        ++s_failures;
        return;
    }
    static const char kText[] = "hello hello hello hello";
    zip_dir_add(archive, "folder", ZIP_FL_ENC_UTF_8);
    zip_file_add(archive, "folder/a.txt", zip_source_buffer(archive, kText, sizeof kText - 1, 0), ZIP_FL_ENC_UTF_8);
    zip_file_add(archive, "b.bin", zip_source_buffer(archive, kText, 3, 0), ZIP_FL_ENC_UTF_8);
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        ++s_failures;
        return;
    }
    WriteSeed(READER_ZIP, 0, ReadSaveFile("seed.zip"));
}

// A stream whose operation bytes (see the target) are each followed by what
// that operation reads: a number, a zlib block holding another operation,
// and a seek.
void WriteStream() {
    CStream stream;
    auto op = [&](uint8_t code) { stream.WriteBuffer(&code, 1); };
    op(0);
    stream.WriteInteger(-7);
    op(1);
    const uint8_t inner[5] = {0, 99, 0, 0, 0};
    uLongf size = compressBound(sizeof inner);
    Bytef deflated[64];
    compress(deflated, &size, inner, sizeof inner);
    stream.WriteInteger(int32_t(size));
    stream.WriteBuffer(deflated, int64_t(size));
    op(2);
    stream.WriteInteger(-4);
    const uint8_t fromCurrent = 1;
    stream.WriteBuffer(&fromCurrent, 1);
    Bytes bytes(stream.GetData(), stream.GetData() + stream.GetPosition());
    WriteSeed(READER_STREAM, 0, bytes);
}

// Calls as the target reads them: builtin, then kind and data per argument
// (kind 0 a small number, 1 a text with its length byte).
void WriteArguments() {
    WriteSeed(READER_ARGUMENTS, 0, Bytes{0, 0, 0, 1, 4, '0', '0', '0', '0'});
    WriteSeed(READER_ARGUMENTS, 0, Bytes{6, 1, 7, '{', '"', 'a', '"', ':', '1', '}', 16, 1, 4, 'Q', 'Q', '=', '='});
    WriteSeed(READER_ARGUMENTS, 0, Bytes{20, 0, 0, 1, 3, 'a', '.', 'b', 0, 1, 0, 2, 0, 200});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: reader-fuzz-seeds <output directory>\n");
        return 2;
    }
    s_outputDirectory = argv[1];
    if (!Directory_CreateTree(s_outputDirectory.c_str()) && !Directory_Exists(s_outputDirectory.c_str())) {
        fprintf(stderr, "reader-fuzz-seeds: cannot make %s\n", argv[1]);
        return 1;
    }
    ReaderCalls_Setup();
    WriteContainers();
    WriteIni();
    WriteBuffers();
    WriteZip();
    WriteStream();
    WriteArguments();
    return s_failures == 0 ? 0 : 1;
}
