/*
 * Serialises a PackageDesc into one growing byte buffer, chunk after chunk, so a position in the
 * buffer is also the offset in the finished file. A field that points at something not yet written
 * goes out as zero and is patched later: texts by WriteStrings, texture page entries by
 * WritePackage once WriteTexturePages has run. WriteCode hands the start of each bytecode block to
 * WriteVariables and WriteFunctions, which thread their reference chains through it, so it must
 * run before them. Chunks that name texts must come before WriteStrings. A refusal sets the error
 * and passes false up, and WritePackageFile saves the result with its audio group and debug files.
 */
#include "tools/PackageWriter/PackageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "Files/Animation/SkeletonScramble.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/OldOpcodes.h"
#include "Files/Runner/PackageHeader.h"
#include "tools/Assembler/NearestName.h"
#include "tools/PackageWriter/DebugFile.h"
#include "tools/PackageWriter/VectorSprite.h"

namespace packagewriter {

namespace {

// Variables of this kind get the kind itself as their id instead of a slot, and WriteVariables
// leaves them out of its three totals.
constexpr int32_t kBuiltinKind = -6;

// A little-endian byte buffer that is appended to and patched in place. The Begin calls return
// positions that the matching End or Set call needs later.
class Out {
public:
    std::vector<uint8_t> bytes;

    uint32_t Pos() const { return uint32_t(bytes.size()); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i))); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) { uint32_t v; std::memcpy(&v, &f, 4); U32(v); }
    void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
    void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Alignment is counted from the start of the buffer, hence of the file, not from the start of
    // the current chunk.
    void Pad() { while (bytes.size() % 4) U8(0); }
    // Overwrites without growing the buffer, so the four bytes at that position must already have
    // been written.
    void Set32(uint32_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i)); }
    uint32_t Get32(uint32_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }

    // A name field: the string's file offset is filled in once STRG is written.
    void Name(const std::string& text) {
        nameFixups.push_back({Pos(), text});
        U32(0);
    }
    // An empty text becomes a zero offset and adds nothing to the string table, whereas Name would
    // point the field at an empty string stored there.
    void OptionalName(const std::string& text) {
        if (text.empty()) U32(0);
        else Name(text);
    }
    struct NameFixup {
        uint32_t at;
        std::string text;
    };
    // Consumed once, by WriteStrings. A Name call made after that would leave its field at zero.
    std::vector<NameFixup> nameFixups;

    // Returns the position of the body, which puts the size word at body - 4 for EndChunk. The tag
    // needs four readable bytes.
    uint32_t BeginChunk(const char* tag) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(tag[i]));
        U32(0);
        return Pos();
    }
    void EndChunk(uint32_t body) {
        // Padding comes before the size is measured, so the size includes it and the next chunk
        // starts on a word boundary.
        Pad();
        Set32(body - 4, Pos() - body);
    }
    // {count, count offsets} whose offsets are filled as entries are written.
    uint32_t BeginTable(uint32_t count) {
        // The returned position is that of the first offset slot, so the count sits four bytes
        // before it. WriteRoomList relies on this to replace the count.
        U32(count);
        uint32_t at = Pos();
        for (uint32_t i = 0; i < count; ++i) U32(0);
        return at;
    }
    // Stores the current end of the buffer, so it has to be called right before the first byte of
    // the entry is written.
    void SetEntry(uint32_t table, uint32_t index) { Set32(table + 4 * index, Pos()); }
};

// The first entry with the name wins when names repeat. The -1 for an unknown name is also what
// many fields store for "none", so callers that must refuse unknown names test for it themselves.
template <typename T>
int32_t IndexOf(const std::vector<T>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int32_t(i);
    return -1;
}

// Returns false so that a writer can set the error and stop in a single return statement.
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// A refusal of what the description says, naming its line.
bool Fail(std::string& error, int32_t line, const std::string& text) { return Fail(error, AtLine(line, text)); }

// A chunk of resources: {count, offsets}, then each entry where its offset
// points. A slot marked empty keeps offset 0. writeEntry returns false (with
// the error set) to stop the write.
template <typename T, typename F>
bool WriteResourceChunk(Out& o, const char* tag, const std::vector<T>& items, F writeEntry) {
    // A kind without resources gets no chunk at all, not a chunk with a zero count.
    if (items.empty()) return true;
    uint32_t body = o.BeginChunk(tag);
    uint32_t table = o.BeginTable(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        // Resolved at compile time, so the template also accepts descriptions that have no empty
        // member. A skipped slot keeps the zero that BeginTable wrote, and later resources keep
        // their indices.
        if constexpr (requires { items[i].empty; }) {
            if (items[i].empty) continue;
        }
        o.SetEntry(table, uint32_t(i));
        // The chunk is left without its size here. That does no harm because WritePackage hands
        // over the buffer only when every step has succeeded.
        if (!writeEntry(items[i])) return false;
    }
    o.EndChunk(body);
    return true;
}

// The highest instance and tile ids the rooms will place, numbering the
// ones without an id upwards from the header's counters as WriteRooms does.
// The header records them as the last ids used, so a runner creating
// instances later never hands out an id a room already placed.
struct PlacedIdCeiling {
    int32_t instance;
    int32_t tile;
};

// Must number exactly as WriteRooms does, and count the same rooms, instances and tiles. With a
// last instance id of 100000 and instances whose ids are 0, 0 and 100010, the zeros become 100001
// and 100002 and the ceiling is 100010.
PlacedIdCeiling PlacedIds(const PackageDesc& d) {
    PlacedIdCeiling top{d.header.lastInstanceId, d.header.lastTileId};
    int32_t nextId = d.header.lastInstanceId, nextTileId = d.header.lastTileId;
    auto tile = [&](const RoomTileDesc& t) { top.tile = std::max(top.tile, t.id ? t.id : ++nextTileId); };
    for (const RoomDesc& r : d.rooms) {
        if (r.empty) continue;
        for (const RoomInstanceDesc& in : r.instances) top.instance = std::max(top.instance, in.id ? in.id : ++nextId);
        for (const RoomTileDesc& t : r.tiles) tile(t);
        // The high half of the flags is read as a signed 16-bit number. Below 2, WriteRooms writes
        // no layers, so their tiles must not raise the ceiling. Flags of 0x00020000 give 2 and
        // count them.
        if (int16_t(uint16_t(r.flags >> 16)) < 2) continue;
        for (const RoomLayerDesc& l : r.layers)
            if (l.type == 3)
                for (const RoomTileDesc& t : l.tiles) tile(t);
    }
    return top;
}

