/*
 * Turns a line-based text description into a filled PackageDesc, in one pass over the lines with
 * two closing steps. ParseDescription cuts a line into words with Split and hands them to a
 * Parser, which either opens a section or passes the words to the handler of the open one;
 * handlers write to the newest record of their list, so a header has to come before its keys.
 * Resources given by name are queued as setters and numbered after the last line. Assembler lines
 * skip the splitter and go to AddAssembly at the end. The first failure stops the parse, and what
 * was stored until then stays in the description.
 */
#include "tools/PackageWriter/PackageText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/Assembler/NearestName.h"
#include "tools/Assembler/TextEscape.h"
#include "tools/PackageWriter/PackageAsm.h"
#include "tools/PackageWriter/ResourceNames.h"
#include "tools/PackageWriter/VectorSprite.h"

namespace packagewriter {

namespace {

// One line cut into words: bare words, "quoted text" with the escapes the
// assembler takes (TextEscape.h), and "=" as a word of its own. textCut
// tells a comment that starts like text ("#.#", not "# why"): a value
// holding # that was not quoted.
bool Split(const std::string& line, std::vector<std::string>& words, bool& textCut, std::string& error) {
    // Both outputs are reset here because the caller hands in the same vector for line after line.
    words.clear();
    textCut = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        // A # ends the line wherever it stands outside quotes, even inside a bare word, since the
        // bare word loop below stops at it. `name = #.#` gives the words name and = with textCut
        // set; `speed = 30 # why` leaves it clear because a blank follows the #.
        if (c == '#') {
            textCut = !words.empty() && i + 1 < line.size() && line[i + 1] != ' ' && line[i + 1] != '\t' &&
                      line[i + 1] != '\r';
            break;
        }
        // Blanks around = are optional: `a=b` gives the same three words as `a = b`. A quoted "="
        // carries the quote mark in front, so the handlers do not take it for this separator.
        if (c == '=') { words.push_back("="); ++i; continue; }
        std::string w;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') { closed = true; break; }
                if (d == '\\') {
                    // i already stands behind the backslash when the escape is read, so an escaped
                    // quote does not end the text.
                    if (!TextEscape_Read(line, i, w, error)) return false;
                } else {
                    w += d;
                }
            }
            // Split sees one line at a time, so quoted text has to close on the line where it
            // opens.
            if (!closed) { error = "unterminated quoted text"; return false; }
            // The mark also makes the word of an empty text one character long, so no word in the
            // list is an empty string and the handlers can look at w[0][0].
            words.push_back("\"" + w);  // a leading quote marks quoted text
            continue;
        }
        // The characters that stop this loop were dealt with above, so it takes at least one and
        // the outer loop moves on. A quote in the middle of a bare word is an ordinary character
        // here.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=' && line[i] != '\r' && line[i] != '#')
            w += line[i++];
        words.push_back(w);
    }
    return true;
}

}  // namespace

// Removes the mark Split puts before quoted text and returns a bare word unchanged. Afterwards
// "none" and none look the same, so code that needs the difference has to test the word before
// calling this.
std::string Text(const std::string& w) { return !w.empty() && w[0] == '"' ? w.substr(1) : w; }

// Reads a whole word as an integer, quoted or bare. Base 0 lets the prefix decide: 0x10 is 16, 010
// is 8 and 10 is 10. out is overwritten even for a refused word such as 12px, so callers must not
// count on its old value after false.
bool Int(const std::string& w, int64_t& out) {
    std::string t = Text(w);
    // An empty text has to be refused here: the conversion would stop at the terminating zero at
    // once and pass the end test as 0.
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(t.c_str(), &end, 0);
    if (*end == 0) return true;
    out = int64_t(std::strtoull(t.c_str(), &end, 0));
    return *end == 0;
}

// Follows the pattern of Int with strtod, so every character must belong to the number. The test
// for an empty text is again what keeps "" from being read as 0.
bool Real(const std::string& w, double& out) {
    std::string t = Text(w);
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return !t.empty() && *end == 0;
}

namespace {

// Accepts exactly these six spellings, in lower case. out is left alone when the word is refused,
// so a caller can pass a field of the record directly.
bool Bool(const std::string& w, bool& out) {
    std::string t = Text(w);
    if (t == "true" || t == "yes" || t == "1") { out = true; return true; }
    if (t == "false" || t == "no" || t == "0") { out = false; return true; }
    return false;
}

// The position in this table is the event number, so the order matters: step is 3 and collision is
// 4. The loop in EventType counts to 12 and has to change with the table.
const char* const kEventNames[] = {"create", "destroy", "alarm", "step", "collision", "keyboard",
                                   "mouse", "other", "draw", "keypress", "keyrelease", "row11"};
// Must stay equal to the position of "collision" in kEventNames, because Object compares it with
// the number EventType returned.
constexpr int32_t kCollisionEvent = 4;

// Tries the names first and then a number from 0 to 255: draw gives 8, 200 gives 200, and 256 is
// refused. Names match only as bare words, since the quote mark is still on w here.
bool EventType(const std::string& w, int32_t& out) {
    for (int i = 0; i < 12; ++i)
        if (w == kEventNames[i]) { out = i; return true; }
    int64_t v;
    if (Int(w, v) && v >= 0 && v < 256) { out = int32_t(v); return true; }
    return false;
}

// A row that pairs a word of the description with a number. What the number means depends on the
// table: kOptionBits holds bit positions, while the instance and sound kinds hold the value
// itself.
struct KindName {
    const char* name;
    int32_t kind;
};
const KindName kInstanceKinds[] = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4},
                                   {"global", -5}, {"builtin", -6}, {"local", -7}};

// Gives the negative number of a special name, or any number as it is written. False therefore
// means that the word is neither, which Code relies on to treat it as the name of an object.
bool InstanceKind(const std::string& w, int32_t& out) {
    for (const KindName& k : kInstanceKinds)
        if (w == k.name) { out = k.kind; return true; }
    int64_t v;
    if (Int(w, v)) { out = int32_t(v); return true; }
    return false;
}

// Named bits of the options flag word.
const KindName kOptionBits[] = {{"fullscreen", 0}, {"new_audio", 2}, {"show_cursor", 4}, {"change_display", 7},
                                {"alt_enter", 9}, {"pause_behind", 15}, {"errors_fatal", 21},
                                {"unset_variable_error", 22}};

// Appends the low byte first, whatever the byte order of the machine: 0x01020304 becomes 04 03 02
// 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Returns the place of the first equal string, or appends the text and returns the new last place.
// Appending leaves the indices handed out earlier as they were. The search is linear in the number
// of strings.
int32_t StringIndex(PackageDesc& d, const std::string& text) {
    for (size_t i = 0; i < d.strings.size(); ++i)
        if (d.strings[i] == text) return int32_t(i);
    d.strings.push_back(text);
    return int32_t(d.strings.size() - 1);
}

}  // namespace

// Replaces the content of out with the bytes of the file; binary mode keeps line ends from being
// translated. An empty file succeeds with an empty vector, and out is untouched when the file does
// not open.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

namespace {

// Holds the state that lasts from line to line: the open section, the noted source lines and the
// names still to be numbered. The caller sets number before each call of Line, adds assembler
// lines to asmText itself while InAsm is true, and calls ResolveNames once after the last line.
class Parser {
public:
    Parser(PackageDesc& d, const std::string& baseDir) : d(d), baseDir(baseDir) {}
    bool Line(const std::vector<std::string>& w, std::string& error);

private:
    // The caller's description, filled in place. The setters queued in named capture this parser
    // and reach the records through this reference, so the parser has to stay where it is until
    // ResolveNames has run.
    PackageDesc& d;
    std::string baseDir;
    // Set by the last section header and read by Values to pick the handler of a line. None stands
    // until the first header and refuses any line with words on it.
    enum class Section { None, Header, Options, Strings, Code, Script, TimeLine, Object, Room, Path, Sprite, Chunk, Textures, Asm,
                         Sound, AudioGroup, Extension, Shader, Font, Background, Debug } section =
        Section::None;

public:
    // Asked before a line is split, because assembler text need not follow the quoting and comment
    // rules of Split.
    bool InAsm() const { return section == Section::Asm; }
    // Gets one line for each line of the description, blank for those outside the asm section.
    std::string asmText;
    int32_t number = 0;  // the line being read
    // Numbers the resources the description named, once every section is
    // read (a key may name a section further down).
    bool ResolveNames(std::string& error);

private:
    // Where the lines of the current section's record are noted (none for the
    // sections without a record of their own).
    SourceLines* origin = nullptr;

