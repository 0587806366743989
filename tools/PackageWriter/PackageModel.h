// What the package writer writes: a game described as plain records. The
// text front end (PackageText) fills one from a description; tests may
// build one directly. Everything is by name; the writer numbers it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace packagewriter {

struct HeaderDesc {
    int32_t version = 15;
    bool debugBuild = false;  // bit 0 of the debug byte clear
    std::string config = "Default";
    std::string project = "Game";
    bool hasDisplayName = true;
    std::string displayName = "Game";
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint8_t identifier[16] = {};
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    uint32_t optionFlags = 0;
    uint64_t value104 = 0;
    uint64_t gamepadOptions = ~uint64_t(0);
    int32_t steamAppId = 0;
    int32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;  // empty: every room in order
};

struct OptionsDesc {
    bool present = false;
    bool newLayout = true;
    int32_t layoutVersion = 2;
    uint32_t flags = 0x00057E10;  // the defaults: bits 4, 9-14, 16 and 18
    uint32_t windowColour = 0;  // black bars beside a kept aspect, as without the chunk
    int32_t option5 = 100, colourDepth = 0, resolution = 0, frequency = 0, option14 = 0, option21 = 0;
    int32_t flag28 = 1;
    std::string text26;  // empty: none
    std::vector<std::pair<std::string, std::string>> constants;
};

// The description lines a record came from, so that what the writer
// refuses only while writing still names its line. A record built in code
// has none (0), and a refusal of it names no line.
struct SourceLines {
    int32_t section = 0;                               // its [kind NAME] line
    std::map<std::string, std::vector<int32_t>> keys;  // each key's lines, in order
    // The line of the index-th line of key (its last one past them), else
    // the section's.
    int32_t Of(const std::string& key, size_t index = SIZE_MAX) const {
        auto it = keys.find(key);
        if (it == keys.end() || it->second.empty()) return section;
        return index < it->second.size() ? it->second[index] : it->second.back();
    }
};

// "line N: text" for a record from a description, the text alone otherwise.
inline std::string AtLine(int32_t line, const std::string& text) {
    return line > 0 ? "line " + std::to_string(line) + ": " + text : text;
}

// A use of a variable or function inside code: the instruction at byte
// offset `at` of the code; its operand word is the chain link.
struct CodeRef {
    enum Kind { Variable, Function } kind;
    uint32_t at;
    std::string name;
    int32_t instanceKind = -1;  // variables: the VARI instance kind
    uint32_t flagBits = 0;      // variables: operand bits 28-31 as the code wants them
};

struct CodeDesc {
    std::string name;
    std::vector<uint8_t> bytes;  // instructions in the current numbering
    std::vector<CodeRef> refs;
    int32_t locals = 0;
    int32_t arguments = 0;
    std::vector<std::string> localNames;  // written to the locals block
    // Each instruction's byte offset and its description line, in order.
    std::vector<std::pair<uint32_t, int32_t>> lines;
    int32_t LineAt(uint32_t offset) const {
        int32_t line = 0;
        for (const auto& [at, number] : lines)
            if (at <= offset) line = number;
        return line;
    }
};

// What the debug file says of one code entry: its source text and the
// line table's pairs {bytecode offset, position in the text}, and the text
// it lists for each room instance whose creation code this entry is.
struct DebugCodeDesc {
    std::string code;  // the code entry's name
    std::string source;
    std::vector<std::pair<int32_t, int32_t>> lines;
    bool hasInstanceText = false;
    std::string instanceText;
    SourceLines origin;  // where the description put it
};

struct ScriptDesc {
    std::string name;
    std::string code;  // code name; empty: code index -1
    bool empty = false;      // true: the table slot is written as offset 0
    bool hasText = false;    // true: the second word is the offset of text (packages without code)
    std::string text{};
};

struct MomentDesc {
    int32_t time = 0;
    std::string code;  // code name; empty: an event entry without actions
};