// Fields sit at fixed distances from the body. Each padding loop writes zeros up to the next known
// distance and does nothing when the position is already there, so a field added in between shifts
// nothing as long as it fits in the gap.
void WriteHeader(Out& o, const PackageDesc& d) {
    const HeaderDesc& h = d.header;
    const PlacedIdCeiling placed = PlacedIds(d);
    uint32_t body = o.BeginChunk(d.headerTag.c_str());
    // The byte is inverted: a debug build stores 0, any other build 1.
    o.U8(h.debugBuild ? 0 : 1);
    o.U8(uint8_t(h.version));
    o.U16(0);
    o.U32(0);
    o.OptionalName(h.config);
    o.I32(placed.instance);
    o.I32(placed.tile);
    o.I32(h.gameId);
    // The oldest headers keep their room-order count in the identifier's last word.
    for (int i = 0; i < (h.version < 8 ? 12 : 16); ++i) o.U8(h.identifier[i]);
    // Fields from +36 on, by format version; the room order ends the header.
    std::vector<int32_t> order = h.roomOrder;
    // Without an explicit order the rooms run in index order, and slots marked empty are listed
    // too. Three rooms give 0, 1, 2.
    if (order.empty())
        for (size_t i = 0; i < d.rooms.size(); ++i) order.push_back(int32_t(i));
    // The distance from the body at which this version's room-order count belongs. The last
    // padding loop fills up to it.
    uint32_t row = Gen8_RoomOrderRow(h.version);
    while (o.Pos() - body < 36) o.U8(0);
    if (h.version < 8) {
        // The oldest headers have no project name: the room order follows.
        o.I32(int32_t(order.size()));
        for (int32_t r : order) o.I32(r);
        o.EndChunk(body);
        return;
    }
    o.OptionalName(h.project);  // +40
    while (o.Pos() - body < 60) o.U8(0);
    o.I32(h.windowWidth);
    o.I32(h.windowHeight);
    o.U32(h.optionFlags);
    while (o.Pos() - body < 100) o.U8(0);
    // From version 10 one word is written here whether or not there is a display name, which keeps
    // the following fields at their distances.
    if (h.version >= 10) {
        if (h.hasDisplayName) o.OptionalName(h.displayName);
        else o.U32(0);
    }
    if (h.version >= 11) o.U64(h.value104);
    if (h.version >= 12) { while (o.Pos() - body < 112) o.U8(0); o.U64(h.gamepadOptions); }
    if (h.version >= 13) o.I32(h.steamAppId);
    if (h.version >= 14) o.I32(h.debuggerPort);
    while (o.Pos() - body < row) o.U8(0);
    o.I32(int32_t(order.size()));
    for (int32_t r : order) o.I32(r);
    o.EndChunk(body);
}

// Writes one of two layouts. The newer starts with 0x80000000, a value the older cannot have in
// its first word, since that word holds a flag of 0 or 1. The constants at the end are the same in
// both.
void WriteOptions(Out& o, const PackageDesc& d) {
    const OptionsDesc& p = d.options;
    if (!p.present) return;
    uint32_t body = o.BeginChunk("OPTN");
    if (p.newLayout) {
        o.I32(int32_t(0x80000000u));
        o.I32(p.layoutVersion);
        o.U32(p.flags);
        o.U32(0);
        o.I32(p.option5);
        o.U32(p.windowColour);
        o.I32(p.colourDepth);
        o.I32(p.resolution);
        o.I32(p.frequency);
        o.I32(p.option14);
        o.I32(p.option21);
        o.U32(0);
        o.U32(0);
        o.OptionalName(p.text26);
        o.I32(p.flag28);
    } else {
        // One word per option; the flag bits map onto the words that hold them.
        static const int kBitToWord[26] = {0, 1, 2, 3, 4, 6, 7, 9, 13, 15, 16, 17, 18,
                                           19, 20, 22, 23, 27, 29, -1, 31, 32, 33, 34, -1, -1};
        // Flag bit 5 maps to word 6, so flags of 0x20 set words[6] to 1. Bits 19, 24 and 25 map to
        // -1 and are dropped. The valued options assigned below use words that no bit maps to, so
        // the two steps never overwrite each other.
        uint32_t words[35] = {};
        for (int bit = 0; bit < 26; ++bit)
            if (kBitToWord[bit] >= 0 && (p.flags >> bit & 1)) words[kBitToWord[bit]] = 1;
        words[5] = uint32_t(p.option5);
        words[8] = p.windowColour;
        words[10] = uint32_t(p.colourDepth);
        words[11] = uint32_t(p.resolution);
        words[12] = uint32_t(p.frequency);
        words[14] = uint32_t(p.option14);
        words[21] = uint32_t(p.option21);
        words[28] = uint32_t(p.flag28);
        // Word 26 holds a text offset, so it has to go through OptionalName at its own place in
        // the sequence to get a fixup. The value in words[26] is never used.
        for (int i = 0; i < 35; ++i) {
            if (i == 26) o.OptionalName(p.text26);
            else o.U32(words[i]);
        }
    }
    // Each constant is two text offsets, name then value, so values are stored as text whatever
    // they contain.
    o.I32(int32_t(p.constants.size()));
    for (const auto& [name, value] : p.constants) {
        o.Name(name);
        o.Name(value);
    }
    o.EndChunk(body);
}

void WriteSounds(Out& o, const PackageDesc& d) {
    // Computed up front for every sound, empty slots included, so that the list lines up with
    // d.sounds.
    const std::vector<int32_t> indices = AudioIndices(d);
    WriteResourceChunk(o, "SOND", d.sounds, [&](const SoundDesc& s) {
        o.Name(s.name);
        o.I32(s.kind);
        o.Name(s.extension);
        o.Name(s.file);
        o.I32(s.effects);
        o.F32(s.volume);
        o.F32(s.pan);
        o.I32(s.group);
        // The sound's index comes from its address within d.sounds. This works because
        // WriteResourceChunk passes a reference to the element itself; handing the callback a copy
        // would break it.
        o.I32(indices[size_t(&s - d.sounds.data())]);
        return true;
    });
}

// Before the code's function references: the loader binds extension
// function names while it reads those.
void WriteExtensions(Out& o, const PackageDesc& d) {
    // Counts functions across all extensions and does not restart for each one. It advances for
    // functions with an explicit id as well, so ids given as -1, 50, -1 are written as 0, 50, 2.
    int32_t nextId = 0;
    WriteResourceChunk(o, "EXTN", d.extensions, [&](const ExtensionDesc& e) {
        o.OptionalName(e.folder);
        o.OptionalName(e.name);
        o.OptionalName(e.className);
        uint32_t files = o.BeginTable(uint32_t(e.files.size()));
        for (size_t f = 0; f < e.files.size(); ++f) {
            const ExtensionFileDesc& file = e.files[f];
            // An empty file keeps a zero offset in the table, and its functions use up no ids.
            if (file.empty) continue;
            o.SetEntry(files, uint32_t(f));
            o.OptionalName(file.fileName);
            o.OptionalName(file.finalName);
            o.OptionalName(file.initName);
            o.I32(file.kind);
            uint32_t functions = o.BeginTable(uint32_t(file.functions.size()));
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const ExtensionFunctionDesc& fn = file.functions[k];
                o.SetEntry(functions, uint32_t(k));
                o.OptionalName(fn.name);
                o.I32(fn.id >= 0 ? fn.id : nextId);
                ++nextId;
                o.I32(fn.convention);
                o.I32(fn.resultType);
                o.OptionalName(fn.externalName);
                o.I32(int32_t(fn.argumentTypes.size()));
                for (int32_t type : fn.argumentTypes) o.I32(type);
            }
        }
        return true;
    });
}

