#include "Files/Function/Function_ObjectSpriteBoxes.h"

#include <initializer_list>

#include "Files/Object/Instance.h"
#include "Files/Room/RoomTable.h"

// The sprite index, not the mask: an instance whose mask is the changed
// sprite keeps its box, as the original rule has it.
void Sprite_MarkInstancesBBoxDirty(int32_t sprite) {
    if (!g_CurrentRoom) return;
    for (CInstanceList* list : {&g_CurrentRoom->active, &g_CurrentRoom->deactivated})
        for (CInstance* i = list->head; i; i = i->next)
            if (i->i_spriteindex == sprite) i->MarkDirty();
}
