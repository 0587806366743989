/*
 * Turns the options chunk of a package into g_GameOptions. One table of rows drives both the
 * defaults and the load, so each option's place in the two layouts, its default and its target
 * field stand together. Option_Load works in two passes: it first checks sizes, the constant count
 * and every text offset, and only then writes, so a refused chunk leaves the current options as
 * they were. The constants are copies this code frees itself, while text26 points into the package
 * and must be cleared with Option_Free before anyone could read it after the package is gone.
 */
#include "Files/Option/Option.h"

#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Graphics/WindowMapping.h"
#include "Platform/MemoryManager.h"

GameOptions g_GameOptions;
bool g_NewAudio = false;
bool g_ForceWindowed = false;

namespace {

// One row per option: where the new layout keeps it (a bit, or -1) and
// where the old layout keeps it (a word), with its default.
enum class OptionKind { Flag, Integer, Colour, Text };
// The kind must match the type of the member at field, because Set writes through a cast pointer.
// The new-audio choice has no row: it lives in g_NewAudio, outside the struct, and Option_Load
// sets it by hand.
struct OptionRow {
    OptionKind kind;
    int newBit;        // flag bit in the new layout, -1 for none
    // A flag can have a byte here instead of a bit: flag28 takes a whole word at byte 56.
    int newByte;       // byte of a number in the new layout, -1 for none
    // With -1 the option loads as 0 from an old chunk, not as its default.
    int oldWord;       // word in the old layout, -1 for none
    int64_t fallback;  // default
    size_t field;      // offsetof into GameOptions
};

#define OPT(kind, bit, byte, word, def, member) {OptionKind::kind, bit, byte, word, def, offsetof(GameOptions, member)}
const OptionRow kOptionRows[] = {
    OPT(Flag, 0, -1, 0, 0, fullScreen),
    OPT(Flag, 1, -1, 1, 0, option1),
    OPT(Flag, 3, -1, 3, 0, option3),
    OPT(Flag, 4, -1, 4, 1, showCursor),
    OPT(Integer, -1, 16, 5, 100, option5),
    OPT(Flag, 5, -1, 6, 0, option6),
    OPT(Flag, 6, -1, 7, 0, option7),
    OPT(Colour, -1, 20, 8, 0xFFFFFF, windowColour),
    OPT(Flag, 7, -1, 9, 0, changeDisplayMode),
    OPT(Integer, -1, 24, 10, 0, colourDepth),
    OPT(Integer, -1, 28, 11, 0, resolution),
    OPT(Integer, -1, 32, 12, 0, frequency),
    OPT(Flag, 8, -1, 13, 0, option13),
    OPT(Integer, -1, 36, 14, 0, option14),
    OPT(Flag, 9, -1, 15, 1, altEnterFullScreen),
    OPT(Flag, 10, -1, 16, 1, option16),
    OPT(Flag, 11, -1, 17, 1, option17),
    OPT(Flag, 12, -1, 18, 1, option18),
    OPT(Flag, 13, -1, 19, 1, option19),
    OPT(Flag, 14, -1, 20, 1, option20),
    OPT(Integer, -1, 40, 21, 0, option21),
    OPT(Flag, 15, -1, 22, 0, pauseWhenBehind),
    OPT(Flag, 16, -1, 23, 1, option23),
    OPT(Text, -1, 52, 26, 0, text26),
    OPT(Flag, 17, -1, 27, 0, option27),
    OPT(Flag, -1, 56, 28, 1, flag28),
    OPT(Flag, 18, -1, 29, 1, option29),
    OPT(Flag, 20, -1, 31, 0, option31),
    OPT(Flag, 21, -1, 32, 0, errorsFatal),
    OPT(Flag, 22, -1, 33, 0, unsetVariableError),
    OPT(Flag, 23, -1, 34, 0, option34),
    OPT(Flag, 24, -1, -1, 0, option35),
    OPT(Flag, 25, -1, -1, 0, option36),
};
#undef OPT

// The old layout has 35 option words, so its count sits at byte 140 and the chunk needs at least
// 144 bytes.
constexpr int kOldConstantCountWord = 35;
constexpr int kNewConstantCountByte = 60;
constexpr int kOldNewAudioWord = 2;

// Text rows use only text and the other kinds only value. Colours arrive sign-extended from 32
// bits, and the cast back to uint32_t restores the same bits.
void Set(const OptionRow& row, int64_t value, const char* text) {
    auto* base = reinterpret_cast<uint8_t*>(&g_GameOptions) + row.field;
    switch (row.kind) {
        case OptionKind::Flag: *reinterpret_cast<bool*>(base) = value != 0; break;
        case OptionKind::Integer: *reinterpret_cast<int32_t*>(base) = int32_t(value); break;
        case OptionKind::Colour: *reinterpret_cast<uint32_t*>(base) = uint32_t(value); break;
        case OptionKind::Text: *reinterpret_cast<const char**>(base) = text; break;
    }
}

// A checked text of the package; offset 0 is the empty text.
const char* TextAt(const PackageReader& r, uint32_t offset) {
    // Points into the package without copying, so the offset must already have passed
    // OptionalCString.
    return offset ? reinterpret_cast<const char*>(r.Data() + offset) : "";
}

// The text's leading decimal number, 0 when there is none.
int32_t LeadingNumber(const char* text) {
    // Reading stops at the first character that is no digit, so "12.7" gives 12. Values beyond 32
    // bits are clamped, not wrapped.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// The strings go before the arrays that hold their pointers. Nulling the pointers and the count
// afterwards keeps a second call from freeing the same strings again.
void FreeConstants() {
    for (int32_t i = 0; i < g_GameOptions.constantCount; ++i) {
        if (g_GameOptions.constantNames) MEM_FREE(g_GameOptions.constantNames[i]);
        if (g_GameOptions.constantValues) MEM_FREE(g_GameOptions.constantValues[i]);
    }
    MEM_FREE(g_GameOptions.constantNames);
    MEM_FREE(g_GameOptions.constantValues);
    g_GameOptions.constantNames = g_GameOptions.constantValues = nullptr;
    g_GameOptions.constantCount = 0;
}

}  // namespace

void Option_SetDefaults() {
    FreeConstants();
    for (const OptionRow& row : kOptionRows) Set(row, row.fallback, nullptr);
    // The version numbers come from constants, not from table rows, so the loop above does not
    // reach them.
    g_GameOptions.versionMajor = g_GameOptions.versionMinor = 0;
}

bool Option_Load(PackageReader& r, uint64_t body, uint32_t length, int32_t formatVersion) {
    int32_t first = 0;
    if (!r.Need(body, length, "the options chunk") || !r.I32(body, first, "the options chunk")) return false;
    // The sign of the first word tells the layouts apart. In the old one that word is the
    // full-screen option, so 0 or 1 means old and -1 means new.
    bool newLayout = first < 0;
    uint64_t countAt = newLayout ? kNewConstantCountByte : uint64_t(kOldConstantCountWord) * 4;
    // This also keeps the subtraction below from wrapping, and covers every fixed offset in the
    // table for the unchecked Package_Load32 calls.
    if (length < countAt + 4) return r.Fail("the options chunk has %" PRIu32 " bytes, too few for its layout", length);
    uint32_t flags = 0;
    if (newLayout) {
        int32_t version = 0;
        r.I32(body + 4, version, "the options chunk");
        if (version != kOptionsNewLayoutVersion) return false;  // refused; the defaults stay
        r.U32(body + 8, flags, "the options chunk");
    }
    int32_t count = 0;
    r.I32(body + countAt, count, "the options chunk");
    if (!r.Ok()) return false;
    // Each constant takes 8 bytes. A new-layout chunk of 80 bytes has (80 - 60 - 4) / 8 = 2
    // places, so a count of 3 fails. Dividing the room avoids multiplying an unchecked count.
    if (count < 0 || uint64_t(count) > (length - countAt - 4) / 8)
        return r.Fail("the options chunk claims %d constants but has room for %" PRIu64, count,
                      (length - countAt - 4) / 8);

    // Check every text before anything changes.
    const char* text26 = nullptr;
    for (const OptionRow& row : kOptionRows) {
        if (row.kind != OptionKind::Text) continue;
        uint32_t offset = Package_Load32(r.Data(), body + (newLayout ? uint64_t(row.newByte) : 4 * uint64_t(row.oldWord)));
        if (!r.OptionalCString(offset, text26, "an option's text")) return false;
    }
    uint64_t pairs = body + countAt + 4;
    // Name and value offsets alternate, so the pairs are checked as one flat list. The room check
    // above keeps 2 * count within 32 bits.
    for (int32_t i = 0; i < 2 * count; ++i) {
        const char* t = nullptr;
        if (!r.OptionalCString(Package_Load32(r.Data(), pairs + 4 * uint64_t(i)), t, "a game constant")) return false;
    }

    // Nothing from here on returns false.
    for (const OptionRow& row : kOptionRows) {
        int64_t value = 0;
        if (newLayout) {
            if (row.newBit >= 0) value = (flags >> row.newBit) & 1;
            else if (row.newByte >= 0) value = int32_t(Package_Load32(r.Data(), body + uint64_t(row.newByte)));
            else continue;
        } else {
            value = row.oldWord >= 0 ? int32_t(Package_Load32(r.Data(), body + 4 * uint64_t(row.oldWord))) : 0;
        }
        // Applies to both layouts: up to format 4 the stored value is ignored.
        if (row.field == offsetof(GameOptions, option34) && formatVersion <= 4) value = 0;
        Set(row, value, row.kind == OptionKind::Text ? text26 : nullptr);
    }
    g_NewAudio = newLayout ? ((flags >> OPTION_BIT_NEW_AUDIO) & 1) != 0
                           : Package_Load32(r.Data(), body + 4 * kOldNewAudioWord) != 0;
    // Must follow the table loop, which has just written fullScreen from the package.
    if (g_ForceWindowed) g_GameOptions.fullScreen = false;
    // The window shows this colour wherever the room's views leave it bare.
    Window_SetColour(int32_t(g_GameOptions.windowColour));

    // Released only now, so that a failed load keeps the earlier constants.
    FreeConstants();
    // The extra byte keeps the request above zero when there are no constants.
    g_GameOptions.constantNames = static_cast<char**>(MEM_ALLOC(size_t(count) * sizeof(char*) + 1));
    g_GameOptions.constantValues = static_cast<char**>(MEM_ALLOC(size_t(count) * sizeof(char*) + 1));
    g_GameOptions.constantCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = TextAt(r, Package_Load32(r.Data(), pairs + 8 * uint64_t(i)));
        const char* value = TextAt(r, Package_Load32(r.Data(), pairs + 8 * uint64_t(i) + 4));
        g_GameOptions.constantNames[i] = VM_StrDup(name);
        g_GameOptions.constantValues[i] = VM_StrDup(value);
        // If a name occurs twice the later value wins. If it does not occur, the version keeps
        // what it held before the load.
        if (std::strcmp(name, "VersionMajor") == 0) g_GameOptions.versionMajor = LeadingNumber(value);
        if (std::strcmp(name, "VersionMinor") == 0) g_GameOptions.versionMinor = LeadingNumber(value);
    }
    return true;
}

void Option_Free() {
    FreeConstants();
    // A package without options uses the older sound system, whatever the
    // package before it chose.
    g_NewAudio = false;
    g_GameOptions.text26 = nullptr;  // it pointed into the package
}