void WriteAudioGroups(Out& o, const PackageDesc& d) {
    WriteResourceChunk(o, "AGRP", d.audioGroups, [&](const AudioGroupDesc& g) {
        o.Name(g.name);
        return true;
    });
}

// {count, offsets} then each entry: a length word and the bytes.
void WriteAudioChunk(Out& o, const std::vector<const std::vector<uint8_t>*>& entries) {
    uint32_t body = o.BeginChunk("AUDO");
    uint32_t table = o.BeginTable(uint32_t(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        o.SetEntry(table, uint32_t(k));
        // The length is that of the audio alone. The padding after the bytes is not counted and
        // only aligns the next entry.
        o.U32(uint32_t(entries[k]->size()));
        o.Raw(*entries[k]);
        o.Pad();
    }
    o.EndChunk(body);
}

void WriteScripts(Out& o, const PackageDesc& d) {
    WriteResourceChunk(o, "SCPT", d.scripts, [&](const ScriptDesc& s) {
        o.Name(s.name);
        // One word serves both forms: a text offset when the script carries its text, otherwise an
        // index into the code list, or -1 when no code has that name.
        if (s.hasText) o.Name(s.text);
        else o.I32(IndexOf(d.code, s.code));
        return true;
    });
}

// An event's action list holds one action record whose word at byte 32 is
// the code index; the other words of the record are not read.
void WriteAction(Out& o, int32_t codeIndex) {
    // Eight zero words fill bytes 0 to 31, the code index lands at byte 32, and seven more words
    // bring the record to 64 bytes.
    for (int i = 0; i < 8; ++i) o.U32(0);
    o.I32(codeIndex);
    for (int i = 0; i < 7; ++i) o.U32(0);
}

// A moment's event entry is an action list like an object event's:
// {action count, action offsets}, the one action naming the code.
bool WriteTimeLines(Out& o, const PackageDesc& d, std::string& error) {
    return WriteResourceChunk(o, "TMLN", d.timelines, [&](const TimeLineDesc& t) {
        o.Name(t.name);
        o.I32(int32_t(t.moments.size()));
        // Each moment takes eight bytes here, a time and an offset, with the event entries after
        // the whole list. The offset word of moment k is at list + 8 * k + 4, so that of moment 2
        // is at list + 20.
        uint32_t list = o.Pos();
        for (const MomentDesc& m : t.moments) {
            o.I32(m.time);
            o.U32(0);  // the event entry's offset, set below
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            const MomentDesc& m = t.moments[k];
            o.Set32(list + 8 * uint32_t(k) + 4, o.Pos());
            // A moment without code still gets an entry, an action list with a count of zero, so
            // its offset is never left at zero.
            if (m.code.empty()) {
                o.U32(0);
                continue;
            }
            int32_t code = IndexOf(d.code, m.code);
            if (code < 0)
                return Fail(error, t.origin.Of("moment", k), "timeline \"" + t.name + "\": unknown code \"" + m.code + "\"");
            o.U32(1);
            // The action record starts right after this word, so the offset is the word's own
            // position plus four: at 200 it holds 204.
            o.U32(o.Pos() + 4);
            WriteAction(o, code);
        }
        return true;
    });
}

bool WriteObjects(Out& o, const PackageDesc& d, std::string& error) {
    return WriteResourceChunk(o, "OBJT", d.objects, [&](const ObjectDesc& ob) {
        // The parent is looked up in the complete description list, so an object may name a parent
        // that comes later. An empty name keeps -1, and an unknown one stops the write.
        int32_t parent = -1;
        if (!ob.parent.empty() && (parent = IndexOf(d.objects, ob.parent)) < 0)
            return Fail(error, ob.origin.Of("parent"), "object \"" + ob.name + "\": unknown parent \"" + ob.parent + "\"");
        o.Name(ob.name);
        o.I32(ob.sprite);
        o.I32(ob.visible);
        o.I32(ob.solid);
        o.I32(ob.depth);
        o.I32(ob.persistent);
        o.I32(parent);
        o.I32(ob.mask);
        if (d.header.version > 5) {
            o.I32(ob.physics);
            o.I32(ob.sensor);
            o.I32(ob.shape);
            o.F32(ob.density);
            o.F32(ob.restitution);
            o.I32(ob.group);
            o.F32(ob.linearDamping);
            o.F32(ob.angularDamping);
            // The point count comes before the fields added in version 9, while the points
            // themselves come after them. Moving either would shift what follows.
            o.I32(int32_t(ob.points.size()));
            if (d.header.version >= 9) {
                o.F32(ob.friction);
                o.I32(ob.awake);
                o.I32(ob.kinematic);
            }
            for (const auto& [x, y] : ob.points) {
                o.F32(x);
                o.F32(y);
            }
        }
        // There is one row per event type from 0 up, and a negative eventRows counts as none. An
        // event is written only if its type is below this count, so eventRows has to exceed the
        // highest type in use.
        const uint32_t rowCount = ob.eventRows > 0 ? uint32_t(ob.eventRows) : 0;
        uint32_t rows = o.BeginTable(rowCount);
        for (uint32_t row = 0; row < rowCount; ++row) {
            // Regroups the events by type while keeping their order in the description. A type
            // without events still gets a row, holding a table with a count of zero.
            std::vector<const EventDesc*> list;
            for (const EventDesc& e : ob.events)
                if (uint32_t(e.type) == row) list.push_back(&e);
            o.SetEntry(rows, row);
            uint32_t entries = o.BeginTable(uint32_t(list.size()));
            for (size_t k = 0; k < list.size(); ++k) {
                int32_t code = IndexOf(d.code, list[k]->code);
                // The pointer difference recovers the event's index in ob.events, which differs
                // from k once events are grouped, so that the error can name the right line.
                if (code < 0)
                    return Fail(error, ob.origin.Of("event", size_t(list[k] - ob.events.data())),
                                "object \"" + ob.name + "\": unknown code \"" + list[k]->code + "\"");
                o.SetEntry(entries, uint32_t(k));
                o.I32(list[k]->subtype);
                o.U32(1);
                o.U32(o.Pos() + 4);
                WriteAction(o, code);
            }
        }
        return true;
    });
}

// An instance's object: a name, or a number written as given (negative
// numbers place nothing).
constexpr int64_t kNoObject = INT64_MIN;
// Base 0 accepts decimal, 0x and leading-zero octal, so "0x10" is 16. The text is a number only if
// all of it is consumed: "12abc" is looked up as a name, while an object named "7" can't be
// reached by name. The 64-bit result leaves room for kNoObject outside the 32-bit range.
int64_t InstanceObject(const PackageDesc& d, const std::string& object) {
    char* end = nullptr;
    int64_t number = std::strtoll(object.c_str(), &end, 0);
    if (!object.empty() && *end == 0) return number;
    int32_t index = IndexOf(d.objects, object);
    return index < 0 ? kNoObject : index;
}

// " (the nearest is NAME)" for an object name no section has, "" when the
// package has no objects.
std::string NearestObject(const PackageDesc& d, const std::string& object) {
    NearestName nearest(object);
    for (const ObjectDesc& o : d.objects) nearest.Offer(o.name);
    return nearest.Name().empty() ? "" : " (the nearest is " + nearest.Name() + ")";
}

// WriteRooms writes eight copies of this and of the default view for a room that lists none of its
// own.
constexpr RoomBackgroundWords kDefaultBackground = {0, 0, -1, 0, 0, 1, 1, 0, 0, 0};
constexpr RoomViewWords kDefaultView = {0, 0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1};

// {count, offsets} followed by the entries; claimed, when not -1, is the
// count word written in place of the true count.
template <typename T, typename F>
void WriteRoomList(Out& o, const std::vector<T>& items, int64_t claimed, F writeEntry) {
    uint32_t table = o.BeginTable(uint32_t(items.size()));
    // Only the count word changes; there is still one offset slot per real item. A claimed count
    // of 0 is written as well, since just negative values mean "use the true count".
    if (claimed >= 0) o.Set32(table - 4, uint32_t(claimed));
    for (size_t k = 0; k < items.size(); ++k) {
        o.SetEntry(table, uint32_t(k));
        writeEntry(items[k]);
    }
}

void WriteTile(Out& o, const RoomTileDesc& t, int32_t& nextTileId) {
    o.I32(t.x);
    o.I32(t.y);
    o.I32(t.background);
    o.I32(t.left);
    o.I32(t.top);
    o.I32(t.width);
    o.I32(t.height);
    o.I32(t.depth);
    // An id of 0 means unassigned and takes the next number. The counter is passed by reference so
    // that numbering runs on through all rooms and layers, in step with PlacedIds.
    o.I32(t.id ? t.id : ++nextTileId);
    o.F32(t.xscale);
    o.F32(t.yscale);
    o.U32(t.colour);
}

// Each layer is three common words followed by data that depends on its type. A type other than 1,
// 2 or 3 ends after the common words.
void WriteLayers(Out& o, const RoomDesc& r, int32_t& nextTileId) {
    uint32_t table = o.BeginTable(uint32_t(r.layers.size()));
    for (size_t k = 0; k < r.layers.size(); ++k) {
        const RoomLayerDesc& l = r.layers[k];
        o.SetEntry(table, uint32_t(k));
        o.I32(l.id);
        o.I32(l.type);
        o.I32(l.depthStep);
        if (l.type == 1) {
            for (int32_t v : l.background) o.I32(v);
            o.U32(l.colour);
        } else if (l.type == 2) {
            o.U32(uint32_t(l.instanceIds.size()));
            for (int32_t id : l.instanceIds) o.I32(id);
        } else if (l.type == 3) {
            // The word stays zero for a layer without tiles. Otherwise it points at the tile list,
            // which starts directly behind it.
            uint32_t at = o.Pos();
            o.U32(0);
            if (!l.tiles.empty()) {
                o.Set32(at, o.Pos());
                WriteRoomList(o, l.tiles, -1, [&](const RoomTileDesc& t) { WriteTile(o, t, nextTileId); });
            }
        }
    }
}

bool WriteRooms(Out& o, const PackageDesc& d, std::string& error) {
    int32_t nextId = d.header.lastInstanceId;
    int32_t nextTileId = d.header.lastTileId;
    return WriteResourceChunk(o, "ROOM", d.rooms, [&](const RoomDesc& r) {
        // List offsets are patched relative to this position: backgrounds at +40, views at +44,
        // instances at +48, tiles at +52 and layers at +88. Adding or removing a field above them
        // means adjusting these numbers.
        uint32_t def = o.Pos();
        o.Name(r.name);
        o.OptionalName(r.caption);
        o.I32(r.width);
        o.I32(r.height);
        o.I32(r.speed);
        o.I32(r.persistent);
        o.I32(r.colour);
        o.I32(r.showColour);
        int32_t code = -1;
        if (!r.code.empty() && (code = IndexOf(d.code, r.code)) < 0)
            return Fail(error, r.origin.Of("code"), "room \"" + r.name + "\": unknown code \"" + r.code + "\"");
        o.I32(code);
        o.U32(r.flags);
        for (int k = 0; k < 4; ++k) o.U32(0);  // list offsets, set below
        o.I32(r.physics);
        for (int k = 0; k < 4; ++k) o.U32(0);
        o.F32(r.gravityX);
        o.F32(r.gravityY);
        o.F32(r.pixelsToMetres);
        o.U32(0);  // layers, set below
        // A copy, so that the defaults can be filled in without touching the description, which is
        // const.
        std::vector<RoomBackgroundWords> backgrounds = r.backgrounds;
        if (backgrounds.empty()) backgrounds.assign(8, kDefaultBackground);
        std::vector<RoomViewWords> views = r.views;
        if (views.empty()) views.assign(8, kDefaultView);
        o.Set32(def + 40, o.Pos());
        WriteRoomList(o, backgrounds, r.claimedCounts[0], [&](const RoomBackgroundWords& b) {
            for (int32_t v : b) o.I32(v);
        });
        o.Set32(def + 44, o.Pos());
        WriteRoomList(o, views, r.claimedCounts[1], [&](const RoomViewWords& v) {
            for (int32_t w : v) o.I32(w);
        });
        // Every instance is checked before the list is begun, because the callback given to
        // WriteRoomList returns nothing and so has no way to stop the write.
        for (size_t k = 0; k < r.instances.size(); ++k) {
            const RoomInstanceDesc& in = r.instances[k];
            if (InstanceObject(d, in.object) == kNoObject)
                return Fail(error, r.origin.Of("instance", k),
                            "room \"" + r.name + "\": instance: unknown object \"" + in.object + "\"" +
                                NearestObject(d, in.object));
            if (!in.code.empty() && IndexOf(d.code, in.code) < 0)
                return Fail(error, r.origin.Of("instance", k), "room \"" + r.name + "\": unknown code \"" + in.code + "\"");
        }
        o.Set32(def + 48, o.Pos());
        WriteRoomList(o, r.instances, r.claimedCounts[2], [&](const RoomInstanceDesc& in) {
            int64_t object = InstanceObject(d, in.object);
            o.I32(in.x);
            o.I32(in.y);
            o.I32(int32_t(object));
            // The counter lives outside the per-room callback, so automatic ids don't repeat from
            // one room to the next.
            o.I32(in.id ? in.id : ++nextId);
            o.I32(in.code.empty() ? -1 : IndexOf(d.code, in.code));
            o.F32(in.xscale);
            o.F32(in.yscale);
            o.U32(in.colour);
            o.F32(in.rotation);
        });
        o.Set32(def + 52, o.Pos());
        WriteRoomList(o, r.tiles, r.claimedCounts[3], [&](const RoomTileDesc& t) { WriteTile(o, t, nextTileId); });
        // The same test as in PlacedIds, and the two must agree or the header's last tile id would
        // not match the tiles written. When it fails, the offset at +88 stays zero.
        if (int16_t(uint16_t(r.flags >> 16)) >= 2 && !r.layers.empty()) {
            o.Set32(def + 88, o.Pos());
            WriteLayers(o, r, nextTileId);
        }
        return true;
    });
}

void WritePaths(Out& o, const PackageDesc& d) {
    WriteResourceChunk(o, "PATH", d.paths, [&](const PathDesc& p) {
        o.Name(p.name);
        o.I32(p.kind);
        o.I32(p.closed);
        o.I32(p.precision);
        // The points follow inline as three floats each, with no offset table.
        o.I32(int32_t(p.points.size()));
        for (const PathPointDesc& pt : p.points) {
            o.F32(pt.x);
            o.F32(pt.y);
            o.F32(pt.speed);
        }
        return true;
    });
}

void WriteShaders(Out& o, const PackageDesc& d) {
    WriteResourceChunk(o, "SHDR", d.shaders, [&](const ShaderDesc& s) {
        o.Name(s.name);
        // The top bit marks a shader that has a version word and the data after it. A negative
        // version leaves the bit clear, and the entry then ends with the attributes.
        o.U32(uint32_t(s.kind) | (s.version >= 0 ? 0x80000000u : 0u));
        for (const std::string& text : s.sources) o.OptionalName(text);
        o.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) o.Name(a);
        if (s.version >= 0) {
            o.U32(uint32_t(s.version));
            // Version 0 has no pairs, version 1 has four and version 2 or later has six. Each pair
            // is two zero words, so version 2 adds 48 bytes.
            int pairs = (s.version >= 1 ? 4 : 0) + (s.version >= 2 ? 2 : 0);
            for (int i = 0; i < pairs; ++i) o.U32(0), o.U32(0);
        }
        return true;
    });
}

