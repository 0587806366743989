// Preparing extension packages defines their constants: the package format
// carries none, so the records are made here as a loader would leave them.
#include <gtest/gtest.h>

#include "Files/Code/Code.h"
#include "Files/Code/Constants.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"

namespace {

CExtensionConstant* Constant(const char* name) {
    CExtensionConstant* c = MEM_NEW(CExtensionConstant);
    c->name = VM_StrDup(name);
    c->value = VM_StrDup("1");
    return c;
}

TEST(ExtensionPrepare, ConstantsOfKeptPackagesAreDefined) {
    const char* folders[] = {"mine", "QuibGames"};
    g_ExtensionPackages.packages = static_cast<CExtensionPackage**>(MEM_ALLOC_CLEAR(sizeof(CExtensionPackage*) * 2));
    g_ExtensionPackages.count = g_ExtensionPackages.capacity = 2;
    for (int i = 0; i < 2; ++i) {
        CExtensionPackage* p = MEM_NEW(CExtensionPackage);
        p->folderName = VM_StrDup(folders[i]);
        CExtensionFile* f = MEM_NEW(CExtensionFile);
        f->constants.Add(Constant(i == 0 ? "ext_kept_constant" : "ext_dropped_constant"));
        p->files.Add(f);
        g_ExtensionPackages.packages[i] = p;
    }
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_NE(Code_Constant_Find("ext_kept_constant"), nullptr);
    EXPECT_EQ(Code_Constant_Find("ext_dropped_constant"), nullptr);
    EXPECT_EQ(g_ExtensionPackages.packages[1], nullptr) << "the other platform's package is dropped";
    Extension_FreeAll();
    Code_Constant_Free();
}

}  // namespace