struct TimeLineDesc {
    std::string name;
    bool empty = false;  // true: the table slot is written as offset 0
    std::vector<MomentDesc> moments;
    SourceLines origin;  // where the description put it
};

struct EventDesc {
    int32_t type;
    int32_t subtype;
    std::string code;
};

struct ObjectDesc {
    std::string name;
    int32_t sprite = -1;
    bool visible = true, solid = false, persistent = false;
    int32_t depth = 0;
    std::string parent;  // empty: none
    int32_t mask = -1;
    std::vector<EventDesc> events;
    int32_t eventRows = 12;  // rows written; events of rows beyond it are dropped
    // Physics settings (written off unless `physics` is given).
    bool physics = false, sensor = false, awake = true, kinematic = false;
    int32_t shape = 1, group = 0;
    float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
    std::vector<std::pair<float, float>> points;
    SourceLines origin;  // where the description put it
};

struct RoomInstanceDesc {
    std::string object;  // a name, or a number written as given
    int32_t x = 0, y = 0;
    int32_t id = 0;  // 0: numbered from the header's last instance id
    std::string code;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0;
};

// Ten words: visible, foreground, background index, x, y, tile x, tile y,
// hspeed, vspeed, stretch.
using RoomBackgroundWords = std::array<int32_t, 10>;
// Fourteen words: visible, view x, y, w, h, port x, y, w, h, border h, v,
// speed h, v, followed object.
using RoomViewWords = std::array<int32_t, 14>;

