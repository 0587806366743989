// Local push notifications (no service on this platform) and the queue of
// script calls that platform callbacks outside the step ask for.
#include <deque>
#include <mutex>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Object/Instance.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Code/Code.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

namespace {

void F_PushLocalNotification(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_OutputConsole.Output("Push notification functionality not supported on this platform\n");
    RValue_InitReal(&result, 0);
}

void F_NoNotification(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1); }

// One queued call: the script and its own copies of the arguments. A call is
// queued and taken whole, so a dropped call never shifts the ones behind it.
struct QueuedCall {
    int32_t script;
    std::vector<RValue> args;
};

std::mutex g_QueueLock;
std::deque<QueuedCall> g_Queue;

void FreeCall(QueuedCall& call) {
    for (RValue& v : call.args) RValue_Free(&v);
    call.args.clear();
}

}  // namespace

void InitPushFunctions() {
    g_OutputConsole.Output("InitPushFunctions...");
    Function_Add("push_local_notification", F_PushLocalNotification, 4, true);
    Function_Add("push_get_first_local_notification", F_NoNotification, 1, true);
    Function_Add("push_get_next_local_notification", F_NoNotification, 1, true);
    Function_Add("push_cancel_local_notification", F_NoNotification, 1, true);
}

// No notification service delivers anything on this platform.
void Push_ProcessEvents() {}

void Platform_QueueScriptCall(int32_t script, int argc, const RValue* args) {
    QueuedCall call{script, {}};
    for (int i = 0; i < argc; ++i) {
        RValue copy;
        RValue_InitUndefined(&copy);
        RValue_Copy(&copy, &args[i]);
        call.args.push_back(copy);
    }
    std::lock_guard<std::mutex> hold(g_QueueLock);
    g_Queue.push_back(std::move(call));
}

void Platform_RunQueuedScriptCalls() {
    for (;;) {
        QueuedCall call;
        {
            // The lock guards the queue only: a script that queues another
            // call, or a callback on another thread, must not wait on a run.
            std::lock_guard<std::mutex> hold(g_QueueLock);
            if (g_Queue.empty()) return;
            call = std::move(g_Queue.front());
            g_Queue.pop_front();
        }
        // A dropped call (no script, or one without code) never runs; its
        // arguments are released here since no run takes them.
        CScript* script = call.script >= 0 ? Script_Data(call.script) : nullptr;
        CCode* code = script ? script->GetCode() : nullptr;
        if (!code || !code->bytecode || code->bytecode->size == 0) {
            FreeCall(call);
            continue;
        }
        RValue result;
        RValue_InitReal(&result, 0);
        g_ErrorOccurred = false;
        // The call belongs to no instance: it runs on a temporary one, so
        // the script's self and other exist. Script_Perform releases the
        // arguments.
        CInstance* temporary = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
        Script_Perform(call.script, temporary, temporary, int(call.args.size()), &result,
                       call.args.empty() ? nullptr : call.args.data());
        QBObjectBase_Free(temporary);
        call.args.clear();
        RValue_Free(&result);
        if (g_ErrorOccurred && g_LastError) ReportScriptError(g_LastError->text ? g_LastError->text : "", false);
    }
}

void Platform_ClearQueuedScriptCalls() {
    std::lock_guard<std::mutex> hold(g_QueueLock);
    for (QueuedCall& call : g_Queue) FreeCall(call);
    g_Queue.clear();
}