// Where each sprite frame's entry offset goes, patched once the TPAG
// entries (written later, as in the editor's packages) have their places.
struct FrameFixup {
    // The position of the zero word to be overwritten with the entry's offset.
    uint32_t at;
    // An index into the texture page entries. A negative one means no entry and leaves the word at
    // zero.
    int32_t page;
};

bool WriteSprites(Out& o, const PackageDesc& d, std::vector<FrameFixup>& frames, std::string& error) {
    return WriteResourceChunk(o, "SPRT", d.sprites, [&](const SpriteDesc& s) {
        o.Name(s.name);
        // The box edges go out as left, right, bottom, top, which is easy to mistake for a more
        // usual order.
        for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop, s.transparent, s.smooth,
                          s.preload, s.bboxMode, s.precise, s.originX, s.originY})
            o.I32(v);
        // The -1 stands where an ordinary sprite has its frame count, and that tells the two forms
        // apart. Kinds other than 1 and 2 end after these four words.
        if (s.kind >= 0) {
            o.I32(-1);
            o.I32(0);
            o.I32(s.kind);
            o.I32(0);
            if (s.kind == 2) {
                for (size_t n : {s.skeletonJson.size(), s.skeletonAtlas.size(), s.skeletonImage.size()}) o.I32(int32_t(n));
                o.I32(s.skeletonPageWidth);
                o.I32(s.skeletonPageHeight);
                // The texts go scrambled, as the runner reads them.
                std::vector<uint8_t> json = s.skeletonJson, atlas = s.skeletonAtlas;
                // Scrambling works in place on the copies, so the description keeps its plain
                // texts and can be written again. The image is stored as it is.
                SkeletonScramble_Scramble(json.data(), json.size());
                SkeletonScramble_Scramble(atlas.data(), atlas.size());
                o.Raw(json);
                o.Raw(atlas);
                o.Raw(s.skeletonImage);
                o.Pad();
                return true;
            }
            if (s.kind != 1) return true;
            std::vector<uint8_t> vector;
            if (!WriteVectorData(s, vector, error)) return false;
            o.Raw(vector);
            return true;
        }
        o.I32(int32_t(s.frames.size()));
        for (int32_t page : s.frames) {
            // Checked here because WritePackage later uses the page as an index without testing
            // its upper bound. Negative pages pass and keep a zero offset.
            if (page >= 0 && size_t(page) >= d.texturePageTextures.size())
                return Fail(error, s.origin.Of("frames"), "sprite " + s.name + ": no texture page entry " + std::to_string(page));
            frames.push_back({o.Pos(), page});
            o.U32(0);
        }
        // A claimed count replaces only this number; the mask data below still follows the masks
        // actually present.
        o.I32(s.claimedMasks >= 0 ? int32_t(s.claimedMasks) : int32_t(s.masks.size()));
        // Has to come before the loops below, which index each row up to the sprite's width.
        if (!CheckSpriteMasks(s, error)) return false;
        for (const std::vector<std::string>& mask : s.masks) {
            for (const std::string& row : mask) {
                for (int32_t x = 0; x < s.width; x += 8) {
                    // Packs eight pixels to a byte with the leftmost in the highest bit, and each
                    // row starts a new byte. A row "1000000011" of width 10 gives 0x80, then 0xC0
                    // with its last six bits clear. Padding follows only after the last mask.
                    uint8_t bits = 0;
                    for (int32_t k = 0; k < 8 && x + k < s.width; ++k)
                        if (row[size_t(x + k)] == '1' || row[size_t(x + k)] == '#') bits |= uint8_t(0x80 >> k);
                    o.U8(bits);
                }
            }
        }
        o.Pad();
        return true;
    });
}

