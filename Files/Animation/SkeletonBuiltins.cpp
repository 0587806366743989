// The skeleton builtins: the calling instance's own skeleton (animations,
// skins, attachments, bones) and the skeleton sprites' draws and lists.
#include <string>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Animation/SkeletonWorld.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Object/Instance.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DS_Tables.h"

namespace {

using namespace builtinargs;

// Every handler made with this macro shares one signature, so one table can register them all. A
// handler reads its arguments through Args, finds the calling instance's skeleton or a sprite's
// skeleton, forwards the call and leaves its answer in result. The unused markers are there
// because some handlers ignore self or take no arguments.
#define SKELETON_BUILTIN(name) \
    void name(RValue& result, [[maybe_unused]] CInstance* self, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Only the low 24 bits of kind are compared, so flags held above them do not hide a number.
// Booleans count as numbers here.
bool IsNumber(const RValue* v) {
    unsigned kind = v->kind & 0xFFFFFF;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// One null answer covers a missing sprite, a sprite of another kind and a skeleton that is not
// loaded, so callers need a single test before they use the pointer.
const CSkeletonSprite* SkeletonSprite(int32_t index) {
    const CSprite* s = Sprite_Data(index);
    return s && s->m_Kind == SPRITE_SKELETON && s->m_Skeleton && s->m_Skeleton->IsLoaded() ? s->m_Skeleton : nullptr;
}

SKELETON_BUILTIN(F_SkeletonAnimationSet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    // Without a skeleton the animation frame is the sprite's own: leave it.
    if (s) {
        // SetAnimation restarts the skeleton's own frame count at 0 when it finds the name. The
        // image index goes back to 0 with it, or the next pose would advance the new animation to
        // wherever the old one had got.
        s->SetAnimation(a.S(0));
        if (self) self->i_imageindex = 0;
    }
    RValue_InitReal(&result, s ? 1 : 0);
}

// Serves both skeleton_animation_get and skeleton_animation_get_ext: exactly one argument is taken
// as the track, anything else reads track 0.
SKELETON_BUILTIN(F_SkeletonAnimationGet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    // The std::string returned here is a temporary that lives until the end of the full
    // expression, so its c_str() must be used inside this call and not kept in a variable for
    // later.
    RValue_InitString(&result, s ? s->GetAnimationName(argc == 1 ? a.I(0) : 0).c_str() : "");
}

SKELETON_BUILTIN(F_SkeletonAnimationMix) {
    Args a{argc, args};
    const char* from = a.S(0);
    const char* to = a.S(1);
    float duration = a.F(2);
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    if (s) s->SetMix(from, to, duration);
    // The setters answer -1 when the caller has no skeleton, unlike skeleton_animation_set, which
    // answers 0.
    RValue_InitReal(&result, s ? 1 : -1);
}

SKELETON_BUILTIN(F_SkeletonAnimationSetExt) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    if (s) s->SetAnimationExt(a.S(0), a.I(1));
    RValue_InitReal(&result, s ? 1 : -1);
}

SKELETON_BUILTIN(F_SkeletonAnimationGetDuration) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    // A duration of 0 can mean no skeleton, an unknown name or an animation without length; for an
    // unknown name GetAnimationDuration also prints a warning.
    RValue_InitReal(&result, s ? s->GetAnimationDuration(a.S(0)) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationClear) {
    Args a{argc, args};
    if (CSkeletonInstance* s = Skeleton_ForInstance(self)) s->ClearTrack(a.I(0));
    // The result is 0 whether or not a track was cleared.
    RValue_InitReal(&result, 0);
}

SKELETON_BUILTIN(F_SkeletonSkinSet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    if (s) s->SetSkin(a.S(0));
    RValue_InitReal(&result, s ? 1 : -1);
}

SKELETON_BUILTIN(F_SkeletonSkinGet) {
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    RValue_InitString(&result, s ? s->GetSkin().c_str() : "");
}

SKELETON_BUILTIN(F_SkeletonAttachmentSet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    if (s) {
        const char* slot = a.S(0);
        // A number names a sprite, whose name is the attachment's; a
        // sprite that does not exist clears the slot.
        if (argc > 1 && IsNumber(&args[1])) {
            // argc is checked before args[1] is touched, and its kind decides the reading: a
            // number goes through the sprite table, while anything else is taken as the
            // attachment's name.
            int32_t sprite = a.I(1);
            s->SetAttachment(slot, Sprite_Exists(sprite) ? Sprite_GetName(sprite) : nullptr);
        } else {
            s->SetAttachment(slot, a.S(1));
        }
    }
    RValue_InitReal(&result, s ? 1 : -1);
}

SKELETON_BUILTIN(F_SkeletonAttachmentGet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    RValue_InitString(&result, s ? s->GetAttachment(a.S(0)).c_str() : "");
}

SKELETON_BUILTIN(F_SkeletonAttachmentCreate) {
    Args a{argc, args};
    // Set first, so that each early return below leaves -1 as the answer.
    RValue_InitReal(&result, -1);
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    if (!s) return;
    int32_t sprite = a.I(1), frame = a.I(2);
    // Existence is checked before Sprite_Data is dereferenced. A negative frame is refused because
    // CreateAttachmentFromSprite takes frame % count, which would stay negative in C++ and index
    // before the page entries.
    if (!Sprite_Exists(sprite) || frame < 0) return;
    s->CreateAttachmentFromSprite(a.S(0), *Sprite_Data(sprite), frame, a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
    RValue_InitReal(&result, 1);
}

SKELETON_BUILTIN(F_SkeletonCollisionDrawSet) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    // Only stores the flag; CSkeletonSprite::DrawForSprite reads it after drawing the attachments
    // and then adds the bounding shapes.
    if (s) s->collisionDraw = a.B(0);
    RValue_InitReal(&result, s ? 1 : -1);
}

// One handler for the four bone builtins; the member function to call is fixed at compile time
// through Op. The arguments are the bone's name and a ds_map id. The answer has three values: -1
// without a skeleton, 0 when Op refuses the bone or the map, 1 when it succeeded.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
SKELETON_BUILTIN(F_SkeletonBone) {
    Args a{argc, args};
    CSkeletonInstance* s = Skeleton_ForInstance(self);
    RValue_InitReal(&result, s ? ((s->*Op)(a.S(0), a.I(1)) ? 1 : 0) : -1);
}

// Passing self lets Draw use the calling instance's own skeleton when it has one, so the
// animation, skin and pose chosen here stay on that instance afterwards. The result is -1 even
// when something was drawn.
SKELETON_BUILTIN(F_DrawSkeleton) {
    Args a{argc, args};
    RValue_InitReal(&result, -1);
    if (const CSkeletonSprite* k = SkeletonSprite(a.I(0)))
        k->Draw(a.S(1), a.S(2), a.I(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.I(9), a.F(10), self);
}

// Takes a time where draw_skeleton takes a frame, and passes no instance: DrawTime poses a
// temporary skeleton, so the caller's own animation is not disturbed.
SKELETON_BUILTIN(F_DrawSkeletonTime) {
    Args a{argc, args};
    RValue_InitReal(&result, -1);
    if (const CSkeletonSprite* k = SkeletonSprite(a.I(0)))
        k->DrawTime(a.S(1), a.S(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.I(9), a.F(10));
}

SKELETON_BUILTIN(F_DrawSkeletonCollision) {
    Args a{argc, args};
    RValue_InitReal(&result, -1);
    // The colour argument is not used: the lines take the draw colour.
    if (const CSkeletonSprite* k = SkeletonSprite(a.I(0)))
        k->DrawCollision(a.S(1), a.I(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}

// The list builtins: a sprite that is not a skeleton and a list that does
// not exist are reported.
template <void (CSkeletonSprite::*Fill)(int32_t) const>
void FillList(RValue& result, int argc, RValue* args, const char* notSkeleton) {
    Args a{argc, args};
    RValue_InitReal(&result, -1);
    const CSkeletonSprite* k = SkeletonSprite(a.I(0));
    // result already holds -1, so both error paths only have to report and leave.
    if (!k) return ReportScriptError(notSkeleton, false);
    int32_t list = a.I(1);
    // The list is looked up before Fill runs, so Fill is only called with the id of a list that
    // exists.
    if (DsList_Lookup(list) == nullptr) return ReportScriptError("Data structure with index does not exist.", false);
    (k->*Fill)(list);
}

SKELETON_BUILTIN(F_SkeletonAnimationList) {
    FillList<&CSkeletonSprite::GetAnimationNames>(result, argc, args, "skeleton_animation_list: Sprite is not a Skeleton");
}
SKELETON_BUILTIN(F_SkeletonSkinList) {
    FillList<&CSkeletonSprite::GetSkinNames>(result, argc, args, "skeleton_skin_list: Sprite is not a Skeleton");
}
SKELETON_BUILTIN(F_SkeletonSlotData) {
    FillList<&CSkeletonSprite::GetSlotData>(result, argc, args, "skeleton_slot_map: Sprite is not a Skeleton");
}

// The counts are what the handlers read: the verifier refuses a call that
// passes fewer, so a count above them would refuse sound games.
constexpr Registration kSkeletons[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 0},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 1},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBone<&CSkeletonInstance::GetBoneData>, 2},
    {"skeleton_bone_data_set", F_SkeletonBone<&CSkeletonInstance::SetBoneData>, 2},
    {"skeleton_bone_state_get", F_SkeletonBone<&CSkeletonInstance::GetBoneState>, 2},
    {"skeleton_bone_state_set", F_SkeletonBone<&CSkeletonInstance::SetBoneState>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};

}  // namespace

// The handlers and their table are local to this file, so scripts can reach them only after this
// has run.
void RegisterSkeletonFunctions() { AddAll(kSkeletons); }
