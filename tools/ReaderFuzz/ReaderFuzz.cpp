// libFuzzer target over the readers that take data a player can edit or
// that arrives from outside: the container text forms, JSON, ini text and
// files, base64, buffer files, zip archives and the memory stream. The first
// byte picks the reader (ReaderFuzzKinds.h), the rest is the data. Readers
// are called as a game calls them, through the builtins by name, so argument
// handling is covered too. Nothing may crash, read out of bounds, hang or
// keep a memory-manager block once what the reader made is freed, and what
// a reader wrote must read back the same.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/IniFile.h"
#include "Files/Support/Base64.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DsMapSecure.h"
#include "Files/Support/MemoryStream.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"
#include "tools/ReaderFuzz/ReaderCalls.h"
#include "tools/ReaderFuzz/ReaderFuzzKinds.h"

namespace {

// A broken promise of a reader: stop where libFuzzer can see it.
void Require(bool holds) {
    if (!holds) __builtin_trap();
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

// ---- containers ----

struct ContainerCalls {
    const char* create;
    const char* read;
    const char* write;
    const char* destroy;
};

const ContainerCalls& CallsOf(ReaderKind kind) {
    static const ContainerCalls kCalls[] = {
        {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy"},
        {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy"},
        {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy"},
        {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy"},
        {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy"},
        {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy"},
    };
    return kCalls[kind - READER_DS_LIST];
}

OwnedValue CreateContainer(const ContainerCalls& calls) {
    if (std::strcmp(calls.create, "ds_grid_create") == 0) return Call(calls.create, {1, 1});
    return Call(calls.create);
}

// Reads the text into a new container and writes it out again.
std::string ReadAndWrite(const ContainerCalls& calls, const std::string& text, bool legacy) {
    OwnedValue id = CreateContainer(calls);
    std::vector<OwnedValue> args = {id, text};
    if (legacy) args.push_back(1);
    Call(calls.read, args);
    std::string written = Call(calls.write, {id}).Text();
    Call(calls.destroy, {id});
    return written;
}

// Every container the readers made was destroyed through its builtin, so
// every slot must be empty again: a child left behind is lost to the game.
void RequireNoContainers() {
    for (const DsTable& table : g_DsTables) {
        for (int32_t i = 0; i < table.count; ++i) Require(table.items == nullptr || table.items[i] == nullptr);
    }
}

void ReadContainer(ReaderKind kind, uint8_t flags, const uint8_t* data, size_t size) {
    const ContainerCalls& calls = CallsOf(kind);
    std::string text = (flags & READER_FLAG_RAW) ? ToHex(data, size) : std::string(reinterpret_cast<const char*>(data), size);
    bool legacy = (flags & READER_FLAG_VARIANT) != 0 && kind != READER_DS_MAP;
    std::string written = ReadAndWrite(calls, text, legacy);
    // What the writer made reads back to the same text.
    Require(ReadAndWrite(calls, written, false) == written);
    RequireNoContainers();
}

// ---- JSON ----

std::string DecodeAndEncode(const std::string& text) {
    OwnedValue map = Call("json_decode", {text});
    if (map.Id() < 0) return "";
    std::string encoded = Call("json_encode", {map}).Text();
    Call("ds_map_destroy", {map});
    return encoded;
}

void ReadJson(const uint8_t* data, size_t size) {
    std::string encoded = DecodeAndEncode(std::string(reinterpret_cast<const char*>(data), size));
    if (!encoded.empty()) Require(DecodeAndEncode(encoded) == encoded);
    RequireNoContainers();
}

// The machine-bound map file: this machine's header, then the data as the
// base64 body, so that the body's decoder and the JSON behind it are reached.
std::string s_secureHeader;

void MakeSecureHeader() {
    OwnedValue map = Call("ds_map_create");
    Call("ds_map_secure_save", {map, "header.dat"});
    Call("ds_map_destroy", {map});
    FILE* file = fopen((ReaderCalls_SaveArea() + "header.dat").c_str(), "rb");
    char header[kDsMapSecureHeaderLength];
    if (file == nullptr || fread(header, 1, sizeof header, file) != sizeof header) abort();
    fclose(file);
    s_secureHeader.assign(header, sizeof header);
}

void ReadSecureMap(const uint8_t* data, size_t size) {
    std::string file = s_secureHeader + std::string(reinterpret_cast<const char*>(data), size);
    if (!ReaderCalls_WriteSaveFile("fuzz.dat", reinterpret_cast<const uint8_t*>(file.data()), file.size())) return;
    OwnedValue map = Call("ds_map_secure_load", {"fuzz.dat"});
    if (map.Id() >= 0) Call("ds_map_destroy", {map});
    RequireNoContainers();
}

// ---- ini ----

std::string OpenAndClose(const std::string& text) {
    Call("ini_open_from_string", {text});
    return Call("ini_close").Text();
}

void ReadIniText(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Call("ini_open_from_string", {text});
    Call("ini_read_string", {"a", "b", "none"});
    Call("ini_read_real", {"a", "b", 0});
    Call("ini_section_exists", {"a"});
    Call("ini_key_exists", {"a", "b"});
    std::string once = Call("ini_close").Text();
    // Rewriting reverses the order of sections and keys: twice restores it.
    Require(OpenAndClose(OpenAndClose(once)) == once);
}

// The file is read, a key is written and the file saved; opened again, the
// key must be there with its value whatever else the file held.
void ReadIniFile(uint8_t flags, const uint8_t* data, size_t size) {
    if (!ReaderCalls_WriteSaveFile("fuzz.ini", data, size)) return;
    Call("ini_open", {"fuzz.ini"});
    Call("ini_read_string", {"a", "b", "none"});
    bool changed = (flags & READER_FLAG_VARIANT) != 0;
    if (changed) Call("ini_write_string", {"fuzz section", "fuzz key", "fuzz value"});
    Call("ini_close");
    if (!changed) return;
    Call("ini_open", {"fuzz.ini"});
    Require(Call("ini_read_string", {"fuzz section", "fuzz key", "lost"}).Text() == "fuzz value");
    Call("ini_close");
}

// ---- base64 and buffers ----

// A small signed number from a byte, for offsets and counts that land near
// the edges of small buffers.
int Small(uint8_t byte) { return static_cast<int8_t>(byte) / 4; }

void ReadBase64(uint8_t flags, const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (flags & READER_FLAG_VARIANT) {
        int room = size > 0 ? data[0] % 32 + 1 : 1;
        OwnedValue buffer = Call("buffer_create", {room, size > 1 ? data[1] % 4 : 1, 1});
        Call("buffer_base64_decode_ext", {buffer, text, size > 2 ? Small(data[2]) : 0});
        Call("buffer_delete", {buffer});
    } else {
        OwnedValue buffer = Call("buffer_base64_decode", {text});
        OwnedValue length = Call("buffer_get_size", {buffer});
        Call("buffer_base64_encode", {buffer, 0, length});
        Call("buffer_delete", {buffer});
    }
    // The decoder itself, into a block of exactly the size it is told.
    size_t room = size > 0 ? data[0] % 16 + 1 : 1;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(room));
    Require(Base64_Decode(text.c_str(), room, block, (flags & READER_FLAG_VARIANT) != 0) < room);
    MEM_FREE(block);
}

void ReadBufferFile(const uint8_t* data, size_t size) {
    if (!ReaderCalls_WriteSaveFile("fuzz.bin", data, size)) return;
    OwnedValue loaded = Call("buffer_load", {"fuzz.bin"});
    Call("buffer_get_size", {loaded});
    Call("buffer_delete", {loaded});
    auto at = [&](size_t i) { return i < size ? data[i] : uint8_t(0); };
    OwnedValue buffer = Call("buffer_create", {at(0) % 32 + 1, at(1) % 4, 1});
    Call("buffer_load_ext", {buffer, "fuzz.bin", Small(at(2))});
    Call("buffer_load_partial", {buffer, "fuzz.bin", Small(at(3)), Small(at(4)), Small(at(5))});
    Call("buffer_delete", {buffer});
}

// ---- zip ----

void ReadZip(const uint8_t* data, size_t size) {
    if (!ReaderCalls_WriteSaveFile("fuzz.zip", data, size)) return;
    Call("zip_unzip", {"fuzz.zip", "unzipped/"});
    Directory_DeleteTree((ReaderCalls_SaveArea() + "unzipped").c_str());
}

// ---- memory stream ----

// Each step reads an operation byte from the stream itself, so the data
// decides what is read where. Bounded: a seek back could loop for ever. The
// step budget is shared by the nested streams, or they would multiply it.
void RunStream(CStream* stream, int depth, int& steps) {
    uint8_t op = 0;
    for (; steps > 0 && stream->Read(&op, 1) == 1; --steps) {
        switch (op % 3) {
        case 0:
            stream->ReadInteger();
            break;
        case 1: {
            CStream* inflated = ZDecompressStream(stream, 1 << 20);
            if (inflated != nullptr && depth < 4) RunStream(inflated, depth + 1, steps);
            CStream::Delete(inflated);
            break;
        }
        default: {
            int32_t offset = stream->ReadInteger();
            uint8_t origin = 0;
            stream->Read(&origin, 1);
            stream->Seek(offset, origin % 4);
            break;
        }
        }
        Require(stream->GetPosition() >= 0 && stream->GetPosition() <= stream->GetSize());
    }
}

void ReadStream(uint8_t, const uint8_t* data, size_t size) {
    CStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    int steps = 4096;
    RunStream(&stream, 0, steps);
}

// ---- arguments ----

// Each call: a builtin byte, an argument-count byte for builtins that take
// any number, then per argument a kind byte (and a length byte for texts). Live containers and a buffer
// with id 0 exist, so small numbers reach real objects.
void CallWithArguments(const uint8_t* data, size_t size) {
    static const char* const kBuiltins[] = {
        "ds_list_read", "ds_map_read", "ds_grid_read", "ds_queue_read", "ds_stack_read", "ds_priority_read",
        "json_decode", "json_encode", "ini_open_from_string", "ini_open", "ini_read_string", "ini_read_real",
        "ini_write_string", "ini_key_delete", "ini_section_delete", "ini_close", "buffer_base64_decode",
        "buffer_base64_decode_ext", "buffer_load", "buffer_load_ext", "buffer_load_partial", "zip_unzip",
        "ds_map_secure_load", "ds_map_secure_save",
    };
    constexpr size_t kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];
    std::vector<OwnedValue> live;
    for (ReaderKind kind = READER_DS_LIST; kind <= READER_DS_PRIORITY; kind = ReaderKind(kind + 1)) {
        live.push_back(CreateContainer(CallsOf(kind)));
    }
    live.push_back(Call("buffer_create", {16, 1, 1}));
    size_t at = 0;
    auto next = [&]() { return at < size ? data[at++] : uint8_t(0); };
    for (int calls = 0; calls < 16 && at < size; ++calls) {
        const char* name = kBuiltins[next() % kBuiltinCount];
        // Verified code passes exactly the registered count; the kinds are
        // checked only at run time.
        int32_t fixed = BuiltinArgumentCount(name);
        std::vector<OwnedValue> args(fixed >= 0 ? size_t(fixed) : next() % 6);
        for (OwnedValue& arg : args) {
            uint8_t kind = next();
            switch (kind % 8) {
            case 0: arg = OwnedValue(Small(next())); break;
            case 1: {
                size_t n = std::min<size_t>(next() % 64, size - at);
                arg = OwnedValue(std::string(reinterpret_cast<const char*>(data + at), n));
                at += n;
                break;
            }
            case 2: RValue_Free(&arg.v); RValue_InitUndefined(&arg.v); break;
            case 3: RValue_Free(&arg.v); RValue_InitInt64(&arg.v, Small(next())); break;
            case 4: RValue_Free(&arg.v); RValue_InitBool(&arg.v, (kind & 8) != 0); break;
            case 5: RValue_Free(&arg.v); RValue_InitPtr(&arg.v, nullptr); break;
            case 6: RValue_Free(&arg.v); RValue_InitInt32(&arg.v, Small(next())); break;
            default: arg = OwnedValue(double(kind) * 1e300); break;
            }
        }
        Call(name, args);
    }
}

// Everything a reader may have left: the open ini, buffers, containers,
// files of the save area, the last error report.
void ForgetEverything() {
    Ini_CloseOpenFile();
    Buffer_DeleteAll();
    DsTables_FreeAll();
    const std::string& save = ReaderCalls_SaveArea();
    Directory_DeleteTree(save.c_str());
    Directory_CreateTree(save.c_str());
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    g_ErrorOccurred = false;
    g_ErrorTerminating = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReaderCalls_Setup();
    MakeSecureHeader();
    ForgetEverything();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    int64_t blocks = MemoryManager::BlocksInUse();
    ReaderKind kind = Reader_FromByte(data[0]);
    uint8_t flags = data[0] & (READER_FLAG_RAW | READER_FLAG_VARIANT);
    const uint8_t* rest = data + 1;
    size_t length = size - 1;
    switch (kind) {
    case READER_DS_LIST:
    case READER_DS_MAP:
    case READER_DS_GRID:
    case READER_DS_QUEUE:
    case READER_DS_STACK:
    case READER_DS_PRIORITY: ReadContainer(kind, flags, rest, length); break;
    case READER_JSON: ReadJson(rest, length); break;
    case READER_SECURE_MAP: ReadSecureMap(rest, length); break;
    case READER_INI_TEXT: ReadIniText(rest, length); break;
    case READER_INI_FILE: ReadIniFile(flags, rest, length); break;
    case READER_BASE64: ReadBase64(flags, rest, length); break;
    case READER_BUFFER_LOAD: ReadBufferFile(rest, length); break;
    case READER_ZIP: ReadZip(rest, length); break;
    case READER_STREAM: ReadStream(flags, rest, length); break;
    case READER_ARGUMENTS: CallWithArguments(rest, length); break;
    case READER_COUNT: break;
    }
    ForgetEverything();
    Require(MemoryManager::BlocksInUse() == blocks);
    return 0;
}
