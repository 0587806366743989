// The writer's text description: what it says ends up in the package the
// loader reads, and a bad line is reported by its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Option/Option.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PackageNames.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"
#include "support/BenchProgram.h"

namespace {

using namespace packagewriter;

// Indexes in the tests follow from the order of the sections here. obj_base is object 0 and obj_a
// object 1, gml_Script_hello is code 0, and room_one is room 0. The [strings] entry takes string
// 0, so the "hello" that the code pushes becomes string 1. Moving a section changes the numbers
// that the tests expect.
const char* const kGame = R"(
# A game in the description format.
[header]
version = 16
project = "Demo"
display = "Demo Game"
window = 320 240
game_id = 9
room_order = 1 0

[options]
flags = show_cursor alt_enter pause_behind
window_colour = 0x102030
constant VersionMajor = "3"
constant Title = "two words"

[strings]
string = "first"

[code gml_Script_hello]
locals = 1
local_names = i
word 0xC0060000 string "hello"   # push.s
word 0xC0050000 var global counter
word 0xC0050000 var self hp bits 0x20000000
word 0xD9020001 func my_script
word 0xC0000000 double 2.5
word 0x9C000000

[code gml_Object_obj_a_Create_0]
word 0xC0050000 var self hp
word 0x9D000000

[script my_script]
code = gml_Script_hello

[object obj_base]
depth = 5

[object obj_a]
parent = obj_base
solid = true
event create 0 = gml_Object_obj_a_Create_0
event alarm 3 = gml_Object_obj_a_Create_0

[room room_one]
caption = "One"
size = 800 600
speed = 60
instance = obj_a 16 32 id = 100007 code = gml_Object_obj_a_Create_0 rotation = 90

[room room_two]
instance = obj_base 0 0

[chunk SPRT]
word = 0
)";

// Scripts are bound by the script table once it loads; here by hand.
bool BindMyScript(const char* name, int32_t* id) {
    // The two ids differ so that a call bound to the wrong name shows up as a wrong number.
    if (std::strcmp(name, "my_script") == 0) *id = 100000;
    else if (std::strcmp(name, "greet") == 0) *id = 100007;
    else return false;
    // The id is written only when a name matches. For any other name the function returns false
    // and leaves the caller's value alone.
    return true;
}

