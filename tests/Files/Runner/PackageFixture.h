// Shared set-up of the loader tests: packages are written by the package
// writer into a temporary folder, names are bound by a small test binding,
// and every test releases what the loader holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/PackageNames.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"
#include "support/PackageBytes.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace packagetest {

using namespace packagewriter;
using namespace packagebytes;

// Functions the test binding knows: name -> id.
struct KnownFunction {
    const char* name;
    int32_t id;
};
inline const KnownFunction kFunctions[] = {{"show_debug_message", 17}, {"instance_create", 230}, {"script_one", 100001}};
// Builtin variables the test binding knows: name -> builtin index.
inline const KnownFunction kBuiltins[] = {{"x", 3}, {"y", 4}};

// Writes the id only when the name is found; for an unknown name it returns false and leaves the
// caller's value alone.
inline bool TestFunctionId(const char* name, int32_t* id) {
    for (const auto& f : kFunctions)
        if (std::strcmp(f.name, name) == 0) return *id = f.id, true;
    return false;
}
// Kind -6 marks a builtin, which gets its index from the table, or -1 when the name is unknown.
// Other kinds ignore the name and number from the slot, so slot 0 gives 100000, the id a hostile
// test expects in the patched operand.
inline int32_t TestSetVariableName(const char* name, int32_t kind, int32_t slot) {
    if (kind == -6) {
        for (const auto& b : kBuiltins)
            if (std::strcmp(b.name, name) == 0) return b.id;
        return -1;
    }
    return 100000 + slot;
}
// No slot is passed here, so a name that isn't builtin gets its id from its length: "score" gives
// 100005.
inline int32_t TestVariableId(const char* name) {
    for (const auto& b : kBuiltins)
        if (std::strcmp(b.name, name) == 0) return b.id;
    return 100000 + int32_t(std::strlen(name));  // distinct for the names the tests use
}
// The static inside an inline function is one list shared by all the test sources, so SetUp
// empties it before each test.
inline std::vector<std::string>& LocalNamesSeen() {
    static std::vector<std::string> seen;
    return seen;
}
// Records one line for each call, such as "gml_Script_main: i" for the small game's main code.
inline void TestLocalNames(const char* code, int32_t count, const char* const* names) {
    std::string line = std::string(code) + ":";
    for (int32_t i = 0; i < count; ++i) line += std::string(" ") + names[i];
    LocalNamesSeen().push_back(line);
}
// The test ids are computed and need no storage, so there is nothing to allocate.
inline void TestAllocNames(int32_t, int32_t) {}

class PackageTest : public ::testing::Test {
protected:
    std::string m_dir;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/runner-package-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // Static because the loader is handed its address, which must stay valid after SetUp
        // returns.
        static const PackageNameBinding binding = {TestAllocNames, TestSetVariableName, TestVariableId,
                                                   TestFunctionId, TestLocalNames};
        Package_SetNameBinding(&binding);
        LocalNamesSeen().clear();
    }
    void TearDown() override {
        // Tests may have freed the data already, as the hostile ones do after each refused
        // package, so this call must also work with nothing loaded.
        Game_FreeData();
        Package_SetNameBinding(nullptr);
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_dir;
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    // A writer error fails the test but doesn't stop it, and whatever was written so far is
    // returned.
    std::vector<uint8_t> Bytes(const PackageDesc& desc) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(WritePackage(desc, out, error)) << error;
        return out;
    }

    // Reusing the default name replaces the earlier file, so a test can load many packages in
    // turn. The path is returned even when the file couldn't be opened.
    std::string WriteFile(const std::vector<uint8_t>& bytes, const char* name = "data.win") {
        std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            // An empty package still creates a file of length zero; only the write is skipped,
            // since an empty vector's data pointer may be null.
            if (!bytes.empty()) {
                EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            }
            std::fclose(f);
        }
        return path;
    }

    bool Load(const std::vector<uint8_t>& bytes) { return Runner_LoadPackage(WriteFile(bytes).c_str()); }
    bool Load(const PackageDesc& desc) { return Load(Bytes(desc)); }
};