// Fonts: each definition, its glyph records after it, then the character
// map at the chunk's end. Page entries are patched as sprite frames are.
bool WriteFonts(Out& o, const PackageDesc& d, std::vector<FrameFixup>& entries, std::string& error) {
    // Builds its chunk by hand instead of calling WriteResourceChunk, because the character map
    // has to go inside the chunk after the last font.
    if (d.fonts.empty()) return true;
    uint32_t body = o.BeginChunk("FONT");
    uint32_t table = o.BeginTable(uint32_t(d.fonts.size()));
    for (size_t i = 0; i < d.fonts.size(); ++i) {
        const FontDesc& f = d.fonts[i];
        if (f.empty) continue;
        o.SetEntry(table, uint32_t(i));
        o.Name(f.name);
        o.Name(f.face);
        o.I32(f.size);
        o.U32(f.bold ? 1 : 0);
        o.U32(f.italic ? 1 : 0);
        // Packs three values: first in the low 16 bits, charset in the next 8, and antialias plus
        // one in the top 8, so that 0 there can mean "not given". First 32, charset 1 and
        // antialias 2 give 0x03010020.
        o.U32(uint32_t(f.first & 0xFFFF) | uint32_t(f.charset & 0xFF) << 16 |
              (f.antialias >= 0 ? uint32_t(f.antialias + 1) & 0xFF : 0) << 24);
        o.I32(f.last);
        if (f.page >= 0 && size_t(f.page) >= d.texturePageTextures.size())
            return Fail(error, f.origin.Of("page"), "font " + f.name + ": no texture page entry " + std::to_string(f.page));
        if (f.page >= 0) entries.push_back({o.Pos(), f.page});
        o.U32(0);
        o.F32(f.scaleX);
        o.F32(f.scaleY);
        o.U32(uint32_t(f.glyphs.size()));
        // The glyph offsets form a table whose count was written just above. Their positions are
        // filled in as each record is reached.
        uint32_t offsets = o.Pos();
        for (size_t g = 0; g < f.glyphs.size(); ++g) o.U32(0);
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphDesc& glyph = f.glyphs[g];
            o.Set32(offsets + 4 * uint32_t(g), o.Pos());
            o.U16(uint16_t(glyph.code));
            // With the code before them, these seven values make a record of eight 16-bit words,
            // 16 bytes, so the next record stays word-aligned.
            for (int32_t v : {glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset, 0})
                o.U16(uint16_t(v));
        }
    }
    // Always 256 entries. Where the description's map is too short, a character maps to itself;
    // anything beyond 256 is not written.
    for (int i = 0; i < 256; ++i) o.U16(size_t(i) < d.fontCharMap.size() ? d.fontCharMap[size_t(i)] : uint16_t(i));
    o.EndChunk(body);
    return true;
}