// Drives a text through parser, writer and loader, then gives the tests word-level access to the
// loaded bytes. Offsets are absolute positions in the package, and a word read from one place is
// often the offset of the next thing to read.
class PackageText : public ::testing::Test {
protected:
    // The loaded game and the name binding are process-wide, so both are dropped here. Otherwise
    // the next test would start with this one's data and its hand-made script ids.
    void TearDown() override {
        Game_FreeData();
        Package_SetNameBinding(nullptr);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns bool. A parse or write failure is therefore
    // recorded, and the load is still tried.
    bool LoadText(const char* text) {
        PackageDesc desc;
        std::string error;
        EXPECT_TRUE(ParseDescription(text, ".", desc, error)) << error;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(WritePackage(desc, bytes, error)) << error;
        m_bytes = bytes;
        // The current binding is fetched and only its function lookup replaced, so its other
        // members keep working. It has to be installed before the load, since the ids are already
        // in the bytecode when the tests read it afterwards.
        PackageNameBinding binding = Package_NameBinding();
        binding.functionId = BindMyScript;
        Package_SetNameBinding(&binding);
        return Runner_LoadPackageFromMemory(bytes.data(), bytes.size());
    }
    uint32_t At(uint64_t offset) const { return Package_Load32(g_GameData.data, offset); }
    // Takes two steps: the word at the offset is itself the offset of the characters.
    const char* Text(uint64_t offset) const { return reinterpret_cast<const char*>(g_GameData.data + At(offset)); }
    // The parameter accepts exactly four characters and their terminator, so a tag of another
    // length does not compile. The result is the offset of the chunk's body.
    uint64_t Chunk(const char (&tag)[5]) const {
        for (int32_t i = 0; i < g_GameData.chunkCount; ++i)
            if (g_GameData.chunks[i].tag == ChunkTag(tag)) return g_GameData.chunks[i].body;
        // Zero stands for a chunk that was not found. Reading on from it would give words from the
        // start of the package.
        return 0;
    }
    std::vector<uint8_t> m_bytes;
};

TEST_F(PackageText, DescriptionRoundTrip) {
    ASSERT_TRUE(LoadText(kGame)) << Loader_Error();
    EXPECT_EQ(g_WadVersion, 16);
    EXPECT_STREQ(g_Gen8Header.projectName, "Demo");
    EXPECT_STREQ(g_Gen8Header.displayName, "Demo Game");
    EXPECT_EQ(g_Gen8Header.windowWidth, 320);
    EXPECT_EQ(g_Gen8Header.roomOrderCount, 2);
    // roomOrder is the offset of the list and not its first entry. The description gives "1 0", so
    // the first word there is 1.
    EXPECT_EQ(At(g_Gen8Header.roomOrder), 1u);
    EXPECT_TRUE(g_GameOptions.pauseWhenBehind);
    EXPECT_FALSE(g_GameOptions.option16);  // a flags line replaces the defaults
    EXPECT_EQ(g_GameOptions.windowColour, 0x102030u);
    ASSERT_EQ(g_GameOptions.constantCount, 2);
    EXPECT_STREQ(g_GameOptions.constantValues[1], "two words");
    // This number comes from the constant named VersionMajor, whose text "3" is read as an
    // integer.
    EXPECT_EQ(g_GameOptions.versionMajor, 3);
    EXPECT_STREQ(Package_String(0), "first");
    EXPECT_STREQ(Package_String(1), "hello");

    ASSERT_EQ(g_PackageCode.codeCount, 2);
    const PackageCodeEntry& hello = g_PackageCode.code[0];
    EXPECT_STREQ(hello.name, "gml_Script_hello");
    // Five instructions carry operands: four take 4 + 4 bytes and the double takes 4 + 8. With the
    // final bare word that gives 32 + 12 + 4 = 48. The offsets below follow from the same sizes.
    EXPECT_EQ(hello.length, 4 * 12);
    EXPECT_EQ(At(hello.bytecode + 4), 1u);                       // the string's index
    EXPECT_EQ(At(hello.bytecode + 12), 0xA0000000u | 100000u);   // global slot 0
    EXPECT_EQ(At(hello.bytecode + 20), 0x20000000u | 100000u);   // instance slot 0, its own bits
    EXPECT_EQ(At(hello.bytecode + 28), 100000u);                 // my_script
    double d;
    // The double's instruction word is at byte 32, so its value starts at 36. It is copied out
    // because that address need not be aligned for a double.
    std::memcpy(&d, g_GameData.data + hello.bytecode + 36, 8);
    EXPECT_EQ(d, 2.5);
    // The second code reads the same hp, so it gets the same id as in the first code. It gives no
    // bits of its own, so the operand carries the default 0xA0000000.
    EXPECT_EQ(At(g_PackageCode.code[1].bytecode + 4), 0xA0000000u | 100000u);

    // Scripts: name and code index.
    uint64_t scpt = Chunk("SCPT");
    // The chunk starts with a count, followed by one offset for each record. The first offset is
    // therefore at byte 4, and it leads to a record that holds the name and then the code index.
    EXPECT_STREQ(Text(At(scpt + 4)), "my_script");
    EXPECT_EQ(At(At(scpt + 4) + 4), 0u);
    // Objects: the parent by index, the event rows with the code index at
    // byte 32 of the first action record.
    uint64_t objt = Chunk("OBJT");
    ASSERT_EQ(At(objt), 2u);
    // Object 1 is the second entry of the offset table: 4 bytes of count plus 4 for obj_base.
    uint64_t a = At(objt + 8);
    EXPECT_STREQ(Text(a), "obj_a");
    EXPECT_EQ(At(a + 12), 1u);                   // solid
    EXPECT_EQ(int32_t(At(a + 24)), 0);           // parent: obj_base
    // An object without a parent stores -1, because 0 would name obj_base.
    EXPECT_EQ(int32_t(At(At(objt + 4) + 24)), -1);
    uint64_t events = a + 32 + 48;               // after the physics block of format 9 and up
    ASSERT_EQ(At(events), 12u);
    // The event block is a count of 12 types and then one list offset for each type. Alarm is type
    // 2, so its offset lies past the count and two entries.
    uint64_t alarms = At(events + 4 + 4 * 2);
    ASSERT_EQ(At(alarms), 1u);
    // The list holds one offset per subtype that has an event, not one per possible subtype. Alarm
    // 3 is therefore the first and only entry, and its number has to be read from the entry
    // itself.
    uint64_t entry = At(alarms + 4);
    EXPECT_EQ(At(entry), 3u);                    // subtype
    EXPECT_EQ(At(entry + 4), 1u);                // one action
    EXPECT_EQ(At(At(entry + 8) + 32), 1u);       // code index
    // A type without events still has a list, with a count of 0, so its offset can be followed
    // like the others.
    EXPECT_EQ(At(At(events + 4 + 4 * 3)), 0u);   // no step events
    // Rooms: fields, the instance list, ids from the header's counter.
    uint64_t room = Chunk("ROOM");
    uint64_t one = At(room + 4);
    EXPECT_STREQ(Text(one), "room_one");
    EXPECT_STREQ(Text(one + 4), "One");
    EXPECT_EQ(At(one + 8), 800u);
    EXPECT_EQ(At(one + 16), 60u);
    EXPECT_EQ(int32_t(At(one + 32)), -1);
    // The room record holds the offset of its instance list, which is again a count followed by
    // offsets.
    uint64_t instances = At(one + 48);
    ASSERT_EQ(At(instances), 1u);
    uint64_t inst = At(instances + 4);
    EXPECT_EQ(At(inst), 16u);
    EXPECT_EQ(At(inst + 8), 1u);
    EXPECT_EQ(At(inst + 12), 100007u);
    EXPECT_EQ(At(inst + 16), 1u);
    float rotation;
    // The field holds the bits of a float, so they are copied rather than converted from an
    // integer.
    std::memcpy(&rotation, g_GameData.data + inst + 32, 4);
    EXPECT_EQ(rotation, 90.0f);
    // From the inside out: room_two's record, its instance list, the first instance, and that
    // instance's id. The description gives this instance no id, so the writer numbers it 100001,
    // although room_one already holds the explicit id 100007.
    EXPECT_EQ(At(At(At(At(room + 8) + 48) + 4) + 12), 100001u);
    EXPECT_EQ(At(At(one + 40)), 8u);  // eight backgrounds
    EXPECT_EQ(At(At(one + 44)), 8u);  // eight views
}

TEST_F(PackageText, OlderLayoutFromTheSameDescription) {
    std::string text = kGame;
    // The search text and its replacement are both 12 characters long. If the version line in
    // kGame is reworded, find returns npos and replace throws.
    text.replace(text.find("version = 16"), 12, "version = 14");
    ASSERT_TRUE(LoadText(text.c_str())) << Loader_Error();
    const PackageCodeEntry& hello = g_PackageCode.code[0];
    // The description keeps its words in the current numbering for either version. Reading the
    // same word back after loading a version 14 package shows that the writer's and the loader's
    // conversions cancel out.
    EXPECT_EQ(At(hello.bytecode), 0xC0060000u);  // remapped back to the current numbering
    // The final word is still at byte 44, so the conversion changed no instruction's size.
    EXPECT_EQ(At(hello.bytecode + 44), 0x9C000000u);
}

// Assembler text through the writer and the loader, then run by the
// interpreter straight from the package: the summing benchmark counting to
// 100 (code 0), a script, and code that calls it and a script only the
// loader knows.
std::string Assembled() {
    return "[header]\nversion = 15\n\n[asm]\n" + BenchProgram("sum", {{"push.i 10000000", "push.i 100"}}) + R"(
.script greet
    push.s "hi there"
    conv.s.v
    ret.v
.code caller
    call.i greet 0
    call.i my_script 1   ; not known here: kept by name for the loader
    ret.v

[object o]
event create 0 = caller
)";
}

