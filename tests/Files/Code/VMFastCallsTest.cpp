// The fast paths around script calls: conv without the handler, constants
// converted to values when the steps are made, arguments taken into locals,
// and calls with every argument count and kind, through the steps and word
// by word alike.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/VMFastCalls.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "VMStepsFixture.h"

namespace {

// conv's word: opcode 0x07, target in bits 20-23, source in bits 16-19.
uint32_t ConvWord(uint32_t source, uint32_t target) { return 0x07000000u | target << 20 | source << 16; }

// A stack entry of the given type holding d (a value: kind real or bool).
struct Entry {
    uint32_t type;
    double d;
    uint32_t kind = VALUE_REAL;
};

// The bytes conv leaves where the entry was, or "handler" when the fast
// path hands the entry to the handler.
std::string Converted(bool fast, const Entry& e, uint32_t target) {
    alignas(16) uint8_t stack[64] = {};
    uint8_t* sp = stack + 32;
    switch (e.type) {
    case VM_INT: sp -= 4; VM_Write(sp, static_cast<int32_t>(e.d)); break;
    case VM_DOUBLE: sp -= 8; VM_Write(sp, e.d); break;
    default:
        sp -= 16;
        VM_Write(sp, e.d);
        VM_Write(sp + 8, static_cast<uint64_t>(e.kind) << 32);
        break;
    }
    uint32_t word = ConvWord(e.type, target);
    uint8_t* out = fast ? VM_FastConvert(word, sp) : DoConv(word, sp, nullptr, nullptr);
    if (!out) return "handler";
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(stack + 32 - out));
}

TEST(FastConvert, LeavesTheBytesTheHandlerLeaves) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<Entry> entries;
    for (double i : {0.0, 1.0, -1.0, 2.0, -2147483648.0, 2147483647.0}) entries.push_back({VM_INT, i});
    for (double d : {0.0, 0.5, 0.6, -0.7, 2.5, -2.5, nan, inf, -inf, 3e10, -1e300, 9007199254740993.0}) {
        entries.push_back({VM_DOUBLE, d});
        entries.push_back({VM_VARIABLE, d});
    }
    entries.push_back({VM_VARIABLE, 1.0, VALUE_BOOL});
    entries.push_back({VM_VARIABLE, 0.0, VALUE_BOOL});
    int fastOnes = 0;
    for (const Entry& e : entries) {
        for (uint32_t target : {VM_DOUBLE, VM_INT, VM_LONG, VM_BOOL, VM_VARIABLE}) {
            std::string fast = Converted(true, e, target);
            ASSERT_NE(fast, "handler") << e.type << "->" << target;
            EXPECT_EQ(fast, Converted(false, e, target)) << e.type << "->" << target << " of " << e.d;
            ++fastOnes;
        }
    }
    EXPECT_GT(fastOnes, 0);
    // Everything else is the handler's: other kinds of value, other source
    // types, the boolean and number conversions.
    for (uint32_t kind : {VALUE_STRING, VALUE_ARRAY, VALUE_UNDEFINED, VALUE_UNSET, VALUE_INT32, VALUE_INT64})
        EXPECT_EQ(Converted(true, {VM_VARIABLE, 0.0, kind}, VM_INT), "handler") << kind;
    // A string, with a record or without, moves into a value as the handler
    // moves it (the reference goes with it: the record is released once).
    RefString* record = RefString_New("s");
    for (RefString* s : {record, static_cast<RefString*>(nullptr)}) {
        alignas(16) uint8_t fast[32] = {}, slow[32] = {};
        VM_Write(fast + 16, s);
        VM_Write(slow + 16, s);
        uint8_t* fastOut = VM_FastConvert(ConvWord(VM_STRING, VM_VARIABLE), fast + 16);
        uint8_t* slowOut = DoConv(ConvWord(VM_STRING, VM_VARIABLE), slow + 16, nullptr, nullptr);
        ASSERT_NE(fastOut, nullptr);
        ASSERT_EQ(fastOut - fast, slowOut - slow);
        EXPECT_EQ(memcmp(fastOut, slowOut, 16), 0);
    }
    EXPECT_EQ(record->count, 1);
    RefString_Release(record);
    alignas(16) uint8_t stack[16] = {};
    for (uint32_t word : {ConvWord(VM_FLOAT, VM_VARIABLE), ConvWord(VM_LONG, VM_VARIABLE), ConvWord(VM_BOOL, VM_INT),
                          ConvWord(VM_STRING, VM_INT), ConvWord(VM_INT, VM_STRING), ConvWord(VM_INT, VM_FLOAT),
                          ConvWord(VM_INT, VM_VARIABLE) | 0x100u, ConvWord(VM_DOUBLE, VM_VARIABLE) | 0x200u})
        EXPECT_EQ(VM_FastConvert(word, stack), nullptr) << std::hex << word;
}