bool WriteBackgrounds(Out& o, const PackageDesc& d, std::vector<FrameFixup>& pages, std::string& error) {
    if (d.backgrounds.empty()) return true;
    return WriteResourceChunk(o, "BGND", d.backgrounds, [&](const BackgroundDesc& b) {
        o.Name(b.name);
        o.I32(b.transparent);
        o.I32(b.smooth);
        o.I32(b.preload);
        if (b.page >= 0 && size_t(b.page) >= d.texturePageTextures.size())
            return Fail(error, b.origin.Of("page"), "background " + b.name + ": no texture page entry " + std::to_string(b.page));
        // Negative pages are recorded too, since WritePackage skips them when it patches.
        pages.push_back({o.Pos(), b.page});
        o.U32(0);
        return true;
    });
}

void WriteTexturePages(Out& o, const PackageDesc& d, std::vector<uint32_t>& entryAt) {
    if (d.texturePageTextures.empty()) return;
    uint32_t body = o.BeginChunk("TPAG");
    uint32_t table = o.BeginTable(uint32_t(d.texturePageTextures.size()));
    for (size_t i = 0; i < d.texturePageTextures.size(); ++i) {
        o.SetEntry(table, uint32_t(i));
        // One position is added per entry, in order, so a page number can index this list
        // directly.
        entryAt.push_back(o.Pos());
        // An entry without a rectangle gets ten zeros, which keeps every entry at 24 bytes.
        for (size_t k = 0; k < 10; ++k)
            o.U16(i < d.texturePageRects.size() ? uint16_t(d.texturePageRects[i][k]) : 0);
        o.U16(uint16_t(d.texturePageTextures[i]));
        o.U16(0);  // keeps entries word-aligned
    }
    o.EndChunk(body);
}

void WriteTextures(Out& o, const PackageDesc& d) {
    if (d.textures.empty()) return;
    uint32_t body = o.BeginChunk("TXTR");
    uint32_t table = o.BeginTable(uint32_t(d.textures.size()));
    // The entries are written first and the images after them, so each image-offset word has to be
    // remembered until its image is placed. An empty texture keeps offset zero.
    std::vector<uint32_t> imageFields;
    for (size_t i = 0; i < d.textures.size(); ++i) {
        o.SetEntry(table, uint32_t(i));
        o.U32(0);
        imageFields.push_back(o.Pos());
        o.U32(0);
    }
    for (size_t i = 0; i < d.textures.size(); ++i) {
        if (d.textures[i].empty()) continue;
        o.Set32(imageFields[i], o.Pos());
        o.Raw(d.textures[i]);
        o.Pad();
    }
    o.EndChunk(body);
}

// Code in the older layout has each entry's bytecode right after its header;
// the shared layout keeps all bytecode first and the entry headers after it.
bool WriteCode(Out& o, const PackageDesc& d, std::vector<uint32_t>& codeStart, std::string& error) {
    if (d.code.empty()) return true;
    bool shared = d.header.version > 14;
    uint32_t body = o.BeginChunk("CODE");
    uint32_t table = o.BeginTable(uint32_t(d.code.size()));
    // Receives the file offset of each code's first instruction. Adding a reference's own offset
    // to it gives the place that the reference chains patch.
    codeStart.assign(d.code.size(), 0);
    if (shared) {
        for (size_t i = 0; i < d.code.size(); ++i) {
            codeStart[i] = o.Pos();
            o.Raw(d.code[i].bytes);
            o.Pad();
        }
        for (size_t i = 0; i < d.code.size(); ++i) {
            const CodeDesc& c = d.code[i];
            o.SetEntry(table, uint32_t(i));
            o.Name(c.name);
            o.I32(int32_t(c.bytes.size()));
            o.U16(uint16_t(c.locals));
            o.U16(uint16_t(c.arguments));
            // The distance is measured from this word itself and is negative, since the bytecode
            // lies before the headers. Bytecode at 1000 and the word at 1500 give -500.
            o.I32(int32_t(codeStart[i]) - int32_t(o.Pos()));
            o.I32(0);
        }
    } else {
        for (size_t i = 0; i < d.code.size(); ++i) {
            const CodeDesc& c = d.code[i];
            o.SetEntry(table, uint32_t(i));
            o.Name(c.name);
            // The length can be written before the conversion because renumbering replaces each
            // word with one of the same size. Reference offsets into the code stay valid for the
            // same reason.
            o.I32(int32_t(c.bytes.size()));
            codeStart[i] = o.Pos();
            // The older numbering: each instruction word rewritten, operands as they are.
            for (size_t pc = 0; pc + 4 <= c.bytes.size();) {
                uint32_t word = uint32_t(c.bytes[pc]) | uint32_t(c.bytes[pc + 1]) << 8 |
                                uint32_t(c.bytes[pc + 2]) << 16 | uint32_t(c.bytes[pc + 3]) << 24;
                uint32_t old = 0;
                if (!ToOldOpcode(word, old)) {
                    char text[160];
                    std::snprintf(text, sizeof text, "code \"%s\": the instruction 0x%08x at %zu has no format-14 form",
                                  c.name.c_str(), word, pc);
                    return Fail(error, c.LineAt(uint32_t(pc)), text);
                }
                o.U32(old);
                // Bit 0x40000000 says that an operand follows, and bits 16 to 19 give its type and
                // so its size. Operand bytes must be stepped over, because taking one for an
                // instruction would renumber data.
                size_t operand = (word & 0x40000000u) ? size_t(VM_OperandSizeOfType((word >> 16) & 0xF)) : 0;
                for (size_t k = 0; k < operand && pc + 4 + k < c.bytes.size(); ++k) o.U8(c.bytes[pc + 4 + k]);
                pc += 4 + operand;
            }
            o.Pad();
        }
    }
    o.EndChunk(body);
    return true;
}

