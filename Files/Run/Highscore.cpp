#include "Files/Run/Highscore.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Platform/MemoryManager.h"

HighscoreTable g_Highscores;

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint8_t kTag[4] = {'H', 'I', 'S', 'C'};
constexpr uint32_t kHeaderSize = 8;
// Names longer than this end the reading of a file.
constexpr uint32_t kMaxNameLength = 256;
constexpr uint8_t kNamePad = 0xF0;

HighscoreTexts g_Texts;

char* CopyText(const char* text, size_t length) {
    char* out = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(out, text, length);
    out[length] = 0;
    return out;
}

bool InRange(int32_t position) { return position >= 1 && position <= kHighscoreEntries; }

void SetEntry(HighscoreEntry& e, const char* name, int32_t value) {
    MEM_FREE(e.name);
    e.name = name ? CopyText(name, std::strlen(name)) : nullptr;
    e.value = value;
}

uint32_t Padded(uint32_t n) { return (n + 3) & ~3u; }

// The bytes of an entry's name that are written. No name is written as an
// empty one, a length of 0 and the value: an empty name reads back as no
// name, and writing its value as 0 would lose that player's score at the
// next save. A longer name than reading takes is cut (at a character's
// start), or the next run would read none of the entries from it on.
uint32_t NameLength(const HighscoreEntry& e) {
    if (!e.name) return 0;
    size_t n = std::strlen(e.name);
    if (n <= kMaxNameLength) return uint32_t(n);
    n = kMaxNameLength;
    while (n > 0 && (uint8_t(e.name[n]) & 0xC0) == 0x80) --n;
    return uint32_t(n);
}

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The file's bytes with the position of the next read; every read checks
// what remains, so an edited file can end anywhere.
struct Cursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
    bool Word(uint32_t& out) {
        if (size - at < 4) return false;
        out = Load32(data + at);
        at += 4;
        return true;
    }
    bool Skip(uint64_t n) {
        if (size - at < n) return false;
        at += n;
        return true;
    }
};

}  // namespace

HighscoreTexts& Highscore_Texts() {
    if (g_Texts.font == nullptr) {
        g_Texts.font = RefString_New("Times New Roman");
        g_Texts.caption = RefString_New("Top Ten Players");
        g_Texts.nobody = RefString_New("<nobody>");
        g_Texts.hint = RefString_New("press <Escape> to close");
    }
    return g_Texts;
}

void Highscore_SetText(RefString** slot, const char* text) {
    RefString* fresh = RefString_New(text ? text : "");
    RefString_ReleaseOrNull(*slot);
    *slot = fresh;
}

void Highscore_Init() { Highscore_Clear(); }

void Highscore_Clear() {
    const RefString* text = Highscore_Texts().nobody;
    const char* nobody = text && text->text ? text->text : "";
    for (HighscoreEntry& e : g_Highscores.entries) SetEntry(e, nobody, 0);
}

void Highscore_Add(const char* name, int32_t value) {
    HighscoreEntry* e = g_Highscores.entries;
    int32_t i = 0;
    while (i < kHighscoreEntries && e[i].value >= value) ++i;
    if (i == kHighscoreEntries) return;
    g_Highscores.lastAdded = i;
    MEM_FREE(e[kHighscoreEntries - 1].name);
    std::memmove(e + i + 1, e + i, sizeof(HighscoreEntry) * size_t(kHighscoreEntries - 1 - i));
    e[i].name = nullptr;
    SetEntry(e[i], name ? name : "", value);
    g_Highscores.dirty = true;
}

int32_t Highscore_GetValue(int32_t position) {
    return InRange(position) ? g_Highscores.entries[position - 1].value : 0;
}

const char* Highscore_GetName(int32_t position) {
    return InRange(position) ? g_Highscores.entries[position - 1].name : nullptr;
}

bool Highscore_ReadFile(const char* path) {
    int32_t size = 0;
    uint8_t* data = path ? LoadSave_ReadFile(path, &size) : nullptr;
    if (data == nullptr) return false;
    Cursor c{data, uint64_t(size), 0};
    // A file that does not start with the tag, or is shorter than it says,
    // is not ours: the table stays as it is.
    bool ok = size >= int32_t(kHeaderSize) && std::memcmp(data, kTag, 4) == 0 && Load32(data + 4) <= uint32_t(size);
    if (ok) {
        c.at = kHeaderSize;
        for (HighscoreEntry& e : g_Highscores.entries) {
            // An entry that does not fit ends the reading; it and the
            // following ones keep what they held.
            Cursor next = c;
            uint32_t n = 0, value = 0;
            if (!next.Word(n) || n > kMaxNameLength) break;
            const char* name = reinterpret_cast<const char*>(data + next.at);
            if (n > 0 && !next.Skip(Padded(n))) break;
            if (!next.Word(value)) break;
            MEM_FREE(e.name);
            e.name = n > 0 ? CopyText(name, n) : nullptr;
            e.value = int32_t(value);
            c = next;
        }
        g_Highscores.dirty = false;
    }
    MEM_FREE(data);
    return ok;
}

bool Highscore_WriteFile(const char* path) {
    uint32_t size = kHeaderSize;
    for (const HighscoreEntry& e : g_Highscores.entries) size += 4 + Padded(NameLength(e)) + 4;
    uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size));
    std::memcpy(bytes, kTag, 4);
    Store32(bytes + 4, size);
    uint32_t at = kHeaderSize;
    for (const HighscoreEntry& e : g_Highscores.entries) {
        uint32_t n = NameLength(e);
        Store32(bytes + at, n);
        if (n > 0) std::memcpy(bytes + at + 4, e.name, n);
        std::memset(bytes + at + 4 + n, kNamePad, Padded(n) - n);
        at += 4 + Padded(n);
        Store32(bytes + at, uint32_t(e.value));
        at += 4;
    }
    bool ok = path != nullptr && path[0] != 0 && LoadSave_WriteResolvedFile(path, bytes, int32_t(size));
    MEM_FREE(bytes);
    if (!ok) {
        // The table stays marked, so a later save may still keep it.
        g_OutputConsole.Output("WARNING: the highscores could not be written to \"%s\"\n", path ? path : "");
        return false;
    }
    g_Highscores.dirty = false;
    return true;
}

void Highscore_Load() {
    std::string path = LoadSave_ResolveSavePath(kFileName);
    if (!path.empty()) Highscore_ReadFile(path.c_str());
}

bool Highscore_Save() {
    if (!g_Highscores.dirty) return true;
    std::string path = LoadSave_ResolveSavePath(kFileName);
    if (path.empty()) {
        g_OutputConsole.Output("WARNING: the highscores could not be written: no save area for \"%s\"\n", kFileName);
        return false;
    }
    return Highscore_WriteFile(path.c_str());
}

void Highscore_Free() {
    for (HighscoreEntry& e : g_Highscores.entries) {
        MEM_FREE(e.name);
        e = {nullptr, 0};
    }
    g_Highscores.dirty = false;
    g_Highscores.lastAdded = 0;
    for (RefString** s : {&g_Texts.font, &g_Texts.caption, &g_Texts.nobody, &g_Texts.hint}) {
        RefString_ReleaseOrNull(*s);
        *s = nullptr;
    }
}