// A constant of each kind pushed and converted to a value, returned and
// stored into a local first: one step each, and the value the instructions
// as written give.
TEST_F(Translation, ConstantsConvertedWhenTheStepsAreMadeGiveTheirValues) {
    struct Case {
        const char* push;
        const char* conv;
        const char* value;
    };
    const Case cases[] = {
        {"push.e -3", "conv.i.v", "real:-3"},
        {"push.i 70000", "conv.i.v", "real:70000"},
        {"push.d 2.5", "conv.d.v", "real:2.5"},
        {"push.d nan", "conv.d.v", "real:nan"},
        {"push.f 1.5", "conv.f.v", "real:1.5"},
        {"push.l 9007199254740993", "conv.l.v", "real:9007199254740992"},
        {"push.b 2", "conv.b.v", "bool:1"},
        {"push.b 0", "conv.b.v", "bool:0"},
    };
    for (const Case& c : cases) {
        std::string pushed = std::string(".code main\n    ") + c.push + "\n    " + c.conv + "\n    ret.v\n";
        Load(pushed);
        EXPECT_EQ(Steps("main")[0].kind, STEP_PUSH_VALUE) << c.push;
        ExpectSameAsPlain(pushed, c.value);
        // Into a local that held a string (released by the store), and into
        // a local the code has no cell for (the store as written reports).
        std::string stored = std::string(".code main\n.locals x\n    push.s \"held\"\n    conv.s.v\n    pop.v.v local.x\n    ") +
                             c.push + "\n    " + c.conv + "\n    pop.v.v local.x\n    push.v local.x\n    ret.v\n";
        Load(stored);
        std::vector<VMStep> steps = Steps("main");
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                                [](const VMStep& s) { return s.kind == STEP_STORE_VALUE_LOCAL; }))
            << c.push;
        ExpectSameAsPlain(stored, c.value);
        ExpectSameAsPlain(std::string(".code main\n    ") + c.push + "\n    " + c.conv + "\n    pop.v.v local.y\n    ret.v\n");
    }
    // A conversion to anything but a value, or from another type than the
    // one pushed, stays as written.
    for (const char* other : {"push.e 1\n    conv.i.d\n    conv.d.v", "push.d 1\n    conv.d.i\n    conv.i.v",
                              "push.e 1\n    conv.i.v bool\n    conv.b.v"}) {
        std::string program = std::string(".code main\n    ") + other + "\n    ret.v\n";
        Load(program);
        EXPECT_EQ(Steps("main")[0].kind, STEP_PLAIN) << other;
        ExpectSameAsPlain(program);
    }
}

