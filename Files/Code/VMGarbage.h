// The collector of script objects: mark from the roots, then free every
// registered object that was not reached. The step runs one collection
// before any event code runs, and one when the game ends.
//
// Roots: the global object and the scope chain, every live instance (of
// every room, kept rooms and deactivated instances among them; instances
// belong to their rooms and are never the collector's to free), the cells
// of every script container, and whatever the registered root enumerators
// mark. A holder of script values that is none of these (the rooms' kept
// state, say) registers an enumerator.
//
// A collection while code runs does nothing: the value stack's entries
// carry no types, so what a running script holds cannot be seen.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class QBObjectBase;

// One collection; nothing while the object runtime is off or code runs.
void VM_CollectGarbage();

// Called during each collection's marking with its context; marks with
// VM_GarbageMarkValue and VM_GarbageMarkObject. It must not make or free
// script objects.
using VMGarbageRoots = void (*)(void* context);
void VM_AddGarbageRoots(VMGarbageRoots enumerate, void* context);
void VM_RemoveGarbageRoots(VMGarbageRoots enumerate, void* context);

// What reaches the object (and everything it reaches) survives this collection.
void VM_GarbageMarkValue(const RValue* value);
void VM_GarbageMarkObject(QBObjectBase* object);

// The collector's own marking of the script containers' values.
void VM_GarbageMarkContainers();
// Every value the script containers hold (keys and priorities included).
using VMValueVisitor = void (*)(const RValue* value, void* context);
void VM_ForEachContainerValue(VMValueVisitor visit, void* context);

// Objects the last collection freed.
int32_t VM_GarbageLastFreed();
