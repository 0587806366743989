#include "Files/Code/VMLocals.h"

VMLocals* VM_NewLocalsObject(int32_t cellCount) {
    if (cellCount <= 0 && !g_VMLocalsInLists) return nullptr;
    return QBObjectBase_Alloc(cellCount, VALUE_UNSET);
}

void VM_FreeLocalsObject(VMLocals* locals) {
    if (locals) QBObjectBase_Free(locals);
    // The pool keeps locals objects warm for the script calls of a run; the
    // outermost run ends here (its context already gone, its locals maybe
    // none), and from then on nothing is held between runs.
    if (!g_VMCurrentContext) QBObjectBase_DrainPool();
}
