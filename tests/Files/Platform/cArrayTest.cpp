#include <gtest/gtest.h>

#include <cstring>

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"

namespace {

int g_alive = 0;
int g_deletes = 0;
struct Element {
    int id;
    explicit Element(int i) : id(i) { ++g_alive; }
    ~Element() {
        --g_alive;
        ++g_deletes;
    }
};

struct Point {
    int x, y;
};

// ---- cARRAY_STRUCTURE ----

TEST(cARRAY_STRUCTURE, SetLengthGrowsZeroFilledAndEmpties) {
    cARRAY_STRUCTURE<Point> a;
    EXPECT_EQ(a.GetLength(), 0);
    a.SetLength(4);
    EXPECT_EQ(a.GetLength(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.Get(i).x, 0);
        EXPECT_EQ(a.Get(i).y, 0);
    }
    a[2] = {5, 6};
    EXPECT_EQ(a.Get(2).y, 6);
    a.SetLength(0);
    EXPECT_EQ(a.GetLength(), 0);
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(cARRAY_STRUCTURE, AShorterLengthKeepsTheBlock) {
    cARRAY_STRUCTURE<uint8_t> a;
    a.SetLength(8);
    uint8_t* block = a.Data();
    for (int i = 0; i < 8; ++i) a[i] = static_cast<uint8_t>(i + 1);
    int64_t bytes = MemoryManager::BytesInUse();
    a.SetLength(3);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(a.GetLength(), 3);
    // Byte arrays read 0 outside 0..length-1.
    EXPECT_EQ(a.Get(3), 0);
    EXPECT_EQ(a.Get(-1), 0);
    EXPECT_FALSE(a.Set(5, 9));
    // Growing back within the kept block shows what was there.
    a.SetLength(8);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(a.Get(7), 8);
    // Growing past it zero-fills the new bytes.
    a.SetLength(16);
    EXPECT_EQ(a.Get(7), 8);
    EXPECT_EQ(a.Get(15), 0);
}

// ---- cARRAY_CLASS ----

TEST(cARRAY_CLASS, EmptyingDeletesEveryElement) {
    g_alive = 0;
    {
        cARRAY_CLASS<Element> a;
        a.SetLength(4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a.Get(i), nullptr);
        a.Set(0, MEM_NEW(Element, 0));
        a.Set(2, MEM_NEW(Element, 2));  // slots 1 and 3 stay null
        EXPECT_EQ(g_alive, 2);
        a.SetLength(0);
        EXPECT_EQ(g_alive, 0);
        EXPECT_EQ(a.GetLength(), 0);
        EXPECT_EQ(a.Get(0), nullptr);
        a.SetLength(0);  // equal length: nothing
        a.SetLength(1);
        a.Set(0, MEM_NEW(Element, 9));
    }  // the destructor empties it
    EXPECT_EQ(g_alive, 0);
}

TEST(cARRAY_CLASS, AShorterLengthKeepsElementsAliveAndUnreachable) {
    g_alive = 0;
    cARRAY_CLASS<Element> a;
    a.SetLength(5);
    Element* e[5];
    for (int i = 0; i < 5; ++i) a.Set(i, e[i] = MEM_NEW(Element, i));
    a.SetLength(3);
    EXPECT_EQ(g_alive, 5);
    EXPECT_EQ(a.Get(3), nullptr);
    EXPECT_EQ(a.Get(4), nullptr);
    EXPECT_EQ(e[3]->id, 3);  // still alive, owned by whoever holds it now
    // Growing back (in the same block: it never shrinks) does not bring
    // them back, so emptying cannot delete them as well as their new owner.
    a.SetLength(5);
    EXPECT_EQ(a.Get(3), nullptr);
    EXPECT_EQ(a.Get(4), nullptr);
    a.SetLength(0);
    EXPECT_EQ(g_alive, 2);
    MEM_DELETE(e[3]);
    MEM_DELETE(e[4]);
    EXPECT_EQ(g_alive, 0);
}

TEST(cARRAY_CLASS, NoElementIsDeletedTwice) {
    g_alive = 0;
    g_deletes = 0;
    cARRAY_CLASS<Element> a;
    a.SetLength(6);
    Element* shared = MEM_NEW(Element, 1);
    a.Set(0, shared);
    a.Set(3, shared);  // the same object in two slots
    Element* deletedByOwner = MEM_NEW(Element, 2);
    a.Set(1, deletedByOwner);
    Element* detached = MEM_NEW(Element, 3);
    a.Set(2, detached);
    a.Set(4, MEM_NEW(Element, 4));
    a.Set(5, MEM_NEW(Element, 5));

    // An owner that deletes an element itself takes it out first.
    a.Forget(deletedByOwner);
    MEM_DELETE(deletedByOwner);
    EXPECT_EQ(a.Get(1), nullptr);
    EXPECT_EQ(a.Detach(2), detached);
    EXPECT_EQ(a.Get(2), nullptr);
    a.Delete(4);
    EXPECT_EQ(a.Get(4), nullptr);
    a.Delete(4);  // already empty: nothing
    EXPECT_EQ(g_deletes, 2);

    a.SetLength(0);
    // shared once, element 5 once.
    EXPECT_EQ(g_deletes, 4);
    EXPECT_EQ(g_alive, 1);
    MEM_DELETE(detached);
}

// An element whose destructor reaches back into the array that owns it.
struct SelfRemoving;
cARRAY_CLASS<SelfRemoving>* g_owner = nullptr;
struct SelfRemoving {
    ~SelfRemoving() {
        ++g_deletes;
        // Finds the array already empty: nothing is deleted twice.
        g_owner->Forget(this);
        g_owner->SetLength(0);
    }
};

TEST(cARRAY_CLASS, DestructorsThatReachIntoTheArrayFindItEmpty) {
    g_deletes = 0;
    cARRAY_CLASS<SelfRemoving> a;
    g_owner = &a;
    a.SetLength(3);
    for (int i = 0; i < 3; ++i) a.Set(i, MEM_NEW(SelfRemoving));
    a.SetLength(0);
    EXPECT_EQ(g_deletes, 3);
    g_owner = nullptr;
}

// ---- cARRAY_MEMORY ----

TEST(cARRAY_MEMORY, EmptyingReleasesOwnedCopiesOnly) {
    alignas(16) char package[64] = "obj_player\0obj_enemy";
    MemoryManager::RegisterForeignRange(package, sizeof package);
    int64_t blocks = MemoryManager::BlocksInUse();
    {
        cARRAY_MEMORY<char> names;
        names.SetLength(4);
        names.Set(0, package);
        names.Set(1, package + 11);
        char* copy = static_cast<char*>(MEM_ALLOC(8));
        std::strcpy(copy, "__new0");
        names.Set(2, copy);
        // slot 3 stays null
        EXPECT_STREQ(names.Get(1), "obj_enemy");
        names.SetLength(0);
        EXPECT_EQ(names.GetLength(), 0);
        EXPECT_EQ(names.Get(0), nullptr);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    EXPECT_STREQ(package, "obj_player");  // untouched
    MemoryManager::UnregisterForeignRange(package);
}

TEST(cARRAY_MEMORY, PackagePointersOnlyReleaseNothingAndStillEmpty) {
    alignas(16) char package[32] = "a\0b\0c";
    MemoryManager::RegisterForeignRange(package, sizeof package);
    int64_t blocks = MemoryManager::BlocksInUse();
    cARRAY_MEMORY<char> names;
    names.SetLength(3);
    for (int i = 0; i < 3; ++i) names.Set(i, package + 2 * i);
    names.SetLength(0);
    EXPECT_EQ(names.GetLength(), 0);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    MemoryManager::UnregisterForeignRange(package);
}

TEST(cARRAY_MEMORY, AShorterLengthForgetsTheCutSlots) {
    int64_t blocks = MemoryManager::BlocksInUse();
    cARRAY_MEMORY<char> names;
    names.SetLength(3);
    char* cut = static_cast<char*>(MEM_ALLOC(4));
    names.Set(2, cut);
    names.SetLength(2);
    names.SetLength(3);
    EXPECT_EQ(names.Get(2), nullptr);
    MEM_FREE(cut);  // its new owner releases it; emptying must not again
    char* shared = static_cast<char*>(MEM_ALLOC(4));
    names.Set(0, shared);
    names.Set(1, shared);
    names.SetLength(0);  // released once
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

}  // namespace
