// Preparing extension packages keeps only the packages of this platform.
#include <gtest/gtest.h>

#include "Files/Code/Code.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"

namespace {

// Fills the global package table by hand with one package per folder name, runs the preparation
// pass and checks which slots survive.
TEST(ExtensionPrepare, OnlyThisPlatformsPackagesAreKept) {
    const char* folders[] = {"mine", "QuibGames"};
    g_ExtensionPackages.packages = static_cast<CExtensionPackage**>(MEM_ALLOC_CLEAR(sizeof(CExtensionPackage*) * 2));
    g_ExtensionPackages.count = g_ExtensionPackages.capacity = 2;
    for (int i = 0; i < 2; ++i) {
        CExtensionPackage* p = MEM_NEW(CExtensionPackage);
        p->folderName = VM_StrDup(folders[i]);
        p->files.Add(MEM_NEW(CExtensionFile));
        g_ExtensionPackages.packages[i] = p;
    }
    // Preparation succeeds even though it drops a package. The dropped slot becomes null in place,
    // so the kept package stays at index 0 and the cleanup below meets a table with a hole.
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_NE(g_ExtensionPackages.packages[0], nullptr);
    EXPECT_EQ(g_ExtensionPackages.packages[1], nullptr) << "the other platform's package is dropped";
    Extension_FreeAll();
}

}  // namespace
