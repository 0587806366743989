/*
 * Answers small questions about one instance for the builtins: which id self or other stands for,
 * whether it is live, and whether it can collide.
 */
#include "Files/Function/Function_InstanceCandidates.h"

#include "Files/Object/CollisionSprite.h"

int32_t GameFamily_ResolveSelfOther(int32_t object, CInstance* self, CInstance* other) {
    if (object == INSTANCE_SELF) return self ? self->i_id : INSTANCE_NOONE;
    if (object == INSTANCE_OTHER) return other ? other->i_id : INSTANCE_NOONE;
    return object;
}

bool GameFamily_IsLive(const CInstance* instance) {
    return instance && !instance->i_marked && !instance->i_deactivated;
}

// The instance must not be null; the mask is looked up only when the sprite lookup fails.
bool GameFamily_HasSprite(const CInstance* instance) {
    CollisionSpriteInfo info;
    return CollisionSprite_Info(instance->i_spriteindex, &info) || CollisionSprite_Info(instance->i_maskindex, &info);
}