struct RoomTileDesc {
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 0, height = 0, depth = 0;
    int32_t id = 0;  // 0: numbered from the header's last tile id
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

struct RoomLayerDesc {
    int32_t id = 0;
    int32_t type = 0;   // 1 background, 2 instances, 3 tiles; others carry nothing
    int32_t depthStep = 0;
    RoomBackgroundWords background{};
    uint32_t colour = 0xFFFFFFFF;
    std::vector<int32_t> instanceIds;
    std::vector<RoomTileDesc> tiles;  // empty: the tile list offset is 0
};

struct RoomDesc {
    std::string name;
    bool empty = false;  // true: the table slot is written as offset 0
    std::string caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    int32_t colour = 0;
    bool showColour = true;
    std::string code;
    uint32_t flags = 0;
    std::vector<RoomInstanceDesc> instances;
    bool physics = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
    std::vector<RoomBackgroundWords> backgrounds;  // empty: eight defaults
    std::vector<RoomViewWords> views;              // empty: eight defaults
    std::vector<RoomTileDesc> tiles;
    std::vector<RoomLayerDesc> layers;             // written when the room format (flags >> 16) is 2 or more
    // Count words written in place of the true counts (damaged packages):
    // backgrounds, views, instances, tiles; -1 writes the true count.
    std::array<int64_t, 4> claimedCounts{-1, -1, -1, -1};
    SourceLines origin;  // where the description put it
};

struct PathPointDesc {
    float x = 0, y = 0, speed = 100;
};

struct PathDesc {
    std::string name;
    bool empty = false;  // true: the table slot is written as offset 0
    int32_t kind = 0;    // 0 straight, 1 smooth; written as given
    int32_t closed = 1;
    int32_t precision = 4;
    std::vector<PathPointDesc> points;
};

// A shader of the SHDR chunk: four (vertex, fragment) source pairs (GLSL
// ES, GLSL, HLSL 9, HLSL 11; empty texts are written as offset 0) and the
// vertex attribute names. A version >= 0 writes the extended entry with
// that blob-list version and no blobs.
struct ShaderDesc {
    std::string name;
    bool empty = false;
    int32_t kind = 1;
    std::string sources[8];
    std::vector<std::string> attributes;
    int32_t version = -1;
};

// A sound of the SOND chunk. Its audio (a WAV or Ogg Vorbis file image)
// goes into the package's AUDO chunk for group 0, or into the group's file
// "audiogroupN.dat" beside the package for group N.
struct SoundDesc {
    std::string name;
    bool empty = false;  // true: the table slot is written as offset 0
    int32_t kind = 0;    // 0 plain, 100 streamed, 101, 102 compressed, 103 decoded when loaded
    std::string extension = ".wav";
    std::string file;    // the file name text (streamed sounds play this file)
    int32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    bool hasAudio = false;
    std::vector<uint8_t> audio;
    int32_t audioIndex = -1;  // -1: numbered in the order of the container's sounds with audio
};

struct AudioGroupDesc {
    std::string name;
};

// An extension package: files of functions that game code calls by name.
struct ExtensionFunctionDesc {
    std::string name;
    std::string externalName;  // empty: offset 0
    int32_t id = -1;           // -1: the running number over every function written
    int32_t convention = 12;   // 12 cdecl, anything else stdcall
    int32_t resultType = 2;    // 1 string, 2 real
    std::vector<int32_t> argumentTypes;
};

struct ExtensionFileDesc {
    std::string fileName;
    int32_t kind = 1;  // 1 a native library
    std::string initName, finalName;  // empty: offset 0
    bool empty = false;               // true: the file's slot is written as offset 0
    std::vector<ExtensionFunctionDesc> functions;
};

struct ExtensionDesc {
    std::string name;
    std::string folder, className;
    bool empty = false;  // true: the table slot is written as offset 0
    std::vector<ExtensionFileDesc> files;
};

// Vector sprite data (sprite kind 1). Coordinates, matrices and bounds
// are written as given: twentieths of a pixel. Matrices are a c tx b d ty;
// colours 0xAARRGGBB (written as the bytes red, green, blue, alpha).
struct VectorFillDesc {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, others written bare
    uint32_t colour = 0;
    int32_t gradientKind = 0;
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
    std::vector<std::pair<int32_t, uint32_t>> stops;  // ratio, colour
    int32_t mode = 0, bitmapId = 0;
};
struct VectorMeshDesc {
    int32_t fill = -1, line = -1;
    std::vector<float> fillVertices, pairs, lineVertices, fillVectors, lineVectors;  // x y pairs
    std::vector<int64_t> fillTriangles, lineTriangles, fillEdges, lineEdges;      // vertex indices
};
struct VectorGroupDesc {
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorMeshDesc> meshes;
};
struct VectorItemDesc {
    int32_t type = 1, id = 0;  // 1 shape, 2 bitmap, others written bare
    std::array<float, 4> bounds{};
    std::vector<VectorGroupDesc> groups;
    int32_t format = 0, width = 0, height = 0;
    std::vector<std::vector<uint8_t>> parts;  // up to three
};
struct VectorObjectDesc {
    int32_t present = 1, item = 0, depth = 0, clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256}, add{};  // red, green, blue, alpha
    std::array<float, 4> bounds{};  // left, right, top, bottom
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
};
struct VectorFrameDesc {
    std::array<float, 4> bounds{};  // left, right, top, bottom
    std::vector<VectorObjectDesc> objects;
};
struct VectorDesc {
    int32_t version = 6;
    std::vector<uint8_t> shared;  // shared image data (JPEG tables)
    std::vector<VectorItemDesc> items;
    std::array<float, 4> bounds{};  // left, right, top, bottom
    std::vector<VectorFrameDesc> frames;
};

// A sprite record. Frames name texture page entries (TPAG indices); masks
// are rows of texts ('1' or '#' solid), height rows per mask.
struct SpriteDesc {
    std::string name;
    bool empty = false;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t transparent = 1, smooth = 0, preload = 1, bboxMode = 0, precise = 0;
    int32_t originX = 0, originY = 0;
    int32_t kind = -1;  // -1: the plain header; otherwise the extended header of that kind
    std::vector<int32_t> frames;
    std::vector<std::vector<std::string>> masks;
    int64_t claimedMasks = -1;  // a mask count written in place of the true one (damaged packages)
    // Kind 2: the skeleton's JSON and atlas texts (written scrambled), its
    // page image and the page size recorded beside them.
    std::vector<uint8_t> skeletonJson, skeletonAtlas, skeletonImage;
    int32_t skeletonPageWidth = 0, skeletonPageHeight = 0;
    VectorDesc vector;          // kind 1: its masks are the run-length forms of `masks`
    SourceLines origin;  // where the description put it
};