// Runs one code of the loaded package and turns its result into text. A real loses its fraction, a
// string gives its text, and another kind of result adds nothing. A run that fails puts "failed "
// in front.
std::string RunCode(int32_t index) {
    CCode* code = MEM_NEW(CCode, index, false);
    RValue result;
    RValue_InitReal(&result, 0.0);
    std::string out = Code_Execute(code, nullptr, nullptr, &result, 0) ? "" : "failed ";
    if (result.Kind() == VALUE_REAL) out += std::to_string(int64_t(result.val.real));
    else if (result.Kind() == VALUE_STRING) out += result.val.str->text;
    // The text has been copied into out by now, so the result can give up its string.
    RValue_Free(&result);
    MEM_DELETE(code);
    return out;
}

TEST_F(PackageText, AssembledCodeLoadsAndRuns) {
    ASSERT_TRUE(LoadText(Assembled().c_str())) << Loader_Error();
    ASSERT_EQ(g_PackageCode.codeCount, 3);
    // The assembler text says only "greet". The package stores the script's code under the
    // prefixed name.
    EXPECT_STREQ(g_PackageCode.code[1].name, "gml_Script_greet");
    EXPECT_EQ(g_PackageCode.code[0].locals, 2);
    // The benchmark now counts to 100, and 100 * 101 / 2 = 5050.
    EXPECT_EQ(RunCode(0), "5050");
    EXPECT_EQ(RunCode(1), "hi there");
    // Both calls were bound by name: the script, and the name the loader knows.
    const PackageCodeEntry& caller = g_PackageCode.code[2];
    // Each call takes a word and a 4-byte operand, so the two function ids lie at bytes 4 and 12.
    // Their values are the ones BindMyScript hands out.
    EXPECT_EQ(At(caller.bytecode + 4), 100007u);
    EXPECT_EQ(At(caller.bytecode + 12), 100000u);
    // The second text is loaded in the same test, so the first game has to go before TearDown
    // would free it.
    Game_FreeData();

    std::string older = R"(
[header]
version = 14
[asm]
.script greet
    push.s "older"
    conv.s.v
    ret.v
)";
    ASSERT_TRUE(LoadText(older.c_str())) << Loader_Error();
    EXPECT_EQ(RunCode(0), "older");
}