// A small game: a variable used three times, a global, a builtin, a string,
// a function call, a script, two objects (one the other's parent) and a room.
inline PackageDesc SmallGame(int32_t version) {
    PackageDesc d;
    d.header.version = version;
    d.header.project = "Small";
    d.header.displayName = "Small Game";
    d.header.gameId = 77;
    d.strings = {"hello"};
    CodeDesc main;
    main.name = "gml_Script_main";
    auto word = [&](uint32_t w) { Put(main.bytes, w); };
    // Appends a two-word variable instruction and notes a reference to it. The offset must be
    // taken before the words are added, so that it names the instruction itself: in this code
    // "score" is used at bytes 8, 20 and 44.
    auto var = [&](uint32_t w, int32_t kind, const char* name, uint32_t bits) {
        main.refs.push_back({CodeRef::Variable, uint32_t(main.bytes.size()), name, kind, bits});
        word(w);
        // Room for the operand. In the written package this word holds the distance to the
        // variable's next use, with the top bits kept apart from it.
        word(0);
    };
    word(0xC0060000); word(0);                   // push.s "hello" (string 0)
    var(0xC0050000, -1, "score", 0xA0000000);    // push.v self.score
    word(0x0C550000);                            // add.v.v
    var(0x45050000, -1, "score", 0xA0000000);    // pop.v self.score
    // Hostile tests rely on the order of first use: "score" is variable entry 0 and this global is
    // entry 1.
    var(0xC0050000, -5, "lives", 0xB0000000);    // push.v global.lives (bit 28 kept)
    var(0xC0050000, -6, "x", 0xA0000000);        // push.v builtin x
    var(0xC0050000, -1, "score", 0xA0000000);    // push.v self.score
    main.refs.push_back({CodeRef::Function, uint32_t(main.bytes.size()), "show_debug_message", -1, 0});
    word(0xD9020001); word(0);                   // call.i show_debug_message(1)
    // The double takes two words, low half first, so this instruction is three words long.
    word(0xC0000000); word(0); word(0x3FF80000); // push.d 1.5
    word(0x15550300);                            // set.v.v compare kind 3 (eq)
    word(0x9C000000);                            // ret
    main.locals = 1;
    main.localNames = {"i"};
    // The list takes a copy, so the code must be complete by now. Hostile tests find it as code
    // entry 0 and the step code as entry 1.
    d.code.push_back(main);
    CodeDesc step;
    step.name = "gml_Object_obj_player_Step_0";
    step.refs.push_back({CodeRef::Function, 0, "show_debug_message", -1, 0});
    Put(step.bytes, 0xD9020001); Put(step.bytes, 0);
    // The offset is 8 because the call before it takes two words.
    step.refs.push_back({CodeRef::Variable, 8, "score", -1, 0xA0000000});
    Put(step.bytes, 0xC0050000); Put(step.bytes, 0);
    // This must stay the last word: a hostile test alters it to claim an operand that runs past
    // the code.
    Put(step.bytes, 0x9D000000);  // exit
    d.code.push_back(step);
    d.scripts.push_back({"main", "gml_Script_main"});
    ObjectDesc base;
    base.name = "obj_base";
    d.objects.push_back(base);
    ObjectDesc player;
    player.name = "obj_player";
    player.sprite = 2;
    player.solid = true;
    player.depth = -10;
    player.parent = "obj_base";
    // The event finds its code by name, so the text must match step.name.
    player.events = {{3, 0, "gml_Object_obj_player_Step_0"}};
    d.objects.push_back(player);
    RoomDesc room;
    room.name = "room_start";
    room.caption = "Start";
    room.instances.push_back({"obj_player", 32, 48, 0, "", 1, 1, 0xFFFFFFFF, 0});
    d.rooms.push_back(room);
    d.options.present = true;
    // One value is a number in text form and the other is not, so both sorts of constant are
    // present.
    d.options.constants = {{"VersionMajor", "2"}, {"VersionMinor", "abc"}};
    return d;
}

}  // namespace packagetest
