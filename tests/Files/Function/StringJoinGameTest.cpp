// s += t in games played in process: a text built a piece at a time grows
// in place (20,000 appends to a local, an instance variable and a global
// take a few dozen blocks from the memory manager, where a copy at each
// append took one each), in plain games and in games compiled for the
// object runtime; and every other holder of the text keeps its own: a copy
// in another variable, an array element, a map value, an instance's
// variable, the string constant, the sum stored elsewhere, and the string
// added to itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MemoryManagerStats.h"
#include "support/GameRunFixture.h"

namespace stringjoin {

void T_Blocks(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, double(MemoryManager::BlocksHandedOut()));
}

std::string Push(const std::string& variable) { return "    push.v " + variable + "\n"; }
std::string Store(const std::string& variable) { return "    pop.v.v " + variable + "\n"; }
std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Log(const std::string& value) { return value + "    call.i t_log 1\n    popz.v\n"; }

// variable = ""; 20,000 times variable += "x" (as compiled code adds a
// constant, or the object runtime's add); logs the blocks taken and the
// length.
std::string Build(const std::string& variable, const std::string& tag, bool objectRuntime) {
    const std::string add = objectRuntime ? Text("x") + "    add.v.v obj\n" : "    push.s \"x\"\n    add.s.v\n";
    return "    call.i t_blocks 0\n" + Store("local.b0") + Text("") + Store(variable) + "    push.d 0\n    conv.d.v\n" +
           Store("local.i") + tag + ":\n" + Push("local.i") + "    push.d 20000\n    set.d.v lt\n    bf " + tag +
           "_end\n" + Push(variable) + add + Store(variable) + Push("local.i") + "    push.d 1\n    add.d.v\n" +
           Store("local.i") + "    b " + tag + "\n" + tag + "_end:\n" +
           Log("    call.i t_blocks 0\n" + Push("local.b0") + "    sub.v.v\n") +
           Log(Push(variable) + "    call.i string_length 1\n");
}

// s += text with the add given.
std::string Append(const std::string& variable, const std::string& text, const std::string& add) {
    return Push(variable) + Text(text) + add + Store(variable);
}

// Every other holder of the text, as the game logs them; add is the add of
// the game's kind.
std::string Holders(const std::string& add) {
    return Text("ab") + Store("local.s") + Append("local.s", "c", add) +  // s held the constant
           Push("local.s") + Store("local.t") + Append("local.s", "d", add) + Log(Push("local.t")) +
           Log(Push("local.s")) +
           // an array element
           Push("local.s") + "    push.i 0\n    pop.v.v local.a[]\n" + Append("local.s", "e", add) +
           Log("    push.i 0\n    push.v local.a[]\n") +
           // a map's value
           "    call.i ds_map_create 0\n" + Store("local.m") + Push("local.s") + Text("k") + Push("local.m") +
           "    call.i ds_map_add 3\n    popz.v\n" + Append("local.s", "f", add) +
           Log(Text("k") + Push("local.m") + "    call.i ds_map_find_value 2\n") +
           // the sum stored elsewhere, the string added to itself
           Push("local.s") + Text("g") + add + Store("local.t") + Log(Push("local.s")) + Log(Push("local.t")) +
           Push("local.s") + Push("local.s") + (add.find("obj") != std::string::npos ? "    add.v.v obj\n" : "    add.v.v\n") +
           Store("local.s") + Log(Push("local.s")) +
           // an instance's variable and a global made from it
           Push("local.s") + Store("self.v") + Push("self.v") + Store("global.g") + Append("self.v", "h", add) +
           Log(Push("global.g")) + Log(Push("self.v")) + Log(Text("ab"));
}

const char* const kHolders = "abc;abcd;abcd;abcde;abcdef;abcdefg;abcdefabcdef;abcdefabcdef;abcdefabcdefh;ab;";

class StringJoinGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_blocks", T_Blocks, 0, false); }

    // Plays the code as an instance's create event; what it logged.
    std::vector<std::string> Play(const std::string& code, bool objectRuntime) {
        const std::string game = std::string("[header]\nversion = 15\n") + (objectRuntime ? "option_flags = 0x8000\n" : "") +
                                 "[asm]\n.code create\n    .locals b0 i s t a m\n" + code +
                                 "    exit.i\n[object obj]\nevent create 0 = create\n[room room_one]\ninstance = obj 0 0\n";
        EXPECT_TRUE(Start(game));
        Frames(1);
        std::vector<std::string> logged;
        std::string log = Take();
        for (size_t at = 0, end; (end = log.find(';', at)) != std::string::npos; at = end + 1)
            logged.push_back(log.substr(at, end - at));
        return logged;
    }

    void ExpectBuiltInPlace(const std::vector<std::string>& logged, size_t at, const char* where) {
        ASSERT_GT(logged.size(), at + 1) << where;
        EXPECT_LT(std::stod(logged[at]), 200) << where << ": blocks taken by 20,000 appends";
        EXPECT_EQ(logged[at + 1], "20000") << where;
    }
};

TEST_F(StringJoinGame, AppendsGrowTheirTextInPlaceAndEveryOtherHolderKeepsItsOwn) {
    for (bool objectRuntime : {false, true}) {
        const std::string add = objectRuntime ? "    add.v.v obj\n" : "    add.v.v\n";
        const char* kind = objectRuntime ? "object runtime" : "plain";
        std::vector<std::string> logged = Play(Build("local.s", "local", objectRuntime) +
                                                   Build("self.w", "self", objectRuntime) +
                                                   Build("global.w", "global", objectRuntime) + Holders(add),
                                               objectRuntime);
        ExpectBuiltInPlace(logged, 0, kind);
        ExpectBuiltInPlace(logged, 2, kind);
        ExpectBuiltInPlace(logged, 4, kind);
        std::string holders;
        for (size_t k = 6; k < logged.size(); ++k) holders += logged[k] + ";";
        EXPECT_EQ(holders, kHolders) << kind;
        Finish();
    }
}

}  // namespace stringjoin
