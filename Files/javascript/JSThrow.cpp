#include "Files/javascript/JSThrow.h"

#include <cstdio>

#include "Files/Code/VM.h"

JSPendingThrow g_JSPendingThrow;

namespace {
void Throw(JSErrorKind kind, const char* message) {
    // The first throw wins until someone handles it.
    if (g_JSPendingThrow.pending) return;
    g_JSPendingThrow.pending = true;
    g_JSPendingThrow.kind = kind;
    snprintf(g_JSPendingThrow.message, sizeof g_JSPendingThrow.message, "%s", message ? message : "");
    g_JSPendingThrow.target = g_VMCurrentContext;
}
}  // namespace

void JS_ThrowTypeError(const char* message) { Throw(JS_ERROR_TYPE, message); }
void JS_ThrowReferenceError(const char* message) { Throw(JS_ERROR_REFERENCE, message); }
void JS_ClearPendingThrow() { g_JSPendingThrow = JSPendingThrow{}; }