// A script taking its arguments into locals (each moved there: nothing
// reads it again), called with every count from none to one past them,
// with arguments of every kind: each local holds what the words as written
// would put there, and the caller's array is copied, not written, when the
// callee writes its element.
TEST_F(Translation, CallsTakeArgumentsOfEveryKindAndCount) {
    const std::string callee = R"(
.script take
.locals a b c
    push.v self.argument0
    pop.v.v local.a
    push.v self.argument1
    pop.v.v local.b
    push.v builtin.argument2
    pop.v.v local.c
    push.v local.a
    push.v local.b
    push.v local.c
    push.v builtin.argument_count
    call.i t_log 4
    popz.v
    push.d 7
    conv.d.v
    push.e 0
    pop.v.v local.a[]
    push.v local.a
    ret.v
)";
    Load(callee + ".code main\n    ret.v\n");
    std::vector<VMStep> steps = Steps("take");
    EXPECT_EQ(steps[0].kind, STEP_ARG_MOVE_LOCAL);
    EXPECT_EQ(steps[0].array, 0);
    EXPECT_EQ(steps[16 / 4].kind, STEP_ARG_MOVE_LOCAL);
    EXPECT_EQ(steps[32 / 4].target, 2);

    const char* arguments[] = {"push.d 1.5\n    conv.d.v", "push.s \"text\"\n    conv.s.v", "call.i t_array 0",
                               "call.i t_undefined 0", "call.i t_unset 0", "push.v local.held"};
    for (int count = 0; count <= 4; ++count) {
        for (const char* argument : arguments) {
            std::string call;
            for (int i = 0; i < count; ++i) call += std::string("    ") + (i == 1 ? argument : "push.e 2\n    conv.i.v") + "\n";
            ExpectSameAsPlain(callee + R"(
.code main
.locals held
    push.d 5
    conv.d.v
    push.e 0
    pop.v.v local.held[]
)" + call + "    call.i take " + std::to_string(count) +
                              "\n    popz.v\n    push.e 0\n    push.v local.held[]\n    ret.v\n");
        }
    }
    g_TestLog.clear();
    VMRunResult r = Run(callee + R"(
.code main
.locals held
    push.d 5
    conv.d.v
    push.e 0
    pop.v.v local.held[]
    push.s "b"
    conv.s.v
    push.v local.held
    call.i take 2
    popz.v
    push.e 0
    push.v local.held[]
    ret.v
)");
    // The first argument is the last pushed; t_log is handed its last first.
    EXPECT_EQ(g_TestLog, "2,undefined,b,{ { 5 },  };");
    EXPECT_EQ(r.value, "real:5");
}

