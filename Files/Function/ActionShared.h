// What the action builtin files share: the handler form, the relative
// flag applied to positions and values, and one registration row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Object/Event.h"
#include "Files/Object/Instance.h"

#define ACTION(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
#define ACTION_ARGS                      \
    builtinargs::Args a{argc, args};     \
    (void)a, (void)result, (void)self, (void)other

namespace action {

struct Row {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    bool flag;
};
template <size_t N>
void AddRows(const Row (&rows)[N]) {
    for (const Row& row : rows) Function_Add(row.name, row.handler, row.argumentCount, row.flag);
}

inline bool Relative() { return g_ArgumentRelative; }
// A value the action sets: with the relative flag, added to the current one.
inline float Value(float current, float v) { return Relative() ? current + v : v; }
inline double Value(double current, double v) { return Relative() ? current + v : v; }
// A position: with the relative flag, from self's position.
inline float X(const CInstance* self, float v) { return Relative() && self ? self->i_x + v : v; }
inline float Y(const CInstance* self, float v) { return Relative() && self ? self->i_y + v : v; }

inline void Result(RValue& result, bool yes) { RValue_InitReal(&result, yes ? 1 : 0); }

// The score, lives, health, particle and drawing actions (the end of the family).
void RegisterActionDrawFunctions();

}  // namespace action
