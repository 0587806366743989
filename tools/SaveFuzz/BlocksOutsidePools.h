// The memory-manager block count the fuzz targets compare before and after
// an input. Freed variable nodes and objects, value stacks and locals
// objects wait in pools for reuse; an input that made more of them than
// ever before grows a pool without leaking, so the pools are emptied
// before counting, and the instances' slabs are left out of it. Script
// objects (an error thrown, a number boxed for a member read) belong to the
// collector: targets that make them count after a collection on both sides.
#pragma once

#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

inline int64_t BlocksInUseOutsidePools() {
    VM_ReleasePools();
    VariableList_FreeNodePool();
    QBObjectBase_DrainPool();
    // Instances are built in shared slabs: how many slabs the same instances
    // take depends on the free slots they were given, not on a leak.
    return MemoryManager::BlocksInUse() - InstanceSlab_Count();
}

// One collection of script objects, which runs only in the object-runtime
// mode: made in it whatever the game's mode.
inline void CollectScriptObjects() {
    const bool mode = g_ObjectRuntimeMode;
    g_ObjectRuntimeMode = true;
    VM_CollectGarbage();
    g_ObjectRuntimeMode = mode;
}
