// The memory-manager block count the fuzz targets compare before and after
// an input. Freed variable nodes and objects, value stacks and locals
// objects wait in pools for reuse; an input that made more of them than
// ever before grows a pool without leaking, so the pools are emptied
// before counting.
#pragma once

#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

inline int64_t BlocksInUseOutsidePools() {
    VM_ReleasePools();
    VariableList_FreeNodePool();
    QBObjectBase_DrainPool();
    return MemoryManager::BlocksInUse();
}
