// An instance's skeleton: made from the sprite's skeleton data, posed per
// frame, animated on tracks, dressed through skins and attachments, and
// its bones read and written through ds_maps.
#include "Files/Animation/SkeletonInstance.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Host/Skeleton/SkeletonReaders.h"

namespace {

// The sub-event of EVENT_OTHER that SetFrame performs between applying the animation and working
// out the world transforms.
constexpr int32_t kOtherAnimationUpdate = 58;

// A map value as a real, or false when the map lacks the key.
bool MapReal(CDS_Map* map, const char* key, float& out) {
    RValue k;
    RValue_InitString(&k, key);
    DsMapEntry* e = map->Find(&k);
    RValue_Free(&k);
    // out keeps its value when the key is missing, so SetBoneData and SetBoneState can pass a
    // bone's fields directly and change just those the map names.
    if (e == nullptr) return false;
    out = float(RValue_ToReal(&e->value));
    return true;
}

// A root bone has no parent: a "parent" left from another bone goes.
void SetParent(int32_t id, const std::string* parent) {
    if (parent) return DsMap_ReplaceString(id, "parent", parent->c_str());
    RValue k;
    RValue_InitString(&k, "parent");
    // The lookup is dereferenced without a test: both callers have already made sure that the map
    // exists.
    DsMap_Lookup(id)->Delete(&k);
    RValue_Free(&k);
}

// The animation state's listener: starts, ends, completions and event
// keys reach it in order, and the runner takes no action on them, so no
// script sees them.
void Skeleton_AnimationListener(skel::AnimationState&, int32_t, skel::AnimationEventType, const skel::Event*,
                                void*) {}

}  // namespace

// Animations are counted in frames of the room's speed, so a change of speed changes how many
// frames an animation has. Without a current room 30 is used.
int32_t Skeleton_FramesPerSecond() { return g_CurrentRoom ? g_CurrentRoom->GetSpeed() : 30; }

// The data is kept as a plain pointer and not owned, so it must outlive the instance. A new
// instance starts with the first animation, if there is one, and the default skin.
CSkeletonInstance::CSkeletonInstance(const skel::SkeletonData* data) : m_data(data) {
    m_skeleton = std::make_unique<skel::Skeleton>(data);
    // The root's own scale is noted before the first pose, since SetFrame overwrites it with the
    // scale of each draw and needs the original as a factor every time.
    if (const skel::Bone* root = m_skeleton->RootBone()) {
        m_rootScaleX = root->scaleX;
        m_rootScaleY = root->scaleY;
    }
    m_stateData = std::make_unique<skel::AnimationStateData>(data);
    // The state keeps using the mix times in m_stateData, so that object is made first.
    m_state = std::make_unique<skel::AnimationState>(m_stateData.get());
    m_state->SetListener(Skeleton_AnimationListener, this);
    if (!data->animations.empty()) PlayFromStart(&data->animations[0]);
    SetDefaultSkin();
}

// Starts as a fresh instance on the same data, then takes over the source's track 0 animation,
// skin, attachments, mixes and pose in that order.
CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& source) : CSkeletonInstance(source.m_data) {
    if (const skel::TrackEntry* t = source.m_state->Track(0))
        if (t->animation) PlayFromStart(m_data->FindAnimation(t->animation->name));
    if (const skel::Skin* skin = source.m_skeleton->CurrentSkin()) m_skeleton->SetSkinByName(skin->name);
    m_skeleton->SetSlotsToSetupPose();
    // Copied before the slots are filled, because SetAttachment looks names up in m_created. The
    // slots then point at this instance's own copies and not at objects the source may free.
    for (const auto& a : source.m_created) m_created.push_back(std::make_unique<skel::Attachment>(*a));
    const std::vector<skel::Slot>& slots = source.m_skeleton->Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].attachment) SetAttachment(slots[i].data->name.c_str(), slots[i].attachment->name.c_str());
    for (const auto& [pair, duration] : source.m_stateData->Mixes()) m_stateData->SetMix(pair.first, pair.second, duration);
    collisionDraw = source.collisionDraw;
    const skel::Bone* root = source.m_skeleton->RootBone();
    // PlayFromStart left this copy at frame 0, so SetFrame advances the animation to the source's
    // frame. The null instance keeps the event from running during the copy.
    SetFrame(source.m_appliedFrame, source.m_skeleton->x, source.m_skeleton->y, root->scaleX, root->scaleY,
             root->rotation, nullptr);
}

