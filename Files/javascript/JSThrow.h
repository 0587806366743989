// Throwing into the object runtime, in its least form: a thrown error is
// recorded as pending with its kind and message. The interpreter ends the
// run it was raised in; the object runtime's try/catch unwinding takes this
// record over when it arrives.
#pragma once

#include <cstdint>

struct VMExecContext;

enum JSErrorKind : int32_t { JS_ERROR_TYPE = 1, JS_ERROR_REFERENCE = 2 };

struct JSPendingThrow {
    bool pending = false;
    JSErrorKind kind = JS_ERROR_TYPE;
    char message[256] = {};
    VMExecContext* target = nullptr;  // the run the throw was raised in
};
extern JSPendingThrow g_JSPendingThrow;

void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ClearPendingThrow();
