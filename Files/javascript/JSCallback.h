// A function the library calls once per element of a walk (the array
// methods' callbacks, sort's comparator). What a call reads from the
// function object (whether it is a script function, its code and its
// scope) is read once, when the walk begins; each call then costs what the
// code's run does. The function stays reachable for the whole walk: it is
// an argument of the method that walks.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CCode;
class QBObjectBase;

struct JSCallback {
    QBObjectBase* function = nullptr;
    // A script function: its code (null when it has none to run) and the
    // scope its activations see.
    bool script = false;
    CCode* code = nullptr;
    QBObjectBase* scope = nullptr;
};

void JS_PrepareCallback(QBObjectBase* function, JSCallback& callback);
// What JS_Call(thisObject, result, callback.function, argc, args) does,
// args only read: they may be the walk's own cells. A script function's
// run copies them before any of its code runs; a native function, which may
// keep or change what it is given, is handed copies of its own.
int32_t JS_CallCallback(const JSCallback& callback, QBObjectBase* thisObject, RValue& result, int argc,
                        const RValue* args);
