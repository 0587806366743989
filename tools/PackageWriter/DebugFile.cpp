/*
 * Builds the bytes of a debug-information file in memory and derives its path from the package's.
 * The offset tables go in first, filled with zeros; the records and texts are then appended in one
 * data chunk, and each table slot is patched with its record's position. Offsets count from the
 * start of the buffer, so the file has to begin at byte 0 of it.
 */
#include "tools/PackageWriter/DebugFile.h"

namespace packagewriter {

namespace {

void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes already in b and never grows it, so at + 4 must not pass the end.
void Set(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// The first letter lands in the lowest byte, so Put writes the four letters in reading order.
uint32_t Tag(const char* t) { return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24; }

// A chunk whose body is {count, count offsets}; the offsets are patched
// once the records behind them are written.
size_t OffsetChunk(std::vector<uint8_t>& b, const char* tag, size_t count) {
    Put(b, Tag(tag));
    // The count word plus one word per slot: 3 entries give a length of 16.
    Put(b, uint32_t(4 + 4 * count));
    Put(b, uint32_t(count));
    size_t table = b.size();
    for (size_t i = 0; i < count; ++i) Put(b, 0);
    return table;
}

}  // namespace

bool WriteDebugFile(const PackageDesc& desc, std::vector<uint8_t>& out, std::string& error) {
    std::vector<const DebugCodeDesc*> byCode(desc.code.size(), nullptr);
    for (const DebugCodeDesc& d : desc.debugCode) {
        size_t index = 0;
        while (index < desc.code.size() && desc.code[index].name != d.code) ++index;
        if (index == desc.code.size()) {
            error = AtLine(d.origin.section, "[debug " + d.code + "] names no code entry");
            return false;
        }
        // When two sections name the same code entry, the later one wins.
        byCode[index] = &d;
    }
    std::vector<uint8_t>& b = out;
    // Cleared only once every section has matched, so a refusal leaves the caller's bytes as they
    // were.
    b.clear();
    Put(b, Tag("FORM"));
    Put(b, 0);
    size_t lineTable = OffsetChunk(b, "DBGI", byCode.size());
    size_t sourceTable = OffsetChunk(b, "SCPT", byCode.size());
    // INST: the room instances that run creation code, room by room in the
    // order the rooms list them, each with its code's instance text.
    std::vector<const DebugCodeDesc*> byInstance;
    for (const RoomDesc& room : desc.rooms)
        for (const RoomInstanceDesc& i : room.instances) {
            if (i.code.empty()) continue;
            const DebugCodeDesc* text = nullptr;
            for (const DebugCodeDesc& d : desc.debugCode)
                if (d.code == i.code && d.hasInstanceText) text = &d;
            // A null is kept too, so that later instances stay at their own slot numbers.
            byInstance.push_back(text);
        }
    bool anyInstanceText = false;
    for (const DebugCodeDesc* d : byInstance) anyInstanceText = anyInstanceText || d;
    const size_t instanceTable = anyInstanceText ? OffsetChunk(b, "INST", byInstance.size()) : 0;
    // The records and texts follow in a chunk the runner passes over.
    Put(b, Tag("DATA"));
    size_t dataLength = b.size();
    Put(b, 0);
    for (size_t i = 0; i < byCode.size(); ++i) {
        const DebugCodeDesc* d = byCode[i];
        if (!d) continue;
        if (!d->lines.empty()) {
            Set(b, lineTable + 4 * i, uint32_t(b.size()));
            // Counts words, not pairs: three pairs are written as 6.
            Put(b, uint32_t(2 * d->lines.size()));
            for (const auto& [offset, position] : d->lines) {
                Put(b, uint32_t(offset));
                Put(b, uint32_t(position));
            }
        }
        Set(b, sourceTable + 4 * i, uint32_t(b.size()));
        // The record is a word holding its text's offset, right behind it: a record at 400 holds
        // 404.
        Put(b, uint32_t(b.size() + 4));
        b.insert(b.end(), d->source.begin(), d->source.end());
        b.push_back(0);
        while (b.size() % 4) b.push_back(0);
    }
    for (size_t i = 0; i < byInstance.size(); ++i) {
        if (!byInstance[i]) continue;
        Set(b, instanceTable + 4 * i, uint32_t(b.size()));
        Put(b, uint32_t(b.size() + 4));
        const std::string& text = byInstance[i]->instanceText;
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        while (b.size() % 4) b.push_back(0);
    }
    Set(b, dataLength, uint32_t(b.size() - dataLength - 4));
    // The tag and the length word itself are not counted.
    Set(b, 4, uint32_t(b.size() - 8));
    return true;
}

std::string DebugFilePath(const std::string& packagePath) {
    size_t dot = packagePath.rfind('.');
    size_t slash = packagePath.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/game" becomes "a.b/game.qbdebug".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return packagePath + ".qbdebug";
    return packagePath.substr(0, dot) + ".qbdebug";
}

}  // namespace packagewriter
