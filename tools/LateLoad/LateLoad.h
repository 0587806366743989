// Shared libraries loaded at the first call of one of their functions rather
// than at start-up. A program that seldom or never reaches the window, sound,
// network and image libraries (vm-run runs bytecode from the shell) would
// otherwise spend most of its start-up loading them and the hundred-odd
// libraries they depend on. Such a program links stubs written at build time
// by late-stubs.sh in place of those libraries: each stub jumps through a
// slot that first leads to LateLoad_Resolve, which loads the library and
// fills the slot, so every later call costs one indirect jump.
#pragma once

#include <cstdint>

// One library's stubs; the layout is the one late-stubs.sh writes.
struct LateLibrary {
    const char* soname;
    const char* const* names;
    void** slots;
    uint32_t count;
    uint32_t unused;
    void* handle;  // null until loaded
};

// Loads the library (once), finds function index and fills its slot;
// returns the function. A library or function that cannot be found ends the
// program with the dynamic loader's message, as a missing library would at
// start-up.
extern "C" void* LateLoad_Resolve(LateLibrary* library, uint64_t index);

// Whether the library of that soname is loaded in this process (tests).
bool LateLoad_IsLoaded(const char* soname);