// An argument taken into a local is copied, not moved, wherever the code
// may read it again: a second read, the argument array, a loop or a with
// block around the store. The copy leaves the argument as it was.
TEST_F(Translation, ArgumentsTheCodeMayReadAgainAreCopied) {
    struct Case {
        const char* name;
        const char* before;  // words ahead of the store
        const char* after;   // words after it, before the local is returned
    };
    const Case cases[] = {
        {"read again", "", "    push.v self.argument0\n    popz.v\n"},
        {"array", "", "    push.e 0\n    push.v builtin.argument[]\n    popz.v\n"},
        {"loop", "    push.e 0\n    conv.i.v\n    pop.v.v local.n\nagain:\n",
         "    push.v local.n\n    push.e 1\n    add.i.v\n    pop.v.v local.n\n    push.v local.n\n"
         "    push.e 3\n    set.i.v lt\n    bt again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string program = std::string(".script take\n.locals a n\n") + c.before +
                               "    push.v self.argument0\n    pop.v.v local.a\n" + c.after +
                               "    push.v local.a\n    ret.v\n"
                               ".code main\n.locals held r\n    push.d 5\n    conv.d.v\n    push.e 0\n"
                               "    pop.v.v local.held[]\n    push.v local.held\n    call.i take 1\n"
                               "    pop.v.v local.r\n    push.d 6\n    conv.d.v\n    push.e 0\n"
                               "    pop.v.v local.held[]\n    push.e 0\n    push.v local.r[]\n"
                               "    push.e 0\n    push.v local.held[]\n    add.v.v\n    ret.v\n";
        Load(program);
        std::vector<VMStep> steps = Steps("take");
        int32_t at = std::string(c.before).empty() ? 0 : 16;
        EXPECT_EQ(steps[at / 4].kind, STEP_ARG_STORE_LOCAL);
        ExpectSameAsPlain(program, "real:12");
    }
}

// Every step that stores into a local gives back what the cell held first,
// of every kind, and leaves the new value whole: an argument (copied or
// moved), a constant, another local, a call's result.
TEST_F(Translation, StoresIntoALocalReleaseWhatItHeld) {
    const char* held[] = {"call.i t_array 0", "push.s \"old\"\n    conv.s.v", "call.i t_ptr 0",
                          "push.d 1\n    conv.d.v"};
    const char* stores[] = {
        "push.v self.argument0\n    pop.v.v local.a",  // moved: read once
        "push.v self.argument1\n    pop.v.v local.a\n    push.v self.argument1\n    popz.v",  // copied
        "push.d 7\n    conv.d.v\n    pop.v.v local.a",
        "push.v local.b\n    pop.v.v local.a",
        "call.i make 0\n    pop.v.v local.a",
    };
    for (const char* first : held) {
        for (const char* store : stores) {
            std::string program = std::string(R"(
.script make
    call.i t_array 0
    ret.v
.script take
.locals a b
    push.s "b"
    conv.s.v
    pop.v.v local.b
    )") + first + "\n    pop.v.v local.a\n    " + store + R"(
    push.v local.a
    call.i t_log 1
    popz.v
    push.v local.a
    ret.v
.code main
.locals held r
    push.d 5
    conv.d.v
    push.e 0
    pop.v.v local.held[]
    push.v local.held
    push.v local.held
    call.i take 2
    pop.v.v local.r
    push.v local.r
    ret.v
)";
            ExpectSameAsPlain(program);
        }
    }
}

// Calls that nest and recurse keep each frame's arguments and locals; an
// error inside a callee is reported as it is word by word.
TEST_F(Translation, NestedCallsAndCalleeErrorsAsWritten) {
    ExpectSameAsPlain(R"(
.script fib
.locals n
    push.v self.argument0
    pop.v.v local.n
    push.v local.n
    push.d 2
    set.d.v lt
    bf more
    push.v local.n
    ret.v
more:
    push.v local.n
    push.d 1
    sub.d.v
    call.i fib 1
    push.v local.n
    push.d 2
    sub.d.v
    call.i fib 1
    add.v.v
    ret.v
.code main
    push.d 15
    conv.d.v
    call.i fib 1
    ret.v
)",
                      "real:610");
    for (const char* argument : {"call.i t_array 0", "push.s \"x\"\n    conv.s.v", "call.i t_unset 0"}) {
        ExpectSameAsPlain(std::string(R"(
.script bad
.locals x
    push.v self.argument0
    pop.v.v local.x
    push.v local.x
    conv.v.d
    conv.d.v
    ret.v
.code main
    )") + argument + "\n    call.i bad 1\n    ret.v\n");
    }
}

// A script combining its arguments (each read as the right operand of add,
// sub, mul, div or mod) and a value taken modulo a constant, a local or an
// argument, with arguments of every kind, and the call's result stored at
// once into a local: one step each, and what the words as written give.
TEST_F(Translation, ArgumentOperandsAndRemaindersRunAsWritten) {
    const std::string callee = R"(
.script f
.locals k
    push.d 6
    conv.d.v
    pop.v.v local.k
    push.v builtin.argument1
    push.d 4
    mod.d.v
    push.v builtin.argument0
    mul.v.v
    push.v local.k
    mod.v.v
    push.v builtin.argument1
    mod.v.v
    push.v builtin.argument0
    add.v.v
    ret.v
)";
    Load(callee + ".code main\n    ret.v\n");
    std::vector<VMStep> f = Steps("f");
    EXPECT_EQ(f[32 / 4].kind, STEP_STACK_CONST_MOD);
    EXPECT_EQ(f[48 / 4].kind, STEP_STACK_ARG_MUL);
    EXPECT_EQ(f[48 / 4].array, 0);
    EXPECT_EQ(f[60 / 4].kind, STEP_STACK_LOCAL_MOD);
    EXPECT_EQ(f[72 / 4].kind, STEP_STACK_ARG_MOD);
    EXPECT_EQ(f[72 / 4].array, 1);
    EXPECT_EQ(f[84 / 4].kind, STEP_STACK_ARG_ADD);
    for (const char* op : {"add", "sub", "mul", "div", "mod"}) {
        std::string script = std::string(".script g\n    push.v builtin.argument1\n    push.v builtin.argument0\n    ") +
                             op + ".v.v\n    ret.v\n";
        Load(script + ".code main\n    ret.v\n");
        EXPECT_NE(Steps("g")[8 / 4].kind, STEP_PLAIN) << op;
        const char* firsts[] = {"push.d 3\n    conv.d.v", "push.d 0\n    conv.d.v", "push.d -2.5\n    conv.d.v",
                                "push.d 1e-11\n    conv.d.v", "push.s \"x\"\n    conv.s.v", "call.i t_undefined 0",
                                "push.e 3\n    conv.i.v\n    call.i t_int32 1"};
        for (const char* first : firsts) {
            // The second argument is a real and then the same kind; and a call with one argument only.
            for (const char* second : {"push.d 7.5\n    conv.d.v", first}) {
                ExpectSameAsPlain(script + ".code main\n.locals r\n    " + second + "\n    " + first +
                                  "\n    call.i g 2\n    pop.v.v local.r\n    push.v local.r\n    ret.v\n");
            }
            ExpectSameAsPlain(script + ".code main\n    " + first + "\n    call.i g 1\n    ret.v\n");
        }
    }
    const char* arguments[] = {"push.d 5\n    conv.d.v", "push.d -7\n    conv.d.v", "push.d 0\n    conv.d.v",
                               "push.d 2.5\n    conv.d.v", "push.s \"x\"\n    conv.s.v", "call.i t_unset 0"};
    for (const char* a : arguments) {
        for (const char* b : arguments) {
            // The result kept in a local that held an array, a string, or nothing.
            for (const char* held : {"call.i t_array 0", "push.s \"old\"\n    conv.s.v", "push.d 1\n    conv.d.v"}) {
                ExpectSameAsPlain(callee + ".code main\n.locals r\n    " + held + "\n    pop.v.v local.r\n    " + b +
                                  "\n    " + a + "\n    call.i f 2\n    pop.v.v local.r\n    push.v local.r\n    ret.v\n");
            }
        }
    }
    ExpectSameAsPlain(callee + ".code main\n    push.d 5\n    conv.d.v\n    push.d 3\n    conv.d.v\n    call.i f 2\n    ret.v\n",
                      "real:6");
}

