// The interpreter's handlers, one per slot of the dispatch table. Each takes
// the instruction word, the stack pointer and the operand's address and
// answers the new stack pointer.
#pragma once

#include <cstdint>

struct VMExecContext;
class CCode;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
extern const VMHandler g_VMOpHandlers[32];

uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// Slot 30 and slot 31: break words (0xFF...) go on to DoBreak, any other
// word of slot 31 discards as popz does.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);

// Operator semantics modes (bits 8-11 of the word).
constexpr int VM_MODE_TYPED = 0;
constexpr int VM_MODE_OBJECT = 1;
constexpr int VM_MODE_VALUE = 2;
inline int VM_Mode(uint32_t word) { return (word >> 8) & 0xF; }

// Which semantics an operator slot applies for a mode (typed, object, value).
int VM_OperatorSemantics(int slot, int mode);

// The entry an operator, conv or set leaves on the stack for its word: the
// verifier's model of every handler's push.
int VM_ResultEntryType(uint32_t word);

// Ends the running code at once (an error it cannot go on from); the run
// loop unwinds its script frames.
void VM_AbortRun(VMExecContext* context);
// A call or run that would go past the stack's bounds: reports the stack
// overflow in the running code (code when no run is running) and ends
// every run of the chain, so that no native caller between them starts
// the recursion again.
void VM_StackOverflow(VMExecContext* context, const CCode* code);
