// The with-statement: pushenv gathers the instances a specifier names and
// runs the block with self set to each in turn, popenv steps to the next or
// ends the loop. Between the two a with-record sits on the value stack: the
// saved self and other, and where the loop stands in its targets.
//
// The record is one entry of fixed size, so that the verifier can prove
// that every path through the block finds it whole where popenv reads it,
// and that no other instruction copies, drops or reads it.
#pragma once

#include <cstdint>

struct VMExecContext;

// The verifier's type for a with-record, also the type byte it writes in a
// code's leftover lists.
constexpr uint8_t VM_WITH_ENTRY = 18;
// Bytes of a with-record on the value stack.
constexpr int32_t VM_WITH_RECORD_SIZE = 48;

// Bit 23 of pushenv: the target is an object value on the stack, not an
// instance specifier.
constexpr uint32_t VM_WITH_OBJECT_FORM = 0x00800000u;
// The type byte of popenv that leaves the block early (break, or a branch
// out of the block).
constexpr uint32_t VM_WITH_EXIT_FORM = 0x00F00000u;
inline bool VM_WithIsExitForm(uint32_t word) { return (word & 0x00FF0000u) == VM_WITH_EXIT_FORM; }

// A with-record that the code leaves on its stack where it ends (a ret or
// an exit inside the block): its target list is freed. Self and other are
// the returning frame's to restore. Answers the address past the record.
uint8_t* VM_WithDiscard(uint8_t* record);

// The run ends at once (an error it cannot go on from): the target lists of
// its with-records are freed, as nothing will reach its popenvs any more.
void VM_WithReleaseRun(const VMExecContext* context);

// Target lists of with-statements that are running now (all runs).
int32_t VM_WithLiveLists();