// Two pushes in a row of every kind (a local in either form, a constant
// value, an argument) holding values of every kind, passed to a builtin and
// to a script (the second push then runs in the call's step): what the
// words as written give, including a push that its handler must take (an
// unset local, first or second).
TEST_F(Translation, PushPairsOfEveryKindRunAsWritten) {
    Load(".script f\n    push.v builtin.argument0\n    push.l.v local.x\n    ret.v\n.code main\n.locals x\n"
         "    push.l.v local.x\n    push.d 2\n    conv.d.v\n    push.v local.x\n    push.v builtin.argument0\n    ret.v\n");
    std::vector<VMStep> main = Steps("main");
    EXPECT_EQ(main[0].kind, STEP_PUSH_PAIR);
    EXPECT_EQ(main[0].next, 24);
    EXPECT_EQ(main[8 / 4].kind, STEP_PUSH_PAIR);
    EXPECT_EQ(main[24 / 4].kind, STEP_PUSH_PAIR);
    EXPECT_EQ(Steps("f")[0].kind, STEP_PUSH_PAIR);
    // A push right before a script call runs in the call's step.
    Load(".script g\n    ret.v\n.code main\n.locals x\n    push.l.v local.x\n    call.i g 1\n    ret.v\n");
    EXPECT_EQ(Steps("main")[0].kind, STEP_PUSH_CALL);
    EXPECT_EQ(Steps("main")[0].jump, 8);
    const char* pushes[] = {"push.l.v local.a", "push.v local.a", "push.l.v local.b", "push.v local.c",
                            "push.l.v local.u", "push.d 2.5\n    conv.d.v", "push.e 3\n    conv.i.v",
                            "push.v builtin.argument0", "push.v builtin.argument1", "push.v builtin.argument3"};
    const std::string callee = ".script s\n.locals a b c u\n    push.d 1\n    conv.d.v\n    pop.v.v local.a\n"
                               "    push.s \"t\"\n    conv.s.v\n    pop.v.v local.b\n    call.i t_array 0\n"
                               "    pop.v.v local.c\n";
    for (const char* first : pushes) {
        for (const char* second : pushes) {
            std::string body = std::string("    ") + first + "\n    " + second + "\n";
            ExpectSameAsPlain(callee + body + "    call.i t_log 2\n    popz.v\n" + body +
                              "    call.i s2 2\n    ret.v\n.script s2\n    push.v builtin.argument0\n"
                              "    push.v builtin.argument1\n    call.i t_log 2\n    ret.v\n.code main\n"
                              "    push.d 7\n    conv.d.v\n    call.i t_array 0\n    call.i s 2\n    ret.v\n");
        }
    }
}

}  // namespace