// A font of the FONT chunk: glyph rectangles on a texture page entry.
struct FontGlyphDesc {
    int32_t code = 0, x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};
struct FontDesc {
    std::string name;
    bool empty = false;
    std::string face = "Arial";
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t first = 32, last = 127;
    int32_t charset = 0, antialias = -1;  // antialias -1: not given
    int32_t page = -1;                    // a texture page entry (index into [textures] pages); -1 none
    float scaleX = 1, scaleY = 1;
    std::vector<FontGlyphDesc> glyphs;    // written in the order given
    SourceLines origin;  // where the description put it
};

// A background record: its flags and the texture page entry it draws from.
struct BackgroundDesc {
    std::string name;
    bool empty = false;
    int32_t transparent = 0, smooth = 0, preload = 0;
    int32_t page = -1;  // TPAG index; -1: none
    SourceLines origin;  // where the description put it
};

// A chunk written as given (later readers, or damaged packages for tests).
struct RawChunkDesc {
    std::string tag;
    std::vector<uint8_t> body;
};

// The kinds of resource a description's keys name, by a section's name or
// by its number (its place among the sections of its kind).
enum class ResourceKind { Sprite, Object, Background, Room, AudioGroup };

// A resource a key of the description gave by its number, where it was
// given: "what" names the record and the key (`object "o": sprite`).
// Negative numbers stand for no resource where allowsNone.
struct ResourceNumber {
    ResourceKind kind;
    int64_t number;
    bool allowsNone;
    int32_t line;
    std::string what;
};

struct PackageDesc {
    std::string headerTag = "GEN8";
    HeaderDesc header;
    OptionsDesc options;
    std::vector<std::string> strings;  // extra string-table entries
    std::vector<CodeDesc> code;
    std::vector<ScriptDesc> scripts;
    std::vector<TimeLineDesc> timelines;
    std::vector<ObjectDesc> objects;
    std::vector<RoomDesc> rooms;
    std::vector<PathDesc> paths;
    std::vector<ShaderDesc> shaders;
    std::vector<ExtensionDesc> extensions;
    std::vector<SpriteDesc> sprites;
    std::vector<FontDesc> fonts;
    // The FONT chunk's character map: entry i is fontCharMap[i], or i
    // itself where the list is shorter.
    std::vector<uint16_t> fontCharMap;
    std::vector<BackgroundDesc> backgrounds;
    std::vector<RawChunkDesc> rawChunks;
    std::vector<DebugCodeDesc> debugCode;  // a debug file is written beside the package when not empty
    std::vector<SoundDesc> sounds;
    std::vector<AudioGroupDesc> audioGroups;  // AGRP is written when not empty
    // Texture chunks: TPAG entries naming TXTR indices, TXTR entries with image bytes.
    std::vector<int16_t> texturePageTextures;
    // Per entry (when given): source x, y, width, height; target x and y
    // offset, width, height; bounding width, height. Missing entries are 0.
    std::vector<std::array<int16_t, 10>> texturePageRects;
    std::vector<std::vector<uint8_t>> textures;
    // Calls in the assembler text to names that are not the text's scripts
    // nor functions this process knows, with their description lines
    // (kept by name for the loader to bind), and the names ".unbound"
    // declares: calls meant to fail at load.
    struct NamedCall {
        std::string name;
        int line;
    };
    std::vector<NamedCall> namedCalls;
    std::vector<std::string> unboundNames;
    // The resource numbers the description gave (its resource names are
    // numbered while it is read), for the command's check that each names
    // a resource; damaged packages written in tests keep theirs.
    std::vector<ResourceNumber> resourceNumbers;
};

}  // namespace packagewriter
