// ds_queue_* builtins.
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Queue.h"
#include "Platform/MemoryManager.h"

namespace {

// Lets scripts work with queues they know only by number. Create stores a new CDS_Queue in the
// table under DS_KIND_QUEUE and answers what the table returns; the other handlers turn argument 0
// back into the object through this lookup. A null lookup ends the call with the result left as it
// came. The cast is unchecked, so only CDS_Queue objects may be stored under that kind.
CDS_Queue* QueueArg(RValue* args, int argc, int i) {
    return static_cast<CDS_Queue*>(DsArgContainer(DS_KIND_QUEUE, args, argc, i));
}

DS_HANDLER(F_DsQueueCreate) { DsResult_Real(result, DsTable_Add(DS_KIND_QUEUE, MEM_NEW(CDS_Queue))); }

DS_HANDLER(F_DsQueueDestroy) {
    // The lookup serves only as a test: the table destroys by id, and a null lookup never gets
    // that far.
    if (QueueArg(args, argc, 0) != nullptr) DsTable_Destroy(DS_KIND_QUEUE, DsArgInt32(args, argc, 0));
}

DS_HANDLER(F_DsQueueClear) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) q->Clear();
}

DS_HANDLER(F_DsQueueCopy) {
    CDS_Queue* q = QueueArg(args, argc, 0);
    if (q == nullptr) return;
    // The source id goes through the rounded lookup, while the target id above does not.
    if (auto* source = static_cast<CDS_Queue*>(DsArgContainerRounded(DS_KIND_QUEUE, args, argc, 1))) q->Copy(source);
}

DS_HANDLER(F_DsQueueSize) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_Real(result, q->Size());
}

DS_HANDLER(F_DsQueueEmpty) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_Real(result, q->Empty() ? 1.0 : 0.0);
}

DS_HANDLER(F_DsQueueEnqueue) {
    if (argc < 2) return;  // nothing to enqueue: silently nothing
    if (CDS_Queue* q = QueueArg(args, argc, 0)) {
        // Values go in from left to right, so args[1] is ahead of args[2] in the queue.
        for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
    }
}

DS_HANDLER(F_DsQueueDequeue) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_Value(result, q->Dequeue());
}

DS_HANDLER(F_DsQueueHead) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_Value(result, q->Head());
}

DS_HANDLER(F_DsQueueTail) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_Value(result, q->Tail());
}

DS_HANDLER(F_DsQueueWrite) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) DsResult_TakeText(result, q->WriteToString());
}

DS_HANDLER(F_DsQueueRead) {
    if (CDS_Queue* q = QueueArg(args, argc, 0)) {
        // args[1] exists only when argc is at least 2; without a text the queue keeps its
        // contents.
        if (argc >= 2) q->ReadFromString(QBGetString(args, 1), DsArgLegacy(args, argc, 2));
    }
}

// Enqueue carries -1 because its handler takes the number of values from argc.
const DsBuiltin kQueueFunctions[] = {
    {"ds_queue_create", F_DsQueueCreate, 0},   {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},     {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},       {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1}, {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},       {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},     {"ds_queue_read", F_DsQueueRead, 2},
};

}  // namespace

void RegisterDsQueueFunctions() { DsBuiltins_Register(kQueueFunctions, sizeof kQueueFunctions / sizeof kQueueFunctions[0]); }