// Links every use of a name into a chain: the first use's offset goes in
// the entry, each operand holds the distance to the next use.
void LinkChain(Out& o, const std::vector<uint32_t>& uses, const std::vector<uint32_t>& flags, uint32_t mask) {
    // Each use is an instruction's file offset with its operand four bytes on. Uses at 100, 140
    // and 200 put 40 at 104, 60 at 144 and 0 at 204, where 0 ends the chain. The distance is
    // unsigned, so the uses must be in ascending order. Bits outside the mask carry the flags and
    // survive the link.
    for (size_t k = 0; k < uses.size(); ++k) {
        uint32_t distance = k + 1 < uses.size() ? uses[k + 1] - uses[k] : 0;
        o.Set32(uses[k] + 4, (flags[k] & ~mask) | (distance & mask));
    }
}

struct Uses {
    // Parallel lists: flags[k] belongs to the use at the file offset at[k].
    std::vector<uint32_t> at, flags;
};

void WriteVariables(Out& o, const PackageDesc& d, const std::vector<uint32_t>& codeStart) {
    bool shared = d.header.version > 14;
    // Entries in order of first appearance, keyed by instance kind and name
    // and, for a local its code names, its cell there: a local's id is its
    // place in its code's locals, as the FUNC chunk's locals block lists
    // them, so the same name in two codes may be two entries.
    using Key = std::tuple<int32_t, std::string, int32_t>;
    // Kept beside the map because the map sorts by key, while the entries must go out in order of
    // first appearance.
    std::vector<Key> order;
    std::map<Key, Uses> uses;
    // The largest number of locals any code names. With codes naming 2 and 5 locals, locals that
    // no code names are numbered from 5 and can't collide with a named cell.
    size_t declaredLocals = 0;
    for (const CodeDesc& c : d.code) declaredLocals = std::max(declaredLocals, c.localNames.size());
    for (size_t i = 0; i < d.code.size(); ++i)
        for (const CodeRef& r : d.code[i].refs) {
            if (r.kind != CodeRef::Variable) continue;
            const std::vector<std::string>& names = d.code[i].localNames;
            const auto cell = std::find(names.begin(), names.end(), r.name);
            const int32_t slot = shared && r.instanceKind == -7 && cell != names.end()
                                     ? int32_t(cell - names.begin())
                                     : -1;
            // The older layout stores no kind, so there every use of a name falls into a single
            // entry, whatever its instance kind.
            Key key{shared ? r.instanceKind : 0, r.name, slot};
            if (!uses.count(key)) order.push_back(key);
            uses[key].at.push_back(codeStart[i] + r.at);
            uses[key].flags.push_back(r.flagBits);
        }
    // The shared layout still needs the chunk when no variable is used, because its three totals
    // are written regardless.
    if (order.empty() && !shared) return;
    uint32_t body = o.BeginChunk("VARI");
    // Locals no code names come after every named cell.
    std::map<int32_t, int32_t> nextSlot{{-7, int32_t(declaredLocals)}};
    if (shared) {
        int32_t globals = 0, instances = 0, locals = 0;
        for (const auto& [kind, name, slot] : order) {
            if (kind == -5) ++globals;
            else if (kind == -7) ++locals;
            else if (kind != kBuiltinKind) ++instances;
        }
        o.I32(globals);
        o.I32(instances);
        o.I32(locals);
    }
    for (const Key& key : order) {
        const Uses& u = uses[key];
        const auto& [kind, name, slot] = key;
        o.Name(name);
        if (shared) {
            // Instance variables of every non-global, non-local kind share the instance slots.
            int32_t group = kind == -5 || kind == -7 || kind == kBuiltinKind ? kind : -1;
            // The kind goes out unchanged, while the slot comes from the group. A variable of kind
            // -1 followed by one of kind 3 therefore takes slots 0 and 1 of the same sequence.
            o.I32(kind);
            // In order of preference: the fixed id of a builtin, the cell of a named local, then
            // the next free slot of the group. Groups other than locals start at 0.
            o.I32(kind == kBuiltinKind ? kBuiltinKind : slot >= 0 ? slot : nextSlot[group]++);
        }
        o.U32(uint32_t(u.at.size()));
        o.U32(u.at.front());
        // The shared layout leaves the top four bits of the operand to the flags, the older one
        // the top three.
        LinkChain(o, u.at, u.flags, shared ? 0x0FFFFFFFu : 0x1FFFFFFFu);
    }
    o.EndChunk(body);
}

void WriteFunctions(Out& o, const PackageDesc& d, const std::vector<uint32_t>& codeStart) {
    bool shared = d.header.version > 14;
    std::vector<std::string> order;
    std::map<std::string, Uses> uses;
    for (size_t i = 0; i < d.code.size(); ++i)
        for (const CodeRef& r : d.code[i].refs) {
            if (r.kind != CodeRef::Function) continue;
            if (!uses.count(r.name)) order.push_back(r.name);
            uses[r.name].at.push_back(codeStart[i] + r.at);
            uses[r.name].flags.push_back(0);
        }
    bool anyLocals = false;
    for (const CodeDesc& c : d.code) anyLocals |= !c.localNames.empty();
    // Without functions the chunk is still needed in the shared layout if some code names locals,
    // since their list is stored here.
    if (order.empty() && !(shared && anyLocals)) return;
    uint32_t body = o.BeginChunk("FUNC");
    // Only the shared layout has this count, as more data follows the functions there.
    if (shared) o.I32(int32_t(order.size()));
    for (const std::string& name : order) {
        o.Name(name);
        o.U32(uint32_t(uses[name].at.size()));
        o.U32(uses[name].at.front());
        LinkChain(o, uses[name].at, uses[name].flags, 0xFFFFFFFFu);
    }
    if (shared) {
        // Counted ahead because the number precedes the records, and codes without named locals
        // get no record.
        int32_t records = 0;
        for (const CodeDesc& c : d.code) records += !c.localNames.empty();
        o.I32(records);
        for (const CodeDesc& c : d.code) {
            if (c.localNames.empty()) continue;
            o.I32(int32_t(c.localNames.size()));
            o.Name(c.name);
            for (size_t k = 0; k < c.localNames.size(); ++k) {
                // This number must equal the slot WriteVariables gives the same local, and both
                // come from its place in localNames.
                o.I32(int32_t(k));
                o.Name(c.localNames[k]);
            }
        }
    }
    o.EndChunk(body);
}

// The string table: the description's strings first (code refers to them by
// index), then every other text the package names, each once.
void WriteStrings(Out& o, const PackageDesc& d) {
    std::vector<std::string> texts = d.strings;
    std::map<std::string, size_t> index;
    // The emplace keeps the first index for a repeated text. Duplicates in the description stay in
    // the table, so code indices don't shift, and name fields resolve to the first of them.
    for (size_t i = 0; i < texts.size(); ++i) index.emplace(texts[i], i);
    // The index is taken before the text is appended, so it is the place the text is about to get.
    // Texts already known are not added again.
    for (const auto& f : o.nameFixups)
        if (index.emplace(f.text, texts.size()).second) texts.push_back(f.text);
    uint32_t body = o.BeginChunk("STRG");
    uint32_t table = o.BeginTable(uint32_t(texts.size()));
    std::vector<uint32_t> textAt(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        o.SetEntry(table, uint32_t(i));
        o.I32(int32_t(texts[i].size()));
        // Name fields point at the characters, while the table's own entries point at the length
        // word four bytes earlier. The length leaves out the closing zero byte.
        textAt[i] = o.Pos();
        for (char c : texts[i]) o.U8(uint8_t(c));
        o.U8(0);
        o.Pad();
    }
    o.EndChunk(body);
    for (const auto& f : o.nameFixups) o.Set32(f.at, textAt[index.at(f.text)]);
}

}  // namespace

