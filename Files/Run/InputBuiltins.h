// The interaction family: dialogs, highscores, the older message and
// splash builtins, and the keyboard, mouse and joystick builtins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Function.h"

// One row of a family's table: name, handler, argument count.
struct BuiltinRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
template <size_t N>
void AddBuiltinRows(const BuiltinRow (&rows)[N], bool flag) {
    for (const BuiltinRow& row : rows) Function_Add(row.name, row.handler, row.argumentCount, flag);
}

// The keyboard, mouse and joystick builtins (the end of the family).
void RegisterInputFunctions();
// The whole family, in its order.
void RegisterInteractionFunctions();
// The caption every dialog of the family shows (the game's display name).
const char* Interaction_DialogCaption();
void Interaction_Free();
// A value as shown text: its text form, '#' a line break, "\#" a '#'. A
// new manager block (null for no text).
char* Interaction_MessageText(const RValue* value);