    // A key's resource named in the description, numbered by ResolveNames.
    struct NamedResource {
        ResourceKind kind;
        std::string name;
        // The line of the key, kept here because number stands at the last line by the time an
        // unknown name is reported.
        int32_t line;
        std::string what;
        // Stores the number in its record. It finds the record by index, not by pointer or
        // reference, because the vectors can grow between the queueing of a name and this call.
        std::function<void(int32_t)> set;
    };
    // Filled in the order of the lines, so the first unknown name in the description is the one
    // reported.
    std::vector<NamedResource> named;
    // A resource a key gives by name or by number: set gets its number now
    // or, for a name, once every section is read. what names the record and
    // the key for the messages (`object "o": sprite`).
    void Resource(const std::string& word, ResourceKind kind, bool allowsNone, const std::string& what,
                  std::function<void(int32_t)> set);

    bool Values(const std::vector<std::string>& w, std::string& error);
    bool Section_(const std::vector<std::string>& w, std::string& error);
    bool Header(const std::string& key, const std::vector<std::string>& v, std::string& error);
    bool Options(const std::vector<std::string>& w, std::string& error);
    bool Code(const std::vector<std::string>& w, std::string& error);
    bool Object(const std::vector<std::string>& w, std::string& error);
    bool Room(const std::vector<std::string>& w, std::string& error);
    bool Path(const std::vector<std::string>& w, std::string& error);
    bool Shader(const std::vector<std::string>& w, std::string& error);
    bool Sprite(const std::vector<std::string>& w, std::string& error);
    bool Font(const std::vector<std::string>& w, std::string& error);
    bool Background(const std::vector<std::string>& w, std::string& error);
    bool Script(const std::vector<std::string>& w, std::string& error);
    bool TimeLine(const std::vector<std::string>& w, std::string& error);
    bool Sound(const std::vector<std::string>& w, std::string& error);
    bool Extension(const std::vector<std::string>& w, std::string& error);
};

// Guards an access to v[n - 1]. It asks for at least n words, so surplus words pass, and a handler
// that wants an exact count tests size() itself.
bool Need(const std::vector<std::string>& v, size_t n, std::string& error) {
    if (v.size() >= n) return true;
    error = "missing value";
    return false;
}

// Line looks for the exact beginning "not a number: " to put the key in front, so a change of this
// wording has to be made there too.
bool IntArg(const std::string& w, int64_t& out, std::string& error) {
    if (Int(w, out)) return true;
    error = "not a number: " + Text(w);
    return false;
}

// With a number, set runs before this returns, so the record it writes to must already be in its
// list. With a name, set waits in named. Quoted digits count as a number too, so a resource whose
// name consists of digits cannot be reached by that name.
void Parser::Resource(const std::string& word, ResourceKind kind, bool allowsNone, const std::string& what,
                      std::function<void(int32_t)> set) {
    int64_t n = 0;
    if (Int(word, n)) {
        set(int32_t(n));
        // A number is not compared with the list of resources here, which may still grow; it is
        // noted with its line and with whether none is allowed, so that it can be checked later.
        d.resourceNumbers.push_back({kind, n, allowsNone, number, what});
    } else {
        named.push_back({kind, Text(word), number, what, std::move(set)});
    }
}

// Looks each queued name up in the list of its kind and hands the position to the setter: with the
// names a, b, c the word c becomes 2. When a name occurs twice, the first one wins. Needs all
// sections read, since the position is only meaningful in the full list.
bool Parser::ResolveNames(std::string& error) {
    for (const NamedResource& r : named) {
        const std::vector<std::string> names = ResourceNames(d, r.kind);
        const auto found = std::find(names.begin(), names.end(), r.name);
        if (found != names.end()) {
            r.set(int32_t(found - names.begin()));
            continue;
        }
        // For an unknown name the message offers the closest known one, or the range of valid
        // numbers when NearestName has nothing to offer.
        NearestName nearestName(r.name);
        for (const std::string& name : names) nearestName.Offer(name);
        const std::string& nearest = nearestName.Name();
        const std::string kind = ResourceKindName(r.kind);
        // The line is put in here because ParseDescription passes this error on without adding a
        // line number of its own.
        error = AtLine(r.line, r.what + ": unknown " + kind + " \"" + r.name + "\" " +
                                   (nearest.empty() ? ResourceRange(d, r.kind) : "(the nearest is " + nearest + ")"));
        return false;
    }
    return true;
}

// A line that is blank or only a comment has no words and is accepted in any section, even before
// the first header. For a failed number the key goes in front: `speed = fast` in a room reports
// "speed: not a number: fast".
bool Parser::Line(const std::vector<std::string>& w, std::string& error) {
    if (w.empty()) return true;
    // A value that is no number names its key.
    const bool read = Values(w, error);
    if (!read && error.rfind("not a number: ", 0) == 0) error = w[0] + ": " + error;
    return read;
}

// Treats a first word such as `[code` as a section header and any other line as belonging to the
// open section. A [ that stands alone is no header, so the kind has to follow it without a blank.
bool Parser::Values(const std::vector<std::string>& w, std::string& error) {
    if (w[0].size() > 1 && w[0][0] == '[') {
        // Cleared before the new section opens, so that sections without an origin of their own do
        // not add their lines to the previous record.
        origin = nullptr;
        if (!Section_(w, error)) return false;
        // Section_ has pointed origin at the new record by now, so this notes the line of its
        // header.
        if (origin) origin->section = number;
        return true;
    }
    // Noted before the handler runs. A key that is repeated, such as event, collects one line
    // number for each use, in the order of the description.
    if (origin) origin->keys[w[0]].push_back(number);
    // key = value...
    std::vector<std::string> values;
    std::string key = w[0];
    // Only an unquoted = counts, because a quoted one still has its mark at this point.
    bool hasEquals = w.size() >= 2 && w[1] == "=";
    switch (section) {
        case Section::Header:
            if (!hasEquals) break;
            // Header is the one handler that gets the words behind the = alone; the others receive
            // the whole line and count their words from the key.
            values.assign(w.begin() + 2, w.end());
            return Header(key, values, error);
        case Section::Options: return Options(w, error);
        case Section::Strings:
            // Added without a search for an equal text, unlike StringIndex, so repeated lines keep
            // places of their own. Operands of code sections further up may already have put texts
            // in front of these.
            if (hasEquals && key == "string" && w.size() == 3) { d.strings.push_back(Text(w[2])); return true; }
            break;
        case Section::Code: return Code(w, error);
        case Section::Script: return Script(w, error);
        case Section::TimeLine: return TimeLine(w, error);
        case Section::Object: return Object(w, error);
        case Section::Room: return Room(w, error);
        case Section::Path: return Path(w, error);
        case Section::Shader: return Shader(w, error);
        case Section::Extension: return Extension(w, error);
        case Section::Sprite: return Sprite(w, error);
        case Section::Font: return Font(w, error);
        case Section::Background: return Background(w, error);
        case Section::Chunk:
            // Two digits make a byte and each word needs an even number of them: `hex = 0AFF 10`
            // appends 0A FF 10. The words are used with their quote mark, so the digits have to be
            // bare.
            if (hasEquals && key == "hex") {
                for (size_t i = 2; i < w.size(); ++i) {
                    const std::string& h = w[i];
                    if (h.size() % 2) { error = "odd number of hex digits"; return false; }
                    for (size_t k = 0; k < h.size(); k += 2) {
                        char* end = nullptr;
                        std::string pair = h.substr(k, 2);
                        long v = std::strtol(pair.c_str(), &end, 16);
                        if (*end) { error = "not hex: " + h; return false; }
                        d.rawChunks.back().body.push_back(uint8_t(v));
                    }
                }
                return true;
            }
            // Each number becomes four bytes, low byte first, and only its low 32 bits are kept:
            // -1 appends FF FF FF FF.
            if (hasEquals && key == "word") {
                for (size_t i = 2; i < w.size(); ++i) {
                    int64_t v;
                    if (!IntArg(w[i], v, error)) return false;
                    Put32(d.rawChunks.back().body, uint32_t(v));
                }
                return true;
            }
            // The text is followed by one zero byte, with no length in front: `text = "AB"`
            // appends 41 42 00.
            if (hasEquals && key == "text" && w.size() == 3) {
                for (char c : Text(w[2])) d.rawChunks.back().body.push_back(uint8_t(c));
                d.rawChunks.back().body.push_back(0);
                return true;
            }
            break;
        case Section::Textures:
            if (hasEquals && key == "texture" && w.size() == 3) {
                std::vector<uint8_t> bytes;
                std::string path = Text(w[2]);
                // An empty entry still takes up a place in the list, so the textures after it keep
                // their numbers.
                if (path == "none") { d.textures.emplace_back(); return true; }
                // A path that does not start with / is taken from the directory of the
                // description, not from the working directory.
                if (!path.empty() && path[0] != '/') path = baseDir + "/" + path;
                if (!ReadFileBytes(path, bytes)) { error = "cannot read " + path; return false; }
                d.textures.push_back(std::move(bytes));
                return true;
            }
            // A page is either the number of its texture alone (3 words) or that number and ten
            // more for its rectangle (13 words). The other lengths end as an unknown line.
            if (hasEquals && key == "page" && (w.size() == 3 || w.size() == 13)) {
                int64_t v;
                if (!IntArg(w[2], v, error)) return false;
                d.texturePageTextures.push_back(int16_t(v));
                if (w.size() == 13) {
                    std::array<int16_t, 10> rect{};
                    for (size_t k = 0; k < 10; ++k) {
                        if (!IntArg(w[3 + k], v, error)) return false;
                        rect[k] = int16_t(v);
                    }
                    // Keeps the rectangle at the same index as its page by adding zero rectangles
                    // for earlier pages that gave none. If pages 0 and 1 have none and page 2 has
                    // one, the list grows to 2 and the push lands at index 2. Pages without a
                    // rectangle after the last one that has it leave this list shorter than the
                    // page list.
                    d.texturePageRects.resize(d.texturePageTextures.size() - 1);
                    d.texturePageRects.push_back(rect);
                }
                return true;
            }
            break;
        case Section::Sound: return Sound(w, error);
        case Section::Debug:
            if (hasEquals && key == "source" && w.size() == 3) { d.debugCode.back().source = Text(w[2]); return true; }
            // The flag records that the line was given, so an empty instance text can be told from
            // no instance line at all.
            if (hasEquals && key == "instance" && w.size() == 3) {
                d.debugCode.back().hasInstanceText = true;
                d.debugCode.back().instanceText = Text(w[2]);
                return true;
            }
            // The pairs of offset and position are kept in the order they are written; nothing is
            // sorted here.
            if (hasEquals && key == "line" && w.size() == 4) {
                int64_t offset, position;
                if (!IntArg(w[2], offset, error) || !IntArg(w[3], position, error)) return false;
                d.debugCode.back().lines.push_back({int32_t(offset), int32_t(position)});
                return true;
            }
            break;
        case Section::AudioGroup: break;  // a name only
        case Section::Asm: break;  // handled before words are split
        // Returns at once, since a break would replace this message with the general one below.
        case Section::None: error = "a line outside any section"; return false;
    }
    // Reached by every break above, so it also reports a known key with the wrong number of words
    // or without its =: in the strings section `string = a b` ends here.
    error = "unknown line: " + key;
    return false;
}

// Accepts the three shapes Split makes of a header: `[header]` is one word, `[code main]` gives
// `[code` and `main]`, and `[code "main"]` gives a third word ] because the closing quote ends the
// text. Named sections add a record each time, even for a repeated name, while header, options,
// strings, textures and asm carry on with what they had.
bool Parser::Section_(const std::vector<std::string>& w, std::string& error) {
    std::string kind = w[0].substr(1);
    std::string name;
    if (!kind.empty() && kind.back() == ']') kind.pop_back();
    else if (w.size() >= 2) {
        name = Text(w[1]);
        if (!name.empty() && name.back() == ']') name.pop_back();
        else if (w.size() >= 3 && w[2] == "]") {}
        else { error = "a section header ends with ]"; return false; }
    }
    if (kind == "header") { section = Section::Header; return true; }
    if (kind == "options") { section = Section::Options; d.options.present = true; return true; }
    if (kind == "strings") { section = Section::Strings; return true; }
    if (kind == "textures") { section = Section::Textures; return true; }
    if (kind == "asm") { section = Section::Asm; return true; }
    bool named = kind == "code" || kind == "script" || kind == "timeline" || kind == "object" || kind == "room" ||
                 kind == "path" || kind == "sprite" || kind == "chunk" || kind == "sound" || kind == "audiogroup" ||
                 kind == "extension" || kind == "shader" || kind == "font" || kind == "background" || kind == "debug";
    if (!named) { error = "unknown section [" + kind + "]"; return false; }
    if (name.empty()) { error = "the section [" + kind + "] needs a name"; return false; }
    // origin points into an element of the vector and would dangle once the vector grows. That
    // holds up because only a header adds such records, and Values clears origin before it opens
    // the next section.
    if (kind == "debug") { section = Section::Debug; d.debugCode.push_back({}); d.debugCode.back().code = name; origin = &d.debugCode.back().origin; return true; }
    if (kind == "code") { section = Section::Code; d.code.push_back({}); d.code.back().name = name; return true; }
    if (kind == "script") { section = Section::Script; d.scripts.push_back({}); d.scripts.back().name = name; return true; }
    if (kind == "timeline") { section = Section::TimeLine; d.timelines.push_back({}); d.timelines.back().name = name; origin = &d.timelines.back().origin; return true; }
    if (kind == "object") { section = Section::Object; d.objects.push_back({}); d.objects.back().name = name; origin = &d.objects.back().origin; return true; }
    if (kind == "room") { section = Section::Room; d.rooms.push_back({}); d.rooms.back().name = name; origin = &d.rooms.back().origin; return true; }
    if (kind == "path") { section = Section::Path; d.paths.push_back({}); d.paths.back().name = name; return true; }
    if (kind == "shader") { section = Section::Shader; d.shaders.push_back({}); d.shaders.back().name = name; return true; }
    if (kind == "sound") { section = Section::Sound; d.sounds.push_back({}); d.sounds.back().name = name; return true; }
    if (kind == "audiogroup") { section = Section::AudioGroup; d.audioGroups.push_back({name}); return true; }
    if (kind == "extension") {
        section = Section::Extension;
        d.extensions.push_back({});
        d.extensions.back().name = name;
        return true;
    }
    if (kind == "font") { section = Section::Font; d.fonts.push_back({}); d.fonts.back().name = name; origin = &d.fonts.back().origin; return true; }
    if (kind == "background") {
        section = Section::Background;
        d.backgrounds.push_back({});
        d.backgrounds.back().name = name;
        origin = &d.backgrounds.back().origin;
        return true;
    }
    if (kind == "sprite") { section = Section::Sprite; d.sprites.push_back({}); d.sprites.back().name = name; origin = &d.sprites.back().origin; return true; }
    if (kind == "chunk") {
        // Tested before the section is switched and the chunk is added, so a bad tag leaves no
        // chunk behind.
        if (name.size() != 4) { error = "a chunk tag has four characters"; return false; }
        section = Section::Chunk;
        d.rawChunks.push_back({name, {}});
        return true;
    }
    error = "unknown section [" + kind + "]";
    return false;
}

// v holds the words after the =, which can be none at all; the first check makes v[0] usable for
// every key below.
bool Parser::Header(const std::string& key, const std::vector<std::string>& v, std::string& error) {
    HeaderDesc& h = d.header;
    int64_t n = 0;
    if (!Need(v, 1, error)) return false;
    if (key == "tag") { d.headerTag = Text(v[0]); if (d.headerTag.size() == 4) return true; error = "a header tag has four characters"; return false; }
    if (key == "config") { h.config = Text(v[0]); return true; }
    if (key == "project") { h.project = Text(v[0]); return true; }
    if (key == "display") {
        h.displayName = Text(v[0]);
        // A bare none means that there is no display name, while the quoted "none" is a name of
        // those four letters. The raw word has to be tested, since Text drops the mark that tells
        // them apart.
        h.hasDisplayName = Text(v[0]) != "none" || v[0][0] == '"';
        return true;
    }
    if (key == "debug") {
        if (Bool(v[0], h.debugBuild)) return true;
        error = "debug is true or false";
        return false;
    }
    if (key == "identifier") {
        std::string hex = Text(v[0]);
        if (hex.size() != 32) { error = "the identifier is 32 hex digits"; return false; }
        // Digits 2i and 2i + 1 make byte i, so the bytes keep the order of the text: for i = 1 the
        // third and fourth digits are read.
        for (int i = 0; i < 16; ++i) h.identifier[i] = uint8_t(std::strtoul(hex.substr(2 * size_t(i), 2).c_str(), nullptr, 16));
        return true;
    }
    if (key == "window") {
        int64_t wv = 0, hv = 0;
        if (!Need(v, 2, error) || !IntArg(v[0], wv, error) || !IntArg(v[1], hv, error)) return false;
        h.windowWidth = int32_t(wv);
        h.windowHeight = int32_t(hv);
        return true;
    }
    // Each room first gets a slot holding 0, which the setter then fills by its index k. This
    // keeps the written order even when some rooms are named and numbered late. A second
    // room_order line adds to the list.
    if (key == "room_order") {
        for (const std::string& w : v) {
            const size_t k = h.roomOrder.size();
            h.roomOrder.push_back(0);
            Resource(w, ResourceKind::Room, false, "room_order", [this, k](int32_t room) { d.header.roomOrder[k] = room; });
        }
        return true;
    }
    // The keys from here on take one number. It is read before the key is compared, so an unknown
    // key with a text value is reported as not a number.
    if (!IntArg(v[0], n, error)) return false;
    if (key == "version") h.version = int32_t(n);
    else if (key == "game_id") h.gameId = int32_t(n);
    else if (key == "last_instance_id") h.lastInstanceId = int32_t(n);
    else if (key == "last_tile_id") h.lastTileId = int32_t(n);
    else if (key == "option_flags") h.optionFlags = uint32_t(n);
    else if (key == "value104") h.value104 = uint64_t(n);
    else if (key == "gamepad_options") h.gamepadOptions = uint64_t(n);
    else if (key == "steam_app_id") h.steamAppId = int32_t(n);
    else if (key == "debugger_port") h.debuggerPort = int32_t(n);
    else { error = "unknown header key: " + key; return false; }
    return true;
}

bool Parser::Options(const std::vector<std::string>& w, std::string& error) {
    OptionsDesc& o = d.options;
    // Tested ahead of the general form because its = is the third word, not the second. Constants
    // are appended in the order of the lines, repeated names included.
    if (w[0] == "constant") {
        if (w.size() != 4 || w[2] != "=") { error = "constant NAME = VALUE"; return false; }
        o.constants.push_back({Text(w[1]), Text(w[3])});
        return true;
    }
    if (w.size() < 3 || w[1] != "=") { error = "options lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "layout") {
        if (Text(w[2]) == "new") o.newLayout = true;
        else if (Text(w[2]) == "old") o.newLayout = false;
        else { error = "layout is new or old"; return false; }
        return true;
    }
    if (key == "text") { o.text26 = Text(w[2]); return true; }
    if (key == "flags") {
        // Named bits or numbers, each added to the flag word (which starts empty here).
        o.flags = 0;
        // `flags = fullscreen new_audio 0x10` sets bit 0 (1) and bit 2 (4) and adds 16, which
        // makes 0x15. A later flags line replaces this value, since the word is cleared for each
        // line.
        for (size_t i = 2; i < w.size(); ++i) {
            bool named = false;
            for (const KindName& b : kOptionBits)
                if (w[i] == b.name) { o.flags |= 1u << b.kind; named = true; }
            int64_t n;
            if (named) continue;
            if (!IntArg(w[i], n, error)) return false;
            o.flags |= uint32_t(n);
        }
        return true;
    }
    int64_t n = 0;
    if (!IntArg(w[2], n, error)) return false;
    if (key == "version") o.layoutVersion = int32_t(n);
    else if (key == "window_colour") o.windowColour = uint32_t(n);
    else if (key == "colour_depth") o.colourDepth = int32_t(n);
    else if (key == "resolution") o.resolution = int32_t(n);
    else if (key == "frequency") o.frequency = int32_t(n);
    else if (key == "option5") o.option5 = int32_t(n);
    else if (key == "option14") o.option14 = int32_t(n);
    else if (key == "option21") o.option21 = int32_t(n);
    else if (key == "flag28") o.flag28 = int32_t(n);
    else { error = "unknown options key: " + key; return false; }
    return true;
}

// Handles the settings of a code entry and its `word N [FORM VALUE]` lines. Each such line appends
// N as four bytes and then the operand its form asks for, so the bytes grow in the order of the
// lines.
bool Parser::Code(const std::vector<std::string>& w, std::string& error) {
    CodeDesc& c = d.code.back();
    int64_t n = 0;
    if (w.size() >= 3 && w[1] == "=") {
        if (w[0] == "locals") { if (!IntArg(w[2], n, error)) return false; c.locals = int32_t(n); return true; }
        if (w[0] == "arguments") { if (!IntArg(w[2], n, error)) return false; c.arguments = int32_t(n); return true; }
        if (w[0] == "local_names") {
            for (size_t i = 2; i < w.size(); ++i) c.localNames.push_back(Text(w[i]));
            return true;
        }
    }
    if (w[0] != "word") { error = "code lines are: word, locals, arguments, local_names"; return false; }
    if (!Need(w, 2, error) || !IntArg(w[1], n, error)) return false;
    // The byte offset of the word itself, taken before it is written; both the noted line and a
    // reference use it. After a word with a 4-byte operand at offset 0, the next one is at 8.
    uint32_t at = uint32_t(c.bytes.size());
    c.lines.push_back({at, number});
    Put32(c.bytes, uint32_t(n));
    if (w.size() == 2) return true;
    const std::string& form = w[2];
    // The two forms are `var INSTANCE NAME [bits N]` and `func NAME`, which is why the name is
    // word 4 for the first and word 3 for the second.
    if (form == "var" || form == "func") {
        CodeRef r{form == "var" ? CodeRef::Variable : CodeRef::Function, at, "", -1, 0};
        size_t nameAt = 3;
        if (form == "var") {
            if (!Need(w, 5, error)) return false;
            // Any other word names an object: its instances.
            if (!InstanceKind(w[3], r.instanceKind))
                Resource(w[3], ResourceKind::Object, true, "code \"" + c.name + "\": var",
                         [this, code = d.code.size() - 1, ref = c.refs.size()](int32_t object) {
                             d.code[code].refs[ref].instanceKind = object;
                         });
            nameAt = 4;
            r.flagBits = 0xA0000000u;  // no index, instance from the immediate
            if (w.size() >= 7 && w[5] == "bits") {
                if (!IntArg(w[6], n, error)) return false;
                // Only the top four bits of the given number are kept: 0x81234567 becomes
                // 0x80000000.
                r.flagBits = uint32_t(n) & 0xF0000000u;
            }
        }
        if (!Need(w, nameAt + 1, error)) return false;
        r.name = Text(w[nameAt]);
        c.refs.push_back(r);
        // The operand takes its four bytes here as zero, so later offsets come out right; the
        // reference stored above says what it stands for.
        Put32(c.bytes, 0);
        return true;
    }
    if (!Need(w, 4, error)) return false;
    // The operand is the index of the text in the string list, and the text is added there if it
    // is new.
    if (form == "string") { Put32(c.bytes, uint32_t(StringIndex(d, Text(w[3])))); return true; }
    if (form == "int") { if (!IntArg(w[3], n, error)) return false; Put32(c.bytes, uint32_t(n)); return true; }
    // The low half goes first: 0x100000002 is written as 02 00 00 00 01 00 00 00.
    if (form == "long") {
        if (!IntArg(w[3], n, error)) return false;
        Put32(c.bytes, uint32_t(uint64_t(n)));
        Put32(c.bytes, uint32_t(uint64_t(n) >> 32));
        return true;
    }
    if (form == "bool") {
        bool b;
        if (!Bool(w[3], b)) { error = "bool is true or false"; return false; }
        // A truth value takes a full four bytes, holding 1 or 0.
        Put32(c.bytes, b);
        return true;
    }
    // The forms that are left take a real. The value is read before the form is compared, so an
    // unknown form is reported as such only when its value is a number.
    double r = 0;
    if (!Real(w[3], r)) { error = "not a number: " + w[3]; return false; }
    if (form == "float") {
        float f = float(r);
        uint32_t v;
        // Copies the bit pattern instead of converting the value: 1.0 is 0x3F800000 and is written
        // as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        Put32(c.bytes, v);
        return true;
    }
    if (form == "double") {
        uint64_t v;
        // As for float, but eight bytes with the low half first: 1.0 ends up as six zero bytes,
        // then F0 3F.
        std::memcpy(&v, &r, 8);
        Put32(c.bytes, uint32_t(v));
        Put32(c.bytes, uint32_t(v >> 32));
        return true;
    }
    error = "unknown operand form " + form;
    return false;
}

// Event and physics lines have their own shapes and are handled first; what remains must be a key,
// an = and one value. An event's code and the parent are kept as names here and do not go through
// Resource.
bool Parser::Object(const std::vector<std::string>& w, std::string& error) {
    ObjectDesc& o = d.objects.back();
    if (w[0] == "event") {
        // event TYPE SUBTYPE = CODE
        int64_t sub = 0;
        EventDesc e{};
        if (w.size() != 5 || w[3] != "=") { error = "event TYPE SUBTYPE = CODE"; return false; }
        if (!EventType(w[1], e.type)) { error = "unknown event type " + w[1]; return false; }
        e.code = Text(w[4]);
        // Pushed before the subtype is known, because a collision partner given by number is
        // written into the list during the call of Resource.
        o.events.push_back(e);
        // A collision event's subtype is the other object.
        if (e.type == kCollisionEvent) {
            // Positions instead of references: more events or objects may be added before a named
            // partner gets its number.
            const size_t object = d.objects.size() - 1, event = o.events.size() - 1;
            Resource(w[2], ResourceKind::Object, false, "object \"" + o.name + "\": event collision",
                     [this, object, event](int32_t other) { d.objects[object].events[event].subtype = other; });
            return true;
        }
        if (!IntArg(w[2], sub, error)) return false;
        o.events.back().subtype = int32_t(sub);
        return true;
    }
    if (w[0] == "physics") {
        // physics = SHAPE DENSITY RESTITUTION GROUP LINEAR_DAMPING ANGULAR_DAMPING FRICTION SENSOR AWAKE KINEMATIC
        const char* form =
            "physics = SHAPE DENSITY RESTITUTION GROUP LINEAR_DAMPING ANGULAR_DAMPING FRICTION SENSOR AWAKE KINEMATIC";
        int64_t shape = 0, group = 0;
        double density, restitution, linear, angular, friction;
        // Key, = and ten values make twelve words. The three flags go straight into the record
        // while the numbers wait in locals, and physics is switched on only after the whole line
        // has been accepted.
        if (w.size() != 12 || w[1] != "=" || !Int(w[2], shape) || !Real(w[3], density) || !Real(w[4], restitution) ||
            !Int(w[5], group) || !Real(w[6], linear) || !Real(w[7], angular) || !Real(w[8], friction) ||
            !Bool(w[9], o.sensor) || !Bool(w[10], o.awake) || !Bool(w[11], o.kinematic)) {
            error = form;
            return false;
        }
        o.physics = true;
        o.shape = int32_t(shape);
        o.group = int32_t(group);
        o.density = float(density);
        o.restitution = float(restitution);
        o.linearDamping = float(linear);
        o.angularDamping = float(angular);
        o.friction = float(friction);
        return true;
    }
    if (w[0] == "physics_point") {
        double x, y;
        if (w.size() != 4 || w[1] != "=" || !Real(w[2], x) || !Real(w[3], y)) {
            error = "physics_point = X Y";
            return false;
        }
        // Each line adds one point, so the order of the lines is the order of the points.
        o.points.emplace_back(float(x), float(y));
        return true;
    }
    if (w.size() != 3 || w[1] != "=") { error = "object lines are key = value or event lines"; return false; }
    const std::string& key = w[0];
    int64_t n = 0;
    if (key == "parent") { o.parent = Text(w[2]); return true; }
    // The form used for flags throughout: when Bool refuses the word, the right-hand side sets the
    // message and, through the comma, yields false.
    if (key == "visible") return Bool(w[2], o.visible) || (error = "visible is true or false", false);
    if (key == "solid") return Bool(w[2], o.solid) || (error = "solid is true or false", false);
    if (key == "persistent") return Bool(w[2], o.persistent) || (error = "persistent is true or false", false);
    if (key == "sprite" || key == "mask") {
        const size_t object = d.objects.size() - 1;
        // The setter keeps this bool and not key, which refers to a word of the current line and
        // would be gone when a named sprite is numbered later.
        const bool sprite = key == "sprite";
        Resource(w[2], ResourceKind::Sprite, true, "object \"" + o.name + "\": " + key,
                 [this, object, sprite](int32_t index) {
                     (sprite ? d.objects[object].sprite : d.objects[object].mask) = index;
                 });
        return true;
    }
    if (!IntArg(w[2], n, error)) return false;
    if (key == "depth") o.depth = int32_t(n);
    else if (key == "event_rows") o.eventRows = int32_t(n);
    else { error = "unknown object key: " + key; return false; }
    return true;
}

namespace {

// tile = X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH [id = N] [xscale = S] [yscale = S] [colour = C]
bool ParseTile(const std::vector<std::string>& w, RoomTileDesc& t, std::string& error) {
    // The key, the = and eight fields make ten words. BACKGROUND has to be a number here, so Room
    // puts 0 in its place before the call and sets the real one afterwards.
    if (w.size() < 10) { error = "tile = X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH ..."; return false; }
    // The pointers stand in the order of the words, so word 2 + k lands in field k; the background
    // is k = 2, which is word 4.
    int32_t* fields[8] = {&t.x, &t.y, &t.background, &t.left, &t.top, &t.width, &t.height, &t.depth};
    for (int k = 0; k < 8; ++k) {
        int64_t n = 0;
        if (!Int(w[2 + k], n)) { error = "tile fields are numbers"; return false; }
        *fields[k] = int32_t(n);
    }
    // What follows the ten words comes in threes of name, = and value, so 13 words mean one
    // setting and 12 are refused.
    if ((w.size() - 10) % 3 != 0) { error = "tile settings are NAME = VALUE"; return false; }
    for (size_t i = 10; i + 2 < w.size(); i += 3) {
        if (w[i + 1] != "=") { error = "tile settings are NAME = VALUE"; return false; }
        int64_t n = 0;
        double real = 0;
        const std::string& k = w[i];
        // A setting counts as matched only if its value parses too, so a known name with a bad
        // value also ends at the last branch.
        if (k == "id" && Int(w[i + 2], n)) t.id = int32_t(n);
        else if (k == "colour" && Int(w[i + 2], n)) t.colour = uint32_t(n);
        else if (k == "xscale" && Real(w[i + 2], real)) t.xscale = float(real);
        else if (k == "yscale" && Real(w[i + 2], real)) t.yscale = float(real);
        else { error = "unknown tile setting " + k; return false; }
    }
    return true;
}

// count numbers from w[first] on into out.
template <size_t N>
bool Words(const std::vector<std::string>& w, size_t first, std::array<int32_t, N>& out, const char* what,
           std::string& error) {
    // N comes from the type of the array the caller passes, so the length is checked against the
    // record. A background layer has 11 numbers starting at word 5 and therefore needs exactly 16
    // words.
    if (w.size() != first + N) { error = std::string(what) + " takes " + std::to_string(N) + " numbers"; return false; }
    for (size_t k = 0; k < N; ++k) {
        int64_t n = 0;
        if (!Int(w[first + k], n)) { error = std::string(what) + " takes numbers"; return false; }
        out[k] = int32_t(n);
    }
    return true;
}

}  // namespace

// Every room line is a key, an = and at least one value, so w[2] can be read below. Lists such as
// instances, tiles and layers grow by one entry for each line, in the order written.
bool Parser::Room(const std::vector<std::string>& w, std::string& error) {
    RoomDesc& r = d.rooms.back();
    if (w.size() < 3 || w[1] != "=") { error = "room lines are key = value"; return false; }
    const std::string& key = w[0];
    int64_t n = 0;
    if (key == "instance") {
        // instance = OBJECT X Y [id = N] [code = NAME] [xscale = S] [yscale = S] [colour = C] [rotation = R]
        RoomInstanceDesc in;
        if (w.size() < 5) { error = "instance = OBJECT X Y ..."; return false; }
        // The object stays a text in the record even when it is a number, unlike the other
        // resources of a room, which are stored as numbers.
        in.object = Text(w[2]);
        // A name is numbered as the package is written; a number is kept for
        // the command's check (a negative one places nothing).
        if (Int(w[2], n))
            d.resourceNumbers.push_back({ResourceKind::Object, n, true, number, "room \"" + r.name + "\": instance"});
        int64_t x, y;
        if (!IntArg(w[3], x, error) || !IntArg(w[4], y, error)) return false;
        in.x = int32_t(x);
        in.y = int32_t(y);
        if ((w.size() - 5) % 3 != 0) { error = "instance settings are NAME = VALUE"; return false; }
        // Settings may come in any order and the last of a repeated name counts. The instance is
        // gathered in a local and added at the end, so a refused line adds none.
        for (size_t i = 5; i + 2 < w.size(); i += 3) {
            if (w[i + 1] != "=") { error = "instance settings are NAME = VALUE"; return false; }
            const std::string& k = w[i];
            const std::string& v = w[i + 2];
            double real = 0;
            if (k == "code") in.code = Text(v);
            else if (k == "id") { if (!IntArg(v, n, error)) return false; in.id = int32_t(n); }
            else if (k == "colour") { if (!IntArg(v, n, error)) return false; in.colour = uint32_t(n); }
            else if (k == "rotation" && Real(v, real)) in.rotation = float(real);
            else if (k == "xscale" && Real(v, real)) in.xscale = float(real);
            else if (k == "yscale" && Real(v, real)) in.yscale = float(real);
            else { error = "unknown instance setting " + k; return false; }
        }
        r.instances.push_back(in);
        return true;
    }
    const size_t room = d.rooms.size() - 1;
    const std::string what = "room \"" + r.name + "\": " + key;
    // The word at `at` names a resource; the others are numbers.
    auto numbers = [&](size_t at) {
        // Puts 0 where the name stands so that the number readers accept the line, while w keeps
        // the name for Resource. The word count stays the same. at may lie past the end of a short
        // line; the reader then refuses the line by its length before w[at] is used.
        std::vector<std::string> copy = w;
        if (at < copy.size()) copy[at] = "0";
        return copy;
    };
    if (key == "background") {
        RoomBackgroundWords b{};
        // The values start at word 2, so the resource in word 4 is element 2 of the array, the one
        // the setter writes. If the layout changes, both indices have to move together.
        if (!Words(numbers(4), 2, b, "background", error)) return false;
        r.backgrounds.push_back(b);
        const size_t slot = r.backgrounds.size() - 1;
        Resource(w[4], ResourceKind::Background, true, what,
                 [this, room, slot](int32_t index) { d.rooms[room].backgrounds[slot][2] = index; });
        return true;
    }
    if (key == "view") {
        RoomViewWords v{};
        // As for background, word 15 less the first two is element 13, which the setter below
        // fills with the object.
        if (!Words(numbers(15), 2, v, "view", error)) return false;
        r.views.push_back(v);
        const size_t slot = r.views.size() - 1;
        Resource(w[15], ResourceKind::Object, true, what,
                 [this, room, slot](int32_t object) { d.rooms[room].views[slot][13] = object; });
        return true;
    }
    if (key == "tile" || key == "layer_tile") {
        RoomTileDesc t;
        if (!ParseTile(numbers(4), t, error)) return false;
        // Finds the tile again when the setter runs, by its indices, because tiles added later can
        // move it in memory. It also lets one setter serve both room tiles and layer tiles.
        std::function<RoomTileDesc&()> placed;
        if (key == "tile") {
            r.tiles.push_back(t);
            placed = [this, room, k = r.tiles.size() - 1]() -> RoomTileDesc& { return d.rooms[room].tiles[k]; };
        } else {
            // The tile goes into the newest layer, so other kinds of layer may not come in
            // between. A layer written with the number 3 as its kind is accepted as well.
            if (r.layers.empty() || r.layers.back().type != 3) { error = "layer_tile follows a tiles layer"; return false; }
            r.layers.back().tiles.push_back(t);
            placed = [this, room, l = r.layers.size() - 1, k = r.layers.back().tiles.size() - 1]() -> RoomTileDesc& {
                return d.rooms[room].layers[l].tiles[k];
            };
        }
        Resource(w[4], ResourceKind::Background, true, what, [placed](int32_t index) { placed().background = index; });
        return true;
    }
    if (key == "layer") {
        // layer = ID KIND STEP ...: background (ten words and a colour),
        // instances (ids), tiles (then layer_tile lines), or a number.
        RoomLayerDesc l;
        int64_t id = 0, step = 0;
        if (w.size() < 5 || !IntArg(w[2], id, error) || !IntArg(w[4], step, error)) {
            // A line that is too short leaves error empty and gets the general form; a bad number
            // has already set a message of its own, which is kept.
            if (error.empty()) error = "layer = ID KIND STEP ...";
            return false;
        }
        l.id = int32_t(id);
        l.depthStep = int32_t(step);
        const std::string kind = Text(w[3]);
        if (kind == "background") {
            l.type = 1;
            std::array<int32_t, 11> words{};
            // Ten words of the background and the colour are read as one run of 11 numbers
            // starting at word 5. Word 7 is therefore element 2, the one the setter below
            // replaces.
            if (!Words(numbers(7), 5, words, "a background layer", error)) return false;
            for (int k = 0; k < 10; ++k) l.background[k] = words[k];
            l.colour = uint32_t(words[10]);
            r.layers.push_back(l);
            Resource(w[7], ResourceKind::Background, true, what + " background",
                     [this, room, layer = r.layers.size() - 1](int32_t index) {
                         d.rooms[room].layers[layer].background[2] = index;
                     });
            return true;
        } else if (kind == "instances") {
            l.type = 2;
            // Any number of ids is taken, including none.
            for (size_t k = 5; k < w.size(); ++k) {
                if (!IntArg(w[k], n, error)) return false;
                l.instanceIds.push_back(int32_t(n));
            }
        } else if (kind == "tiles") {
            l.type = 3;
        } else if (Int(kind, n)) {
            l.type = int32_t(n);
        } else {
            error = "layer kinds are background, instances, tiles or a number";
            return false;
        }
        r.layers.push_back(l);
        return true;
    }
    if (key == "physics") {
        // physics = ON GRAVITY_X GRAVITY_Y PIXELS_TO_METRES
        double gx = 0, gy = 0, scale = 0;
        if (w.size() != 6 || !Bool(w[2], r.physics) || !Real(w[3], gx) || !Real(w[4], gy) || !Real(w[5], scale)) {
            error = "physics = ON GRAVITY_X GRAVITY_Y PIXELS_TO_METRES";
            return false;
        }
        r.gravityX = float(gx);
        r.gravityY = float(gy);
        r.pixelsToMetres = float(scale);
        return true;
    }
    if (key == "claim") {
        // claim = LIST N: the count word of that list says N.
        const char* const lists[] = {"backgrounds", "views", "instances", "tiles"};
        if (w.size() != 4 || !IntArg(w[3], n, error)) { error = "claim = LIST N"; return false; }
        // The number is cut to 32 bits without a sign before it is widened, so `claim = tiles -1`
        // stores 4294967295.
        for (int k = 0; k < 4; ++k)
            if (Text(w[2]) == lists[k]) { r.claimedCounts[k] = int64_t(uint32_t(n)); return true; }
        error = "claim lists are backgrounds, views, instances or tiles";
        return false;
    }
    if (key == "caption") { r.caption = Text(w[2]); return true; }
    if (key == "code") { r.code = Text(w[2]); return true; }
    if (key == "persistent") return Bool(w[2], r.persistent) || (error = "persistent is true or false", false);
    if (key == "show_colour") return Bool(w[2], r.showColour) || (error = "show_colour is true or false", false);
    if (key == "empty") return Bool(w[2], r.empty) || (error = "empty is true or false", false);
    if (key == "size") {
        int64_t hv = 0;
        if (!Need(w, 4, error) || !IntArg(w[2], n, error) || !IntArg(w[3], hv, error)) return false;
        r.width = int32_t(n);
        r.height = int32_t(hv);
        return true;
    }
    if (!IntArg(w[2], n, error)) return false;
    if (key == "speed") r.speed = int32_t(n);
    else if (key == "colour") r.colour = int32_t(n);
    else if (key == "flags") r.flags = uint32_t(n);
    else { error = "unknown room key: " + key; return false; }
    return true;
}

bool Parser::Script(const std::vector<std::string>& w, std::string& error) {
    ScriptDesc& s = d.scripts.back();
    if (w.size() != 3 || w[1] != "=") { error = "script lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "code") { s.code = Text(w[2]); return true; }
    // hasText records that the line was there, so an empty text can be told from no text.
    if (key == "text") { s.text = Text(w[2]); s.hasText = true; return true; }
    if (key == "empty") return Bool(w[2], s.empty) || (error = "empty is true or false", false);
    error = "unknown script key: " + key;
    return false;
}

// Moments are appended in the order written and are not sorted by time. Without a CODE word the
// moment gets an empty name.
bool Parser::TimeLine(const std::vector<std::string>& w, std::string& error) {
    TimeLineDesc& t = d.timelines.back();
    if (w.size() < 3 || w[1] != "=") { error = "timeline lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "moment") {
        // moment = TIME [CODE]
        int64_t time = 0;
        if (w.size() > 4) { error = "moment = TIME [CODE]"; return false; }
        if (!IntArg(w[2], time, error)) return false;
        t.moments.push_back({int32_t(time), w.size() == 4 ? Text(w[3]) : ""});
        return true;
    }
    if (key == "empty" && w.size() == 3) return Bool(w[2], t.empty) || (error = "empty is true or false", false);
    error = "unknown timeline key: " + key;
    return false;
}

bool Parser::Path(const std::vector<std::string>& w, std::string& error) {
    PathDesc& p = d.paths.back();
    if (w.size() < 3 || w[1] != "=") { error = "path lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "point") {
        // point = X Y [SPEED]; reals, so nan and inf can be written too
        double v[3] = {0, 0, 100};
        if (w.size() != 4 && w.size() != 5) { error = "point = X Y [SPEED]"; return false; }
        for (size_t i = 2; i < w.size(); ++i)
            if (!Real(w[i], v[i - 2])) { error = "not a number: " + Text(w[i]); return false; }
        p.points.push_back({float(v[0]), float(v[1]), float(v[2])});
        return true;
    }
    if (w.size() != 3) { error = "path lines are key = value"; return false; }
    if (key == "empty") return Bool(w[2], p.empty) || (error = "empty is true or false", false);
    // Words for the two named kinds; any other value goes on to the number reader below, which
    // stores it as given.
    if (key == "kind" && Text(w[2]) == "straight") { p.kind = 0; return true; }
    if (key == "kind" && Text(w[2]) == "smooth") { p.kind = 1; return true; }
    // true and false become 1 and 0. A value Bool does not know, such as 2, falls through and is
    // stored as a number.
    if (key == "closed") {
        bool closed = false;
        if (Bool(w[2], closed)) { p.closed = closed ? 1 : 0; return true; }
    }
    int64_t n = 0;
    if (!IntArg(w[2], n, error)) return false;
    if (key == "kind") p.kind = int32_t(n);
    else if (key == "closed") p.closed = int32_t(n);
    else if (key == "precision") p.precision = int32_t(n);
    else { error = "unknown path key: " + key; return false; }
    return true;
}

bool Parser::Shader(const std::vector<std::string>& w, std::string& error) {
    ShaderDesc& s = d.shaders.back();
    if (w.size() < 3 || w[1] != "=") { error = "shader lines are key = value"; return false; }
    const std::string& key = w[0];
    static const char* const kPairs[] = {"glsl_es", "glsl", "hlsl9", "hlsl11"};
    for (int pair = 0; pair < 4; ++pair) {
        if (key != kPairs[pair]) continue;
        if (w.size() != 4) { error = key + " = VERTEX FRAGMENT"; return false; }
        // Each pair owns two neighbouring slots, the vertex source first: hlsl9 is pair 2 and
        // fills slots 4 and 5. The words are stored as they are, and no file is read here.
        s.sources[2 * pair] = Text(w[2]);
        s.sources[2 * pair + 1] = Text(w[3]);
        return true;
    }
    if (key == "attributes") {
        // Appends, so the attributes may be spread over several lines.
        for (size_t i = 2; i < w.size(); ++i) s.attributes.push_back(Text(w[i]));
        return true;
    }
    if (w.size() != 3) { error = "shader lines are key = value"; return false; }
    if (key == "empty") return Bool(w[2], s.empty) || (error = "empty is true or false", false);
    int64_t n = 0;
    if (!IntArg(w[2], n, error)) return false;
    if (key == "kind") s.kind = int32_t(n);
    else if (key == "version") s.version = int32_t(n);
    else { error = "unknown shader key: " + key; return false; }
    return true;
}

// Sound kinds by name, or a number written as given.
const KindName kSoundKinds[] = {{"plain", 0}, {"streamed", 100}, {"uncompressed", 101}, {"compressed", 102},
                                {"decompressed", 103}};

// Every sound line is a key, an = and one value. The key file only stores a name, while audio
// reads the bytes of a file during the parse.
bool Parser::Sound(const std::vector<std::string>& w, std::string& error) {
    SoundDesc& s = d.sounds.back();
    if (w.size() != 3 || w[1] != "=") { error = "sound lines are key = value"; return false; }
    const std::string& key = w[0];
    const std::string value = Text(w[2]);
    if (key == "file") { s.file = value; return true; }
    if (key == "extension") { s.extension = value; return true; }
    if (key == "empty") return Bool(w[2], s.empty) || (error = "empty is true or false", false);
    if (key == "audio") {
        std::string path = value;
        if (!path.empty() && path[0] != '/') path = baseDir + "/" + path;
        if (!ReadFileBytes(path, s.audio)) { error = "cannot read " + path; return false; }
        s.hasAudio = true;
        return true;
    }
    // If no name matches, the key is met again further down and its value is read as a number.
    if (key == "kind")
        for (const KindName& k : kSoundKinds)
            if (value == k.name) { s.kind = k.kind; return true; }
    // allowsNone is false, so a group given by number is noted as one that has to exist.
    if (key == "group") {
        Resource(w[2], ResourceKind::AudioGroup, false, "sound \"" + s.name + "\": group",
                 [this, sound = d.sounds.size() - 1](int32_t group) { d.sounds[sound].group = group; });
        return true;
    }
    if (key == "volume" || key == "pan") {
        double v = 0;
        if (!Real(w[2], v)) { error = "not a number: " + value; return false; }
        (key == "volume" ? s.volume : s.pan) = float(v);
        return true;
    }
    int64_t n = 0;
    if (!IntArg(w[2], n, error)) return false;
    if (key == "kind") s.kind = int32_t(n);
    else if (key == "effects") s.effects = int32_t(n);
    else if (key == "audio_index") s.audioIndex = int32_t(n);
    else { error = "unknown sound key: " + key; return false; }
    return true;
}

namespace {

// real, string or a number.
bool TypeCode(const std::string& w, int32_t& out) {
    int64_t n = 0;
    // real becomes 2, string becomes 1 and any other number is kept as written.
    if (Text(w) == "real") out = 2;
    else if (Text(w) == "string") out = 1;
    else if (Int(w, n)) out = int32_t(n);
    else return false;
    return true;
}

}  // namespace

// An extension holds files and each file holds functions. A function line goes to the latest file
// line, so the order of the lines decides which file owns it.
bool Parser::Extension(const std::vector<std::string>& w, std::string& error) {
    ExtensionDesc& e = d.extensions.back();
    if (w.size() < 3 || w[1] != "=") { error = "extension lines are key = value"; return false; }
    const std::string& key = w[0];
    int64_t n = 0;
    if (key == "folder" && w.size() == 3) { e.folder = Text(w[2]); return true; }
    if (key == "class" && w.size() == 3) { e.className = Text(w[2]); return true; }
    if (key == "empty" && w.size() == 3) return Bool(w[2], e.empty) || (error = "empty is true or false", false);
    if (key == "file") {
        // file = NAME [kind = N] [init = NAME] [final = NAME] [empty = true]
        ExtensionFileDesc f;
        f.fileName = Text(w[2]);
        // Key, = and name make three words, and each setting adds three more.
        if ((w.size() - 3) % 3 != 0) { error = "file settings are NAME = VALUE"; return false; }
        for (size_t i = 3; i + 2 < w.size(); i += 3) {
            if (w[i + 1] != "=") { error = "file settings are NAME = VALUE"; return false; }
            const std::string& k = w[i];
            if (k == "init") f.initName = Text(w[i + 2]);
            else if (k == "final") f.finalName = Text(w[i + 2]);
            else if (k == "kind") { if (!IntArg(w[i + 2], n, error)) return false; f.kind = int32_t(n); }
            else if (k == "empty") { if (!Bool(w[i + 2], f.empty)) { error = "empty is true or false"; return false; } }
            else { error = "unknown file setting " + k; return false; }
        }
        e.files.push_back(f);
        return true;
    }
    if (key == "function") {
        // function = NAME EXTERNAL RESULT [TYPE ...] [id = N] [convention = N]
        if (e.files.empty()) { error = "a function follows a file line"; return false; }
        if (w.size() < 5) { error = "function = NAME EXTERNAL RESULT [TYPE ...]"; return false; }
        ExtensionFunctionDesc f;
        f.name = Text(w[2]);
        f.externalName = Text(w[3]);
        if (!TypeCode(w[4], f.resultType)) { error = "types are real, string or numbers"; return false; }
        size_t i = 5;
        // Argument types run until the word before an =, which starts the settings. In `function =
        // f g real string real id = 4` the types are string and real, words 5 and 6, and the loop
        // stops at id because = follows it.
        for (; i < w.size() && !(i + 1 < w.size() && w[i + 1] == "="); ++i) {
            int32_t type = 0;
            if (!TypeCode(w[i], type)) { error = "types are real, string or numbers"; return false; }
            f.argumentTypes.push_back(type);
        }
        for (; i + 2 < w.size(); i += 3) {
            // IntArg may have set a message already; the general one is used only when the = was
            // missing.
            if (w[i + 1] != "=" || !IntArg(w[i + 2], n, error)) { if (error.empty()) error = "function settings are NAME = VALUE"; return false; }
            if (w[i] == "id") f.id = int32_t(n);
            else if (w[i] == "convention") f.convention = int32_t(n);
            else { error = "unknown function setting " + w[i]; return false; }
        }
        // Catches a setting that lacks its value: with `id =` at the end the loop above does not
        // run, and i stays short of the end of the line.
        if (i != w.size()) { error = "function settings are NAME = VALUE"; return false; }
        e.files.back().functions.push_back(f);
        return true;
    }
    error = "unknown extension key: " + key;
    return false;
}

// Tries the keys that take text first, then those of VectorLine, and reads everything else as
// numbers, so a new key with text values has to be placed above the number loop.
bool Parser::Sprite(const std::vector<std::string>& w, std::string& error) {
    SpriteDesc& s = d.sprites.back();
    if (w.size() < 3 || w[1] != "=") { error = "sprite lines are key = value"; return false; }
    const std::string& key = w[0];
    std::vector<int64_t> n;
    // Each line is one mask and each of its words one row, kept as text.
    if (key == "mask") {
        std::vector<std::string> rows;
        for (size_t i = 2; i < w.size(); ++i) rows.push_back(Text(w[i]));
        s.masks.push_back(rows);
        return true;
    }
    if (key == "empty") return Bool(w[2], s.empty) || (error = "empty is true or false", false);
    if (key == "skeleton") {
        if (w.size() != 5) { error = "skeleton = JSON ATLAS IMAGE"; return false; }
        std::vector<uint8_t>* parts[3] = {&s.skeletonJson, &s.skeletonAtlas, &s.skeletonImage};
        for (size_t k = 0; k < 3; ++k) {
            std::string path = Text(w[2 + k]);
            if (!path.empty() && path[0] != '/') path = baseDir + "/" + path;
            if (!ReadFileBytes(path, *parts[k])) { error = "cannot read " + path; return false; }
        }
        // Sets the kind only while it is still negative, so a kind line further up is kept; one
        // further down replaces this value.
        if (s.kind < 0) s.kind = 2;
        return true;
    }
    bool vectorKey = false;
    // VectorLine reports through vectorKey whether the key was one of its own. It has to run
    // before the loop below, which refuses any word that is not a number.
    if (!VectorLine(s, key, std::vector<std::string>(w.begin() + 2, w.end()), baseDir, vectorKey, error)) return false;
    if (vectorKey) return true;
    for (size_t i = 2; i < w.size(); ++i) {
        int64_t v;
        if (!IntArg(w[i], v, error)) return false;
        n.push_back(v);
    }
    // Checks for an exact count and names the key in the message. It has to come before n[0] and
    // its neighbours are read, since n has only as many entries as the line had values.
    auto want = [&](size_t count) {
        if (n.size() == count) return true;
        error = key + " takes " + std::to_string(count) + " numbers";
        return false;
    };
    // Takes any count and appends, so a long list of frames can be split over several lines.
    if (key == "frames") { for (int64_t v : n) s.frames.push_back(int32_t(v)); return true; }
    if (key == "size") { if (!want(2)) return false; s.width = int32_t(n[0]); s.height = int32_t(n[1]); return true; }
    if (key == "origin") { if (!want(2)) return false; s.originX = int32_t(n[0]); s.originY = int32_t(n[1]); return true; }
    if (key == "page_size") { if (!want(2)) return false; s.skeletonPageWidth = int32_t(n[0]); s.skeletonPageHeight = int32_t(n[1]); return true; }
    if (key == "bbox") {
        if (!want(4)) return false;
        s.bboxLeft = int32_t(n[0]), s.bboxTop = int32_t(n[1]), s.bboxRight = int32_t(n[2]), s.bboxBottom = int32_t(n[3]);
        return true;
    }
    if (!want(1)) return false;
    // mask_count uses n[0] and not this copy, so its value is not cut to 32 bits here.
    int32_t v = int32_t(n[0]);
    if (key == "bbox_mode") s.bboxMode = v;
    else if (key == "precise") s.precise = v;
    else if (key == "transparent") s.transparent = v;
    else if (key == "smooth") s.smooth = v;
    else if (key == "preload") s.preload = v;
    else if (key == "kind") s.kind = v;
    else if (key == "mask_count") s.claimedMasks = n[0];
    else { error = "unknown sprite key: " + key; return false; }
    return true;
}

// Keys with text, flags or reals come first; from the loop on, every value has to be an integer.
bool Parser::Font(const std::vector<std::string>& w, std::string& error) {
    FontDesc& f = d.fonts.back();
    if (w.size() < 3 || w[1] != "=") { error = "font lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "face") { f.face = Text(w[2]); return true; }
    if (key == "empty") return Bool(w[2], f.empty) || (error = "empty is true or false", false);
    if (key == "bold") return Bool(w[2], f.bold) || (error = "bold is true or false", false);
    if (key == "italic") return Bool(w[2], f.italic) || (error = "italic is true or false", false);
    if (key == "scale") {
        double x = 0, y = 0;
        if (w.size() != 4 || !Real(w[2], x) || !Real(w[3], y)) { error = "scale takes 2 numbers"; return false; }
        f.scaleX = float(x), f.scaleY = float(y);
        return true;
    }
    std::vector<int64_t> n;
    for (size_t i = 2; i < w.size(); ++i) {
        int64_t v;
        if (!IntArg(w[i], v, error)) return false;
        n.push_back(v);
    }
    if (key == "charmap") {
        // charmap = INDEX CODE...: map entries from INDEX on.
        if (n.empty() || n[0] < 0 || n[0] + int64_t(n.size()) - 1 > 256) { error = "charmap = INDEX CODE..."; return false; }
        // The map belongs to the description and not to this font, so charmap lines of different
        // fonts change the same one. It is first filled so that each entry maps to itself, which
        // leaves the entries no line mentions as the identity.
        std::vector<uint16_t>& map = d.fontCharMap;
        while (map.size() < 256) map.push_back(uint16_t(map.size()));
        for (size_t k = 1; k < n.size(); ++k) map[size_t(n[0]) + k - 1] = uint16_t(n[k]);
        return true;
    }
    if (key == "glyph") {
        if (n.size() != 7) { error = "glyph = CODE X Y W H SHIFT OFFSET"; return false; }
        f.glyphs.push_back({int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3]), int32_t(n[4]), int32_t(n[5]),
                            int32_t(n[6])});
        return true;
    }
    if (n.size() != 1) { error = key + " takes 1 number"; return false; }
    int32_t v = int32_t(n[0]);
    if (key == "size") f.size = v;
    else if (key == "first") f.first = v;
    else if (key == "last") f.last = v;
    else if (key == "charset") f.charset = v;
    else if (key == "antialias") f.antialias = v;
    else if (key == "page") f.page = v;
    else { error = "unknown font key: " + key; return false; }
    return true;
}

// The whole line has to be three words. Apart from empty, every key takes an integer, so a page is
// given by number and not by name.
bool Parser::Background(const std::vector<std::string>& w, std::string& error) {
    BackgroundDesc& b = d.backgrounds.back();
    if (w.size() != 3 || w[1] != "=") { error = "background lines are key = value"; return false; }
    const std::string& key = w[0];
    if (key == "empty") return Bool(w[2], b.empty) || (error = "empty is true or false", false);
    int64_t v = 0;
    if (!IntArg(w[2], v, error)) return false;
    if (key == "page") b.page = int32_t(v);
    else if (key == "transparent") b.transparent = int32_t(v);
    else if (key == "smooth") b.smooth = int32_t(v);
    else if (key == "preload") b.preload = int32_t(v);
    else { error = "unknown background key: " + key; return false; }
    return true;
}

}  // namespace