// Changes only the five opcode bits, 24 to 28. False means that the older numbering has no
// counterpart, which WriteCode reports as an error.
bool ToOldOpcode(uint32_t word, uint32_t& out) {
    uint32_t now = (word >> 24) & 0x1F;
    int old = -1;
    if (now == kOpcodeCompare) {
        // The newer form has one compare opcode with the comparison in bits 8 to 15, while the
        // older has an opcode for each. Kinds 1 to 6 become kOldCompareBase plus the kind, and
        // others are refused.
        uint32_t kind = (word >> 8) & 0xFF;
        if (kind >= 1 && kind <= 6) old = int(kOldCompareBase + kind);
    } else if (now == SLOT_POPZ) {
        // The older numbering discards with its opcode 31, which keeps slot
        // 31 and runs as popz.
        old = 31;
    } else {
        // The loop runs to the end, so if several old opcodes map to the same new one, the highest
        // is used.
        for (int i = 0; i < 32; ++i)
            if (kOldOpcodeToNew[i] == now) old = i;
    }
    if (old < 0) return false;
    out = (word & ~0x1F000000u) | (uint32_t(old) << 24);
    return true;
}

bool WritePackage(const PackageDesc& d, std::vector<uint8_t>& out, std::string& error) {
    Out o;
    o.U32(ChunkTag("FORM"));
    o.U32(0);
    WriteHeader(o, d);
    WriteOptions(o, d);
    WriteSounds(o, d);
    WriteAudioGroups(o, d);
    WriteExtensions(o, d);
    WriteScripts(o, d);
    if (!WriteTimeLines(o, d, error) || !WriteObjects(o, d, error) || !WriteRooms(o, d, error)) return false;
    // Sprites, backgrounds and fonts all add to this one list, which is worked off as soon as the
    // page entries have their positions.
    std::vector<FrameFixup> frames;
    if (!WriteSprites(o, d, frames, error) || !WriteBackgrounds(o, d, frames, error) ||
        !WriteFonts(o, d, frames, error))
        return false;
    WritePaths(o, d);
    WriteShaders(o, d);
    std::vector<uint32_t> entryAt;
    WriteTexturePages(o, d, entryAt);
    // The writers have already refused pages beyond the last entry, so only negative ones need to
    // be skipped here.
    for (const FrameFixup& f : frames)
        if (f.page >= 0) o.Set32(f.at, entryAt[size_t(f.page)]);
    std::vector<uint32_t> codeStart;
    if (!WriteCode(o, d, codeStart, error)) return false;
    WriteVariables(o, d, codeStart);
    WriteFunctions(o, d, codeStart);
    for (const RawChunkDesc& raw : d.rawChunks) {
        // The zeroed array pads a tag of fewer than four characters with zero bytes, and a longer
        // one is cut to four.
        char tag[5] = {};
        std::memcpy(tag, raw.tag.c_str(), raw.tag.size() < 4 ? raw.tag.size() : 4);
        uint32_t body = o.BeginChunk(tag);
        o.Raw(raw.body);
        o.EndChunk(body);
    }
    // The last step that resolves names. The textures and audio after it contain none.
    WriteStrings(o, d);
    WriteTextures(o, d);
    // Only group 0 travels inside the package; WritePackageFile puts the other groups in files of
    // their own.
    if (!AudioEntries(d, 0).empty()) WriteAudioChunk(o, AudioEntries(d, 0));
    // The size leaves out the eight bytes of the FORM tag and the size word itself.
    o.Set32(4, o.Pos() - 8);
    // The output is replaced only on success, so after a refusal the caller's vector is as it was.
    out = std::move(o.bytes);
    return true;
}

// Gives each sound its position among the audio entries of its own group, or -1 if it has no audio
// and no explicit index.
std::vector<int32_t> AudioIndices(const PackageDesc& d) {
    std::vector<int32_t> out;
    std::map<int32_t, int32_t> next;
    for (const SoundDesc& s : d.sounds) {
        int32_t index = -1;
        if (s.hasAudio) {
            // The counter advances even when an explicit index then replaces the result. Three
            // sounds with audio in one group, the second set to 7, get 0, 7 and 2.
            index = next[s.group]++;
            if (s.audioIndex >= 0) index = s.audioIndex;
        } else if (s.audioIndex >= 0) {
            index = s.audioIndex;
        }
        out.push_back(index);
    }
    return out;
}

// Returns pointers into the description rather than copies of the audio, so they hold only while
// d.sounds is unchanged.
std::vector<const std::vector<uint8_t>*> AudioEntries(const PackageDesc& d, int32_t group) {
    std::vector<const std::vector<uint8_t>*> out;
    for (const SoundDesc& s : d.sounds)
        if (s.hasAudio && !s.empty && s.group == group) out.push_back(&s.audio);
    return out;
}

// A group file has the same outer form as a package but holds a single audio chunk, which is
// written even when the group has no entries.
std::vector<uint8_t> WriteAudioGroupFile(const PackageDesc& d, int32_t group) {
    Out o;
    o.U32(ChunkTag("FORM"));
    o.U32(0);
    WriteAudioChunk(o, AudioEntries(d, group));
    o.Set32(4, o.Pos() - 8);
    // The explicit move is needed because a member of a local object would otherwise be copied on
    // return.
    return std::move(o.bytes);
}

namespace {

bool WriteBytes(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot create " + path + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed whether or not the write succeeded, hence the order of the two operands.
    // Buffered bytes may reach the disk only at this point, so a failed close counts as a failed
    // write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    return true;
}

}  // namespace

// Writes the package, then the audio groups, then the debug file, and stops at the first failure.
// Files finished before that remain on disk.
bool WritePackageFile(const PackageDesc& desc, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!WritePackage(desc, bytes, error) || !WriteBytes(bytes, path, error)) return false;
    // The group files go beside the package: "out/game.win" gives "out/audiogroup1.dat". A path
    // without a slash leaves the directory empty, which means the current one.
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // Starts at 1 because group 0 is already in the package. A group without audio gets no file.
    for (size_t g = 1; g < desc.audioGroups.size(); ++g) {
        if (AudioEntries(desc, int32_t(g)).empty()) continue;
        if (!WriteBytes(WriteAudioGroupFile(desc, int32_t(g)), dir + "audiogroup" + std::to_string(g) + ".dat", error))
            return false;
    }
    if (!desc.debugCode.empty()) {
        std::vector<uint8_t> debug;
        if (!WriteDebugFile(desc, debug, error) || !WriteBytes(debug, DebugFilePath(path), error)) return false;
    }
    return true;
}

}  // namespace packagewriter