// A null animation changes nothing, which is what makes an unknown name harmless in SetAnimation.
// m_appliedFrame must return to 0 together with the track, because SetFrame advances by the
// difference from it.
void CSkeletonInstance::PlayFromStart(const skel::Animation* animation) {
    if (!animation) return;
    m_current = animation;
    m_appliedFrame = 0;
    m_state->SetAnimation(0, animation, true);
    // m_stale makes the next SetFrame apply the pose even when frame, position, scale and angle
    // are all unchanged.
    m_stale = true;
}

void CSkeletonInstance::SetDefaultSkin() {
    // Without a default skin the current one stays, but the slots are still reset.
    if (m_data->defaultSkin) m_skeleton->SetSkinByName(m_data->defaultSkin->name);
    m_skeleton->SetSlotsToSetupPose();
    m_stale = true;
}

int32_t CSkeletonInstance::FrameCount() const {
    if (!m_current) return 0;
    // The length in frames, rounded: at 30 frames a second, 1.5 seconds gives 45. A very short
    // animation can give 0, which SetFrame checks before it divides.
    return int32_t(float(Skeleton_FramesPerSecond()) * m_current->duration + 0.5f);
}

// The one place where an instance is posed: advance the animation, apply it, place the root, let
// the event adjust bones, then work out world transforms and bounds. That order matters, because
// applying after the event would overwrite what it set, and the bounds are taken from the finished
// transforms.
void CSkeletonInstance::SetFrame(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                 CInstance* instance) {
    skel::Bone* root = m_skeleton->RootBone();
    // The root holds only the size of the scale; its sign goes to flipX and flipY below. An xscale
    // of -2 on a root scale of 0.5 gives a scale of 1 with flipX set.
    float sx = std::fabs(xscale * m_rootScaleX), sy = std::fabs(m_rootScaleY * yscale);
    bool changed = frame != m_appliedFrame || m_skeleton->x != x || m_skeleton->y != y || root->scaleX != sx ||
                   root->scaleY != sy || root->rotation != angle;
    if (changed || m_stale) {
        if (m_current) {
            const int32_t n = FrameCount();
            if (n > 0 && frame != m_appliedFrame) {
                // Frames only move forwards: going back wraps round a loop.
                int32_t p = frame % n, q = m_appliedFrame % n;
                // With 10 frames, going from 8 to 2 gives 2 - 8 + 10 = 4 steps, or four tenths of
                // the duration. A jump of whole loops, such as 2 to 12, advances by nothing.
                int32_t steps = p - q + (p < q ? n : 0);
                m_state->Update(float(steps) / float(n) * m_current->duration);
            }
            // Applied even when no time has passed, so that a new animation, or one without
            // length, still shows.
            m_state->Apply(*m_skeleton);
        }
        m_appliedFrame = frame;
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->flipX = xscale * m_rootScaleX < 0;
        m_skeleton->flipY = m_rootScaleY * yscale < 0;
        root->scaleX = sx;
        root->scaleY = sy;
        root->rotation = angle;
    } else if (instance == nullptr) {
        // Nothing has changed and no event is to run, so the transforms and bounds from last time
        // still hold. With an instance the work goes on, because its event may move bones although
        // the pose is the same.
        return;
    }
    // Bones the event sets show in this pose.
    if (instance != nullptr) Event_Perform(instance, instance, EVENT_OTHER, kOtherAnimationUpdate);
    m_skeleton->UpdateWorldTransform();
    m_bounds.Update(*m_skeleton);
    m_stale = false;
}

void CSkeletonInstance::SetAnimation(const char* name) {
    // A null name picks the first animation, while a name that is not found leaves the current one
    // playing.
    if (name == nullptr) {
        if (!m_data->animations.empty()) PlayFromStart(&m_data->animations[0]);
        return;
    }
    PlayFromStart(m_data->FindAnimation(name));
}

void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
    const skel::Animation* a = nullptr;
    // Only track 0 has the first animation to fall back on; a null name on another track does
    // nothing.
    if (name != nullptr) a = m_data->FindAnimation(name);
    else if (track == 0 && !m_data->animations.empty()) a = &m_data->animations[0];
    if (!a) return;
    if (track == 0) {
        PlayFromStart(a);
        return;
    }
    // Other tracks leave m_current and m_appliedFrame alone, since frames are counted by the
    // animation on track 0.
    m_state->SetAnimation(track, a, true);
    m_stale = true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (from && to) m_stateData->SetMix(from, to, duration);
}

