// The script containers as roots: a value stored in a list, map, grid,
// stack, queue or priority queue is reachable for as long as it is stored.
// The walk is shared with whoever must find what the containers hold.
#include "Files/Code/VMGarbage.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Tables.h"

namespace {

void VisitContainer(DsKind kind, void* container, VMValueVisitor visit, void* context) {
    switch (kind) {
    case DS_KIND_MAP: {
        const CDS_Map* map = static_cast<const CDS_Map*>(container);
        for (const DsMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
            visit(&e->key, context);
            visit(&e->value, context);
        }
        return;
    }
    case DS_KIND_LIST: {
        CDS_List* list = static_cast<CDS_List*>(container);
        for (int32_t i = 0; i < list->Size(); ++i) visit(list->GetValue(i), context);
        return;
    }
    case DS_KIND_STACK: {
        // Popped slots keep their value until written again, but the popper
        // has taken its copy by then: only the live ones count.
        const CDS_Stack* stack = static_cast<const CDS_Stack*>(container);
        for (int32_t i = 0; i < stack->Size(); ++i) visit(stack->Slot(i), context);
        return;
    }
    case DS_KIND_QUEUE: {
        const CDS_Queue* queue = static_cast<const CDS_Queue*>(container);
        for (int32_t i = queue->HeadIndex(); i < queue->EndIndex(); ++i) visit(queue->Slot(i), context);
        return;
    }
    case DS_KIND_PRIORITY: {
        const CDS_Priority* queue = static_cast<const CDS_Priority*>(container);
        for (int32_t i = 0; i < queue->Size(); ++i) {
            visit(queue->ValueAt(i), context);
            visit(queue->PriorityAt(i), context);
        }
        return;
    }
    case DS_KIND_GRID: {
        const CDS_Grid* grid = static_cast<const CDS_Grid*>(container);
        for (int32_t y = 0; y < grid->Height(); ++y)
            for (int32_t x = 0; x < grid->Width(); ++x) visit(grid->Cell(x, y), context);
        return;
    }
    default:
        return;
    }
}

}  // namespace

void VM_ForEachContainerValue(VMValueVisitor visit, void* context) {
    for (int32_t k = 0; k < DS_KIND_COUNT; ++k) {
        DsKind kind = static_cast<DsKind>(k);
        const int32_t count = DsTable_Count(kind);
        for (int32_t id = 0; id < count; ++id)
            if (void* container = DsTable_Get(kind, id)) VisitContainer(kind, container, visit, context);
    }
}

void VM_GarbageMarkContainers() {
    VM_ForEachContainerValue([](const RValue* value, void*) { VM_GarbageMarkValue(value); }, nullptr);
}