// Reads the description line by line, then resolves names, then assembles. desc is filled as the
// lines are read, so after false it holds whatever came before the error.
bool ParseDescription(const std::string& text, const std::string& baseDir, PackageDesc& desc, std::string& error) {
    Parser parser(desc, baseDir);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> words;
    while (std::getline(in, line)) {
        ++number;
        std::string why;
        // Assembler text goes to the assembler as it stands; blank lines keep
        // its line numbers those of the description.
        size_t first = line.find_first_not_of(" \t");
        // Tested on the raw line because assembler text is not split. Inside the asm section any
        // line whose first visible character is [ ends the section and is read as a header.
        bool header = first != std::string::npos && line[first] == '[';
        if (parser.InAsm() && !header) {
            parser.asmText += line + "\n";
            continue;
        }
        parser.asmText += "\n";
        parser.number = number;
        bool textCut = false;
        // Line runs only if Split succeeded, so the handlers do not see the words of a broken
        // line.
        if (!Split(line, words, textCut, why) || !parser.Line(words, why)) {
            // The hint is given only when the line failed as well. `caption = #1` leaves just two
            // words, the room handler refuses them, and the hint explains where the value went.
            if (textCut) why += " (a bare # starts a comment: a text that holds # is quoted)";
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Runs before AddAssembly gets the description, so names are matched against what the sections
    // above have put there. Its error already carries the line of the key.
    if (!parser.ResolveNames(error)) return false;
    // A text of nothing but line ends means that there was no assembler text, and AddAssembly is
    // not called at all.
    if (parser.asmText.find_first_not_of("\n") != std::string::npos) return AddAssembly(parser.asmText, desc, error);
    return true;
}

// Relative paths in the description are taken from the directory of the file: `pkg/a.txt` gives
// pkg, and a bare file name gives the current directory. For `/a.txt` the base is empty, and the /
// that is added to it later leads to the root.
bool ParseDescriptionFile(const std::string& path, PackageDesc& desc, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream s;
    s << f.rdbuf();
    size_t slash = path.rfind('/');
    return ParseDescription(s.str(), slash == std::string::npos ? "." : path.substr(0, slash), desc, error);
}

}  // namespace packagewriter