void CSkeletonInstance::SetSkin(const char* name) {
    // Null stands for the default skin. If the data has none, the current skin stays and just the
    // slots are reset.
    if (name == nullptr && m_data->defaultSkin) name = m_data->defaultSkin->name.c_str();
    if (name != nullptr) m_skeleton->SetSkinByName(name);
    m_skeleton->SetSlotsToSetupPose();
    m_stale = true;
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
    if (slotName == nullptr) return;
    skel::Slot* slot = m_skeleton->FindSlot(slotName);
    if (!slot) return;
    // Set before the name is looked up, so the next SetFrame poses again even if no attachment
    // matches; in that case the slot keeps what it had.
    m_stale = true;
    if (attachment == nullptr) {
        slot->SetAttachment(nullptr);
        return;
    }
    // Skins store their attachments by slot index, so the name is turned into one. The first match
    // wins, which puts a skin's attachment before a created one of the same name.
    int32_t index = m_skeleton->FindSlotIndex(slotName);
    // Any skin's attachment fits, not only the current skin's; then the
    // attachments made from sprites, which fit any slot.
    for (const auto& skin : m_data->skins)
        if (const skel::Attachment* a = skin->Find(index, attachment)) {
            slot->SetAttachment(a);
            return;
        }
    for (const auto& a : m_created)
        if (a->name == attachment) {
            slot->SetAttachment(a.get());
            return;
        }
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    // Tracks that do not exist are ignored. m_current and m_stale are untouched, so frames are
    // still counted by the same animation, and clearing alone does not force a new pose.
    if (track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    const skel::TrackEntry* t = m_state->Track(track);
    return t && t->animation ? t->animation->name : std::string();
}

std::string CSkeletonInstance::GetSkin() const {
    const skel::Skin* s = m_skeleton->CurrentSkin();
    return s ? s->name : std::string();
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
    if (slotName == nullptr) return {};
    int32_t index = m_data->FindSlot(slotName);
    if (index < 0) return {};
    // The skeleton's slots lie in the same order as the data's, so an index found in one is good
    // for the other.
    const skel::Attachment* a = m_skeleton->Slots()[size_t(index)].attachment;
    return a ? a->name : std::string();
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const skel::Animation* a = name ? m_data->FindAnimation(name) : nullptr;
    if (a) return a->duration;
    // Also reached with a null name, which is printed as empty because %s must not be given a null
    // pointer.
    g_OutputConsole.Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
}

// Getters replace what the map held under their keys: a map reused from
// an earlier call must show this bone, not keep stale values.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t map) {
    int32_t index = name ? m_data->FindBone(name) : -1;
    // Bone and map are both checked before anything is written, so a refused call leaves the map
    // as it was.
    if (index < 0 || DsMap_Lookup(map) == nullptr) return false;
    const skel::BoneData& b = m_data->bones[size_t(index)];
    DsMap_ReplaceReal(map, "length", b.length);
    DsMap_ReplaceReal(map, "x", b.x);
    DsMap_ReplaceReal(map, "y", b.y);
    DsMap_ReplaceReal(map, "angle", b.rotation);
    DsMap_ReplaceReal(map, "xscale", b.scaleX);
    DsMap_ReplaceReal(map, "yscale", b.scaleY);
    SetParent(map, b.parent >= 0 ? &m_data->bones[size_t(b.parent)].name : nullptr);
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* name, int32_t id) {
    int32_t index = name ? m_data->FindBone(name) : -1;
    CDS_Map* map = DsMap_Lookup(id);
    if (index < 0 || map == nullptr) return false;
    // The setup pose is the sprite's: every instance of it shares the change.
    skel::BoneData& b = const_cast<skel::BoneData&>(m_data->bones[size_t(index)]);
    // Keys the map lacks leave their field as it is, so a script may pass only the values it wants
    // changed. The parent cannot be changed this way.
    MapReal(map, "length", b.length);
    MapReal(map, "x", b.x);
    MapReal(map, "y", b.y);
    MapReal(map, "angle", b.rotation);
    MapReal(map, "xscale", b.scaleX);
    MapReal(map, "yscale", b.scaleY);
    m_stale = true;
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* name, int32_t map) {
    int32_t index = name ? m_data->FindBone(name) : -1;
    if (index < 0 || DsMap_Lookup(map) == nullptr) return false;
    // The live bones lie in the same order as the data's. Their local values come from the last
    // applied pose, and the world values from the last UpdateWorldTransform.
    const skel::Bone& b = m_skeleton->Bones()[size_t(index)];
    DsMap_ReplaceReal(map, "x", b.x);
    DsMap_ReplaceReal(map, "y", b.y);
    DsMap_ReplaceReal(map, "angle", b.rotation);
    DsMap_ReplaceReal(map, "xscale", b.scaleX);
    DsMap_ReplaceReal(map, "yscale", b.scaleY);
    DsMap_ReplaceReal(map, "worldX", b.worldX);
    DsMap_ReplaceReal(map, "worldY", b.worldY);
    DsMap_ReplaceReal(map, "worldAngle", b.worldRotation);
    DsMap_ReplaceReal(map, "worldScaleX", b.worldScaleX);
    DsMap_ReplaceReal(map, "worldScaleY", b.worldScaleY);
    SetParent(map, b.parent ? &b.parent->data->name : nullptr);
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* name, int32_t id) {
    skel::Bone* b = name ? m_skeleton->FindBone(name) : nullptr;
    CDS_Map* map = DsMap_Lookup(id);
    if (!b || map == nullptr) return false;
    // Only the local values are read back. The world values GetBoneState also writes are results,
    // and are worked out again below.
    MapReal(map, "x", b->x);
    MapReal(map, "y", b->y);
    MapReal(map, "angle", b->rotation);
    MapReal(map, "xscale", b->scaleX);
    MapReal(map, "yscale", b->scaleY);
    // Shown at the next world transform; the animation is not re-applied
    // over it, so the pose is refreshed without applying.
    m_skeleton->UpdateWorldTransform();
    m_bounds.Update(*m_skeleton);
    return true;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t frame, float x,
                                                   float y, float xscale, float yscale, float rotation) {
    if (sprite.m_PageEntries == nullptr || sprite.m_FrameCount <= 0) {
        g_ErrorConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              sprite.m_Name ? sprite.m_Name : "");
        return;
    }
    // The frame wraps round the sprite's frames: frame 5 of 4 uses entry 1. It must not be
    // negative, as the remainder would then be negative too.
    const TexturePageEntry* e = sprite.m_PageEntries[frame % sprite.m_FrameCount];
    if (e == nullptr || !Texture_Exists(e->texture)) {
        g_ErrorConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              sprite.m_Name ? sprite.m_Name : "");
        return;
    }
    const TextureRecord* t = g_Textures[e->texture];
    // Turns the entry's pixel rectangle into fractions of its texture page: on a page 256 wide, x
    // = 64 and w = 32 give u = 0.25 and u2 = 0.375.
    float u = float(e->x) * t->inversePageWidth, v = float(e->y) * t->inversePageHeight;
    float u2 = float(e->x + e->w) * t->inversePageWidth, v2 = float(e->y + e->h) * t->inversePageHeight;
    CreateAttachment(name, sprite.m_Name ? sprite.m_Name : "", e->texture, sprite.m_Width, sprite.m_Height, u, v, u2,
                     v2, x, y, xscale, yscale, rotation);
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                         int32_t height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation) {
    skel::AtlasPage page;
    page.name = pageName ? pageName : "";
    page.texture = texture;
    // The page's size is filled in only for a texture that exists, since the record is read
    // straight from the table.
    if (Texture_Exists(texture)) {
        page.width = g_Textures[texture]->imageWidth;
        page.height = g_Textures[texture]->imageHeight;
    }
    skel::AtlasRegion region;
    region.name = name ? name : "";
    region.u = u, region.v = v, region.u2 = u2, region.v2 = v2;
    region.width = region.originalWidth = width;
    region.height = region.originalHeight = height;
    auto a = skel::Attachment_FromRegion(region.name, region, page);
    a->x = x, a->y = y, a->scaleX = xscale, a->scaleY = yscale, a->rotation = rotation;
    // Comes after position, scale and rotation are set, because the corner offsets are worked out
    // from them.
    a->UpdateOffset();
    // The instance owns the attachment for as long as it lives. Slots keep bare pointers to it,
    // and because the list holds unique_ptrs these stay valid when the vector grows. Creating one
    // does not show it; SetAttachment has to put it on a slot by name.
    m_created.push_back(std::move(a));
}