// A local's id is its cell in its own code's locals, as the locals block
// names them: the same cell of two codes is two locals, and a name finds
// its id again in its code's scope.
TEST_F(PackageText, LocalsAreNumberedByTheirCellInTheirCode) {
    ASSERT_TRUE(LoadText(R"(
[header]
version = 15
[asm]
.code first
.locals a b
    push.v local.b
    pop.v.v local.a
    exit.i
.code second
.locals c
    push.v local.c
    popz.v
    exit.i
)")) << Loader_Error();
    struct Use {
        int32_t code, operand;
        const char *codeName, *name;
    };
    // Each access is 8 bytes long, with the operand in its second half. In the first code the push
    // of b has its operand at byte 4 and the pop to a at byte 12.
    for (const Use& u : {Use{0, 4, "first", "b"}, Use{0, 12, "first", "a"}, Use{1, 4, "second", "c"}}) {
        SCOPED_TRACE(u.name);
        // The upper four bits of the operand are flags for the access and not part of the id, so
        // they are masked off before the lookup.
        const int32_t id = int32_t(At(g_PackageCode.code[u.code].bytecode + u.operand) & 0x0FFFFFFFu);
        EXPECT_STREQ(Variable_GetName(u.codeName, INSTANCE_LOCAL, id), u.name);
        EXPECT_EQ(Variable_FindIdInScope(u.codeName, INSTANCE_LOCAL, u.name), id);
    }
    EXPECT_EQ(Variable_FindIdInScope("second", INSTANCE_LOCAL, "a"), -1) << "a is not second's";
}

TEST_F(PackageText, AssemblerErrorsCarryTheDescriptionLine) {
    PackageDesc desc;
    std::string error;
    EXPECT_FALSE(ParseDescription("[header]\nversion = 15\n[asm]\n.code c\n    frobnicate.v\n", ".", desc, error));
    EXPECT_NE(error.find("line 5"), std::string::npos) << error;
}

// Pairs a description with its expected message. Some tests compare the whole message and others
// only its beginning.
struct BadLine {
    const char* text;
    const char* error;
};

TEST_F(PackageText, BadLinesAreReportedByNumber) {
    const BadLine cases[] = {
        {"version = 15", "line 1: a line outside any section"},
        {"[header]\nversion = x", "line 2: version: not a number: x"},
        {"[object o]\ndepth = deep", "line 2: depth: not a number: deep"},
        {"[sprite s]\nsize = 3 1\nmask = #.#", "line 3: sprite lines are key = value (a bare # starts a comment: a text that holds # is quoted)"},
        {"[sprite s]\nbbox = 0 0 x # why", "line 2: bbox: not a number: x"},
        {"[header]\nwindow = 1", "line 2: missing value"},
        {"[nonsense]", "line 1: unknown section [nonsense]"},
        {"[code]", "line 1: the section [code] needs a name"},
        {"[code c]\nword 1 string \"open", "line 2: unterminated quoted text"},
        {"[code c]\nword 1 var nowhere v", "line 2: code \"c\": var: unknown object \"nowhere\" (there is no [object] section)"},
        {"[object o]\nevent fly 0 = c", "line 2: unknown event type fly"},
        {"[chunk TOOLONG]", "line 1: a chunk tag has four characters"},
        {"[chunk ABCD]\nhex = 123", "line 2: odd number of hex digits"},
        {"[room r]\ninstance = o 1 2 id 5", "line 2: instance settings are NAME = VALUE"},
        {"[header]\nproject = \"a\\qb\"", "line 2: unknown escape \\q (the escapes are \\\" \\\\ \\n \\r \\t \\0 \\xHH)"},
        {"[header]\nproject = \"a\\x4g\"", "line 2: \\x takes two hex digits"},
        {"[header]\nproject = \"a\\", "line 2: a backslash ends the text (\\\\ is a backslash)"},
    };
    for (const BadLine& c : cases) {
        PackageDesc desc;
        std::string error;
        EXPECT_FALSE(ParseDescription(c.text, ".", desc, error)) << c.text;
        // The message is compared in full, so rewording an error in the parser means changing it
        // here too.
        EXPECT_EQ(error, c.error);
    }
}

// The description's quoted texts and the assembler's strings read one set
// of escapes.
TEST_F(PackageText, TextsAndAssemblerStringsShareTheirEscapes) {
    // A raw string, so the C++ compiler leaves the backslashes alone and the description parser
    // gets to read them. \x41 stands for A and \x7e for ~.
    const std::string escaped = R"("\r\n\t\"\\\x41\x7e")";
    PackageDesc desc;
    std::string error;
    ASSERT_TRUE(ParseDescription("[header]\nproject = " + escaped + "\n[asm]\n.code c\n    push.s " + escaped +
                                     "\n    popz.s\n    exit.i\n",
                                 ".", desc, error))
        << error;
    EXPECT_EQ(desc.header.project, "\r\n\t\"\\A~");
    // The pushed text lands in the string table. Finding the project's text there shows that both
    // readers gave the same bytes.
    EXPECT_NE(std::find(desc.strings.begin(), desc.strings.end(), desc.header.project), desc.strings.end());
}

