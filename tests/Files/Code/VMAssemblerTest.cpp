// The assembler and the disassembler keep each other honest: a program that
// uses every instruction form reads back from its listing into the same bytes.
#include <gmock/gmock.h>

#include "Files/Code/Code.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/VMDisassemble.h"
#include "VMTestSupport.h"

namespace {

// Assembles a program text, loads it as a module and assembles the module's listing again,
// comparing the codes, locals and strings of the two passes; further tests pin the assembler's
// error messages and the console disassembly to the letter. The sample text is only assembled and
// listed, never run, so its pushes and pops need not balance. An instruction form left out of it
// is not covered by the round trip.
const char* kEveryForm = R"(
.script helper
.locals a b
    push.v builtin.argument0
    ret.v
.code main
.locals i s arr
start:
    push.d 1.5
    push.f 2.25
    push.i -7
    push.l 123456789012345
    push.b true
    push.e -3
    push.s "a \"quoted\"\ntext"
    push.ds #3
    push.v self.x
    push.v other.y[]
    push.v global.score
    push.v id(100012).z!
    push.v id(300000).z[]
    pop.i.v id(12).z[]
    push.v stack.w[]
    push.v 5.speed
    push.v builtin.argument_count
    pushv.v -9
    push.l.v local.s
    push.g.v global.score
    push.b.v builtin.argument_count
    push.i.e 300
    pop.v.v local.i
    pop.i.d self.x
    pop.v.s local.arr[]!
    pop.e.v 2 1
    popv.v.v -10
    popv.v.8 -9
    dup.i 1
    dup.v 32770
    dup.v 1282
    conv.i.d
    conv.v.b bool
    conv.s.v number
    add.v.v obj
    add.v.i val
    sub.d.d
    mul.s.i
    div.l.l mode=3
    rem.i.i
    mod.d.d obj
    and.b.b
    or.i.i obj
    xor.l.l
    shl.i.i
    shr.i.i obj unsigned
    neg.v.v val
    not.b.b
    set.d.d le
    set.v.v js_sne
    set.s.s ne imm=0x1000
    b end
    bt start
    bf @0
    call.i t_log 3
    call.i helper 1
    call.i script_execute 2
    call.i #7 0
    call.v 2
    pushenv start obj
    popenv start
    popenv exit
    ret.v
    exit.i
    popz.s
    break -1
    .word 0x01020304
end:
)";

TEST(Assembler, ListingReadsBackIntoTheSameBytes) {
    std::string error;
    AsmProgram first;
    ASSERT_TRUE(Asm_Assemble(kEveryForm, &first, &error)) << error;
    std::string listing;
    {
        // The module is gone before the second pass, which has only the listing's text to work
        // from.
        AsmModule module(first);
        listing = module.Listing();
    }
    AsmProgram second;
    ASSERT_TRUE(Asm_Assemble(listing, &second, &error)) << error << "\n" << listing;
    // The loop indexes both lists by the same i, so a difference in count has to stop the test
    // here.
    ASSERT_EQ(first.codes.size(), second.codes.size());
    for (size_t i = 0; i < first.codes.size(); ++i) {
        EXPECT_EQ(first.codes[i].bytes, second.codes[i].bytes) << first.codes[i].name << "\n" << listing;
        EXPECT_EQ(first.codes[i].locals, second.codes[i].locals);
    }
    EXPECT_EQ(first.strings, second.strings);
    AsmModule again(second);
    EXPECT_EQ(again.Listing(), listing);
}

TEST(Assembler, ReportsTheLineOfAMistake) {
    AsmProgram program;
    std::string error;
    // Lines count from 1 with .code main as the first, and each message replaces the one before it
    // in error.
    EXPECT_FALSE(Asm_Assemble(".code main\n    push.d 1\n    frob.d\n", &program, &error));
    EXPECT_EQ(error, "line 3: unknown instruction frob.d");
    EXPECT_FALSE(Asm_Assemble(".code main\n    b nowhere\n", &program, &error));
    EXPECT_EQ(error, "line 2: unknown label nowhere");
    EXPECT_FALSE(Asm_Assemble(".code main\n    call.i no_such_function 0\n", &program, &error));
    EXPECT_EQ(error, "line 2: unknown function no_such_function");
}

TEST(Disassembler, ConsoleLinesFollowTheFormat) {
    std::string error;
    // push.d takes 4 bytes and its 8-byte constant, so push.e stands at 0x0c and b at 0x10. A
    // branch counts in 4-byte words from its own address: 0x10 - 2 * 4 = 0x08, printed as the
    // absolute target. Nothing runs here, so the target may lie inside the constant.
    AsmModule* module = Asm_LoadText(".code main\n    push.d 1.5\n    push.e -2\n    b @-2\n    call.i t_sum 2\n    pushv.v -9\n", &error);
    ASSERT_TRUE(module) << error;
    TErrStreamConsole out;
    VM_DisassembleCode("main", module->Find("main")->bytecode, &out);
    EXPECT_EQ(std::string(out.Text()),
              "main\n"
              "00000000 : 000000c0000000000000f83f push.d    1.500000\n"
              "0000000c : feff0fc0                 push.e    -2\n"
              "00000010 : feff7fb6                 b         0x00000008\n"
              "00000014 : 020002d9" + std::string("") + "0a000000         call.i    t_sum\n"
              "0000001c : f7ff0580                 pushv.v   \n");
    delete module;
}

}  // namespace
