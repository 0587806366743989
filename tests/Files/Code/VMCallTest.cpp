// Script calls and returns: what a return hands back to its caller, and what
// it restores of the caller's state.
#include <gmock/gmock.h>

#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMTranslate.h"
#include "Platform/MemoryManager.h"
#include "VMTestSupport.h"

namespace {

class ScriptCall : public VMTest {};

TEST_F(ScriptCall, ReturnRestoresTheCallersLocalsArgumentsAndSelf) {
    // Both scripts have locals; the callee takes a string (released on
    // return) and returns one. The caller reads its own local and argument
    // after each call. The callee returns with nothing else on its stack,
    // or with an int left under the value (its frame is then further up).
    for (const char* left : {"", "    push.e 7\n"}) {
    VMRunResult r = Run(std::string(R"(
.script inner
.locals x
    push.s "inner local"
    conv.s.v
    pop.v.v local.x
)") + left + R"(
    push.v builtin.argument0
    ret.v
.script outer
.locals kept
    push.v builtin.argument0
    pop.v.v local.kept
    push.s "first"
    conv.s.v
    call.i inner 1
    popz.v
    push.s "second"
    conv.s.v
    call.i inner 1
    push.l.v local.kept
    push.v builtin.argument0
    call.i t_log 3
    popz.v
    push.v builtin.argument_count
    ret.v
.code main
    push.s "outer argument"
    conv.s.v
    call.i outer 1
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(g_TestLog, "outer argument,outer argument,second;") << left;
    EXPECT_EQ(r.value, "real:1") << left;
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
    g_TestLog.clear();
    }
}

TEST_F(ScriptCall, CallsWithMisalignedArgumentsReturnToTheRightSlot) {
    // An int entry under the arguments leaves them 4 bytes off; the return
    // value still replaces exactly the arguments, and the int survives.
    VMRunResult r = Run(R"(
.script twice
    push.v builtin.argument0
    push.v builtin.argument0
    add.v.v
    ret.v
.code main
    push.i 40
    push.e 1
    conv.i.v
    call.i twice 1
    push.e 4
    conv.i.v
    call.i twice 1
    add.v.v
    conv.v.i
    add.i.i
    conv.i.v
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:50");
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
}

TEST_F(ScriptCall, CallingAValueThrowsWhyItIsNotCallable) {
    // Callee on top, then the this-value, then one argument.
    struct Case {
        const char* callee;
        const char* thrown;
    };
    const Case cases[] = {
        {"call.i t_unset 0", "ReferenceError: Invalid callv target"},
        {"push.d 3\n    conv.d.v", "TypeError: Invalid callv target #2"},
        {"call.i t_undefined 0", "TypeError: Invalid callv target #2"},
    };
    for (const Case& c : cases) {
        ResetErrors();
        VMRunResult r = Run(std::string(".code main\n    push.d 1\n    conv.d.v\n    push.d 2\n    conv.d.v\n    ") +
                            c.callee + "\n    call.v 1\n    popz.v\n    push.s \"ran on\"\n    conv.s.v\n    call.i t_log 1\n    ret.v\n");
        ASSERT_EQ(r.loadError, "") << c.callee;
        EXPECT_EQ(r.thrown, c.thrown) << c.callee;
        EXPECT_EQ(g_TestLog, "") << c.callee;
    }
}

TEST_F(ScriptCall, ExtensionFunctionsResolveByNameAndReplaceTheirArguments) {
    Function_SetExtensionFinder([](const char* name, int32_t* id) {
        if (std::string(name) != "ext_join") return false;
        *id = 3;
        return true;
    });
    VM_SetExtensionFunctions(
        [](int32_t id, int argc, RValue* args, RValue* result) {
            std::string text = "ext" + std::to_string(id) + ":";
            for (int i = 0; i < argc; ++i) text += RValue_GetString(&args[i]) ? RValue_GetString(&args[i]) : "?";
            RValue_Free(result);
            RValue_InitString(result, text.c_str());
        },
        4);
    // A script of the same name would hide it; none exists here.
    VMRunResult r = Run(R"(
.code main
    push.i 7
    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    call.i ext_join 2
    call.i t_log 1
    popz.v
    conv.i.v
    ret.v
)");
    Function_SetExtensionFinder(nullptr);
    VM_SetExtensionFunctions(nullptr, 0);
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(g_TestLog, "ext3:ab;");
    EXPECT_EQ(r.value, "real:7");
    EXPECT_EQ(r.report, "");
}

// Code name that calls keep with first, then returns what keep with second
// returns.
std::string TwoCalls(const char* name, int first, int second) {
    return std::string(".code ") + name + "\n    push.e " + std::to_string(first) +
           "\n    conv.i.v\n    call.i keep 1\n    popz.v\n    push.e " + std::to_string(second) +
           "\n    conv.i.v\n    call.i keep 1\n    ret.v\n";
}

TEST_F(ScriptCall, ACallsLocalsAreReleasedAndUnsetForTheNextCall) {
    // keep 0 gives a joined string, an array and its argument to locals in
    // cells 2 to 4; keep 1 and keep 3 read the lowest and the highest cell.
    // keep keeps its locals object between calls, so the reading call takes
    // the object the filling one gave back. keep 2 fills a cell and calls
    // keep 0 while its own object is in use: the inner call takes another
    // (kept in turn), and the outer one still reads its own value. A second
    // run takes no block the first did not give back, and the kept objects
    // go with their codes.
    const std::string program = R"(
.script keep
.locals _ _ a b c
    push.v self.argument0
    push.e 0
    set.i.v eq
    bf other
    push.s "te"
    conv.s.v
    push.s "xt"
    conv.s.v
    add.v.v
    pop.v.v local.a
    call.i t_array 0
    pop.v.v local.c
    push.v builtin.argument0
    pop.v.v local.b
    push.e 1
    conv.i.v
    ret.v
other:
    push.v self.argument0
    push.e 1
    set.i.v eq
    bf not_low
    push.v local.a
    ret.v
not_low:
    push.v self.argument0
    push.e 3
    set.i.v eq
    bf nested
    push.v local.c
    ret.v
nested:
    push.s "outer"
    conv.s.v
    pop.v.v local.a
    push.e 0
    conv.i.v
    call.i keep 1
    popz.v
    push.v local.a
    ret.v
.code nested
    push.e 2
    conv.i.v
    call.i keep 1
    ret.v
)" + TwoCalls("low", 0, 1) + TwoCalls("high", 0, 3) + TwoCalls("after_nested", 2, 1);
    const int32_t keepers = g_VMLocalsKeepers;
    for (const char* entry : {"low", "high", "after_nested"}) {
        for (int run = 0; run < 2; ++run) {
            int64_t blocks = MemoryManager::BlocksInUse();
            VMRunResult result = Run(program, entry);
            ASSERT_EQ(result.loadError, "");
            EXPECT_THAT(result.report, testing::HasSubstr("not set before reading it.")) << entry;
            ResetErrors();
            // The first run's module (and the objects its codes kept) went
            // with the second run's start.
            if (run == 1) EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << entry;
        }
    }
    VMRunResult nested = Run(program, "nested");
    EXPECT_EQ(nested.report, "");
    EXPECT_EQ(nested.value, "string:outer");
    EXPECT_EQ(g_VMLocalsKeepers, keepers + 1);
    Load(".code main\n    exit.i\n");
    EXPECT_EQ(g_VMLocalsKeepers, keepers);
}

// A return releases a counted argument wherever it stands among reals, of
// every count (the first argument is moved into a local, and left behind
// as a real): a joined string, made at each call, is given back each time.
// Ints and bools among the reals are let go as they are.
TEST_F(ScriptCall, AReturnReleasesEachCountedArgumentWhereverItStands) {
    const std::string callee = R"(
.script take
.locals a
    push.v self.argument0
    pop.v.v local.a
    push.e 0
    conv.i.v
    ret.v
)";
    for (int count = 1; count <= 8; ++count) {
        for (int place = 0; place < count; ++place) {
            std::string call;
            // Pushed last to first: the first argument is the last pushed.
            for (int i = count - 1; i >= 0; --i) {
                call += i == place               ? "    push.s \"jo\"\n    conv.s.v\n    push.s \"ined\"\n"
                                                   "    conv.s.v\n    add.v.v\n"
                        : i == (place + 1) % count ? "    push.e 1\n    conv.i.v\n"
                                                   : "    push.d 2.5\n    conv.d.v\n";
            }
            std::string program = callee + ".code main\n" + call + "    call.i take " + std::to_string(count) +
                                  "\n    popz.v\n" + call + "    call.i take " + std::to_string(count) +
                                  "\n    ret.v\n";
            for (int run = 0; run < 2; ++run) {
                int64_t blocks = MemoryManager::BlocksInUse();
                VMRunResult result = Run(program);
                ASSERT_EQ(result.loadError, "");
                EXPECT_EQ(result.report, "");
                if (run == 1) EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << count << " arguments, at " << place;
            }
        }
    }
}

TEST_F(ScriptCall, ACodesLocalCellsAreTheOnesItsBytecodeNames) {
    struct Case {
        const char* body;
        bool touches;
        int32_t from, to;
    };
    const Case cases[] = {
        {".locals _ _ a _ b\n    push.l.v local.b\n    pop.v.v local.a\n", true, 2, 5},
        {".locals a\n    push.v local.a[]\n    popz.v\n", true, 0, 1},
        {"    push.v self.x\n    pop.v.v global.y\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        AsmModule* module = Load(std::string(".code main\n") + c.body + "    exit.i\n");
        ASSERT_TRUE(module) << c.body;
        const VMBuffer* bytecode = module->Find("main")->bytecode;
        int32_t from = -1, to = -1;
        EXPECT_EQ(VM_BytecodeLocalCells(bytecode->data, bytecode->size, &from, &to), c.touches) << c.body;
        EXPECT_EQ(from, c.from) << c.body;
        EXPECT_EQ(to, c.to) << c.body;
    }
    // An operand cut short may name any cell.
    const VMBuffer* whole = Load(".code main\n.locals a\n    push.l.v local.a\n")->Find("main")->bytecode;
    int32_t from = -1, to = -1;
    EXPECT_TRUE(VM_BytecodeLocalCells(whole->data, whole->size - 4, &from, &to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, INT32_MAX);
}

}  // namespace