// These texts parse without complaint and fail in WritePackage, where parents, event codes and
// instance objects are looked up. The line number has to survive from the parser until then.
TEST_F(PackageText, UnknownNamesAreWriterErrors) {
    const BadLine cases[] = {
        {"[object a]\nparent = b", "line 2: object \"a\": unknown parent \"b\""},
        {"[object a]\nevent step 0 = nothing", "line 2: object \"a\": unknown code \"nothing\""},
        {"[room r]\ninstance = ghost 0 0", "line 2: room \"r\": instance: unknown object \"ghost\""},
        {"[header]\nversion = 14\n[code c]\nword 0\nword 0x84000000", "line 5: code \"c\": the instruction"},
    };
    for (const BadLine& c : cases) {
        PackageDesc desc;
        std::string error;
        ASSERT_TRUE(ParseDescription(c.text, ".", desc, error)) << error;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(WritePackage(desc, bytes, error));
        // rfind with position 0 tests for a prefix, which leaves the rest of a longer message
        // open. The last case ends partway through its message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Resources named by their sections write the package their numbers write,
// whichever comes first in the description; a name no section has is
// refused with its key and the nearest name.
TEST_F(PackageText, ResourcesByNameWriteThePackageTheirNumbersWrite) {
    // These sections are appended after the main text, so numbering goes on from there: obj_a is
    // object 1 and obj_b object 2, because obj_c came first. Sprites, backgrounds and audio groups
    // start at 0 here.
    const std::string sections = R"(
[audiogroup audiogroup_default]
[audiogroup music]
[sprite spr_a]
[sprite spr_b]
[background bg_a]
[background bg_b]
[object obj_a]
[object obj_b]
[room rm_a]
[room rm_b]
)";
    // obj_c is object 0, the room rm_c room 0.
    const std::string named = R"(
[header]
room_order = rm_b rm_a
[object obj_c]
sprite = spr_b
mask = spr_a
event collision obj_b = c
[code c]
word 0xC0050000 var obj_b hp
word 0x9C000000
[sound snd]
group = music
[room rm_c]
flags = 0x00020001
background = 1 0 bg_b 0 0 0 0 0 0 0
view = 1 0 0 10 10 0 0 10 10 0 0 -1 -1 obj_c
tile = 0 0 bg_b 0 0 8 8 0
layer = 1 background 0 1 0 bg_b 0 0 0 0 0 0 0 0xFFFFFFFF
layer = 2 tiles 0
layer_tile = 0 0 bg_a 0 0 8 8 0
instance = obj_b 0 0
)";
    // The same text with each name replaced by its index. "rm_b rm_a" becomes "2 1", for example,
    // because rm_c is room 0.
    const std::string numbered = R"(
[header]
room_order = 2 1
[object obj_c]
sprite = 1
mask = 0
event collision 2 = c
[code c]
word 0xC0050000 var 2 hp
word 0x9C000000
[sound snd]
group = 1
[room rm_c]
flags = 0x00020001
background = 1 0 1 0 0 0 0 0 0 0
view = 1 0 0 10 10 0 0 10 10 0 0 -1 -1 0
tile = 0 0 1 0 0 8 8 0
layer = 1 background 0 1 0 1 0 0 0 0 0 0 0 0xFFFFFFFF
layer = 2 tiles 0
layer_tile = 0 0 0 0 0 8 8 0
instance = 2 0 0
)";
    std::vector<uint8_t> bytes[2];
    for (int k = 0; k < 2; ++k) {
        // The sections the names refer to come after the keys that name them.
        PackageDesc desc;
        std::string error;
        ASSERT_TRUE(ParseDescription((k == 0 ? named : numbered) + sections, ".", desc, error)) << error;
        ASSERT_TRUE(WritePackage(desc, bytes[k], error)) << error;
        // Checks that the names are already numbers in the parsed description, before the writer
        // sees it. Entry 13 is the last of the view's fourteen values, obj_c.
        if (k == 0) {
            EXPECT_EQ(desc.objects[0].sprite, 1);
            EXPECT_EQ(desc.rooms[0].views[0][13], 0);
            EXPECT_EQ(desc.sounds[0].group, 1);
        }
    }
    // Byte equality covers each field that can hold a name, so a reference resolved differently
    // anywhere in the package fails here.
    EXPECT_EQ(bytes[0], bytes[1]);

    // Unlike an unknown parent or event code, these names are refused by ParseDescription itself.
    // Each message names the key and then the nearest candidate, or says that there is none to
    // offer.
    const BadLine refused[] = {
        {"[object o]\nsprite = spr_playr\n[sprite spr_player]",
         "line 2: object \"o\": sprite: unknown sprite \"spr_playr\" (the nearest is spr_player)"},
        {"[object o]\nmask = m", "line 2: object \"o\": mask: unknown sprite \"m\" (there is no [sprite] section)"},
        {"[object o]\nevent collision ghost = c\n[object host]",
         "line 2: object \"o\": event collision: unknown object \"ghost\" (the nearest is host)"},
        {"[header]\nroom_order = rm_one\n[room rm_on]", "line 2: room_order: unknown room \"rm_one\" (the nearest is rm_on)"},
        {"[room r]\ntile = 0 0 bg 0 0 8 8 0", "line 2: room \"r\": tile: unknown background \"bg\" (there is no [background] section)"},
        {"[room r]\nview = 1 0 0 10 10 0 0 10 10 0 0 -1 -1 player\n[object plyer]",
         "line 2: room \"r\": view: unknown object \"player\" (the nearest is plyer)"},
        {"[sound s]\ngroup = sfx", "line 2: sound \"s\": group: unknown audio group \"sfx\" (the only audio group is 0)"},
    };
    for (const BadLine& c : refused) {
        PackageDesc desc;
        std::string error;
        EXPECT_FALSE(ParseDescription(c.text, ".", desc, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The bars beside a kept aspect and the window outside the views are black
// in a new package with an options section, as in one without (whose
// window keeps the runner's black).
TEST_F(PackageText, ANewPackagesWindowColourIsBlack) {
    for (const char* options : {"[options]\nflags = show_cursor\n", "[options]\nlayout = old\n"}) {
        SCOPED_TRACE(options);
        // White is set first so that a load which leaves the colour alone cannot pass as black.
        Window_SetColour(0xFFFFFF);
        ASSERT_TRUE(LoadText((std::string("[header]\nversion = 15\n") + options).c_str())) << Loader_Error();
        EXPECT_EQ(Window_GetColour(), 0);
        Game_FreeData();
    }
    // The window colour is shared by the whole process, so black is set again for later tests even
    // when the colour check above failed.
    Window_SetColour(0);
}

}  // namespace
