// libFuzzer target over the skeleton readers and what runs on what they
// accept: an input is a JSON skeleton, a zero byte, then an atlas text.
// A skeleton that reads is posed with every animation at several times
// (its constraints applied, its events fired), mixed, bounded, asked for
// every attachment's world vertices, and its triangles cut by every
// clipping polygon. Nothing may crash, read out of bounds or loop without end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonBounds.h"
#include "Host/Skeleton/SkeletonClipping.h"
#include "Host/Skeleton/SkeletonReaders.h"

namespace {

// Stands in for loading a page's image: the page gets a non-zero texture number and no file is
// opened.
void NoTexture(skel::AtlasPage& page, const std::string&, void*) { page.texture = 1; }

// Reading the string's size makes the listener touch the event it is handed; the event may be
// null, and then nothing is added.
void CountEvent(skel::AnimationState&, int32_t, skel::AnimationEventType, const skel::Event* e, void* user) {
    if (e) *static_cast<size_t*>(user) += e->stringValue.size();
}

bool Textured(const skel::Attachment& a) {
    return a.kind == skel::ATTACHMENT_MESH || a.kind == skel::ATTACHMENT_SKINNED_MESH;
}

// Poses one accepted skeleton in many ways; the results are mostly dropped, since the point is to
// run the code over its data. The state holds a pointer to mixes, which is therefore declared
// first and outlives it.
void Exercise(const skel::SkeletonData& data) {
    skel::Skeleton skeleton(&data);
    skel::AnimationStateData mixes(&data);
    skel::AnimationState state(&mixes);
    size_t fired = 0;
    state.SetListener(CountEvent, &fired);
    std::vector<float> world;
    skel::SkeletonBounds bounds;
    // Runs at most once: skin is set to null after the first pass, and starts null when there are
    // no skins.
    for (const skel::Skin* skin = data.skins.empty() ? nullptr : data.skins[0].get(); skin; skin = nullptr)
        skeleton.SetSkinByName(skin->name);
    skeleton.SetSlotsToSetupPose();
    // The cap of 16 bounds the time one input can take.
    for (size_t i = 0; i < data.animations.size() && i < 16; ++i) {
        const skel::Animation& a = data.animations[i];
        if (i > 0) mixes.SetMix(&data.animations[i - 1], &a, 0.1f);
        // Spreads the animations over three tracks: 0, 1 and 2 go to tracks 0, 1 and 2, and 3 goes
        // back to track 0.
        state.SetAnimation(int32_t(i % 3), &a, true);
        for (float t : {0.0f, 0.05f, 0.5f, 1.7f}) {
            state.Update(t);
            state.Apply(skeleton);
            a.Apply(skeleton, t, false, 0.5f);
            // Over the four times this gives no flip at 0 and 0.05, flipX alone at 0.5, and flipX
            // with y down at 1.7. Both are set before the world transform is updated.
            skeleton.flipX = t > 0.1f;
            skel::Bone_SetYDown(t > 1);
            skeleton.UpdateWorldTransform();
            // A new clipper for each pose, so a clip whose end slot never came up does not carry
            // over.
            skel::SkeletonClipper clipper;
            std::vector<float> cut, cutUVs;
            for (int32_t index : skeleton.DrawOrder()) {
                const skel::Slot& slot = skeleton.Slots()[size_t(index)];
                if (!slot.attachment) continue;
                // Must run before the clipper is used: world is one reused buffer, holding the
                // polygon for Begin or the mesh for Clip.
                skeleton.ComputeWorldVertices(slot, *slot.attachment, world);
                if (slot.attachment->kind == skel::ATTACHMENT_CLIPPING) clipper.Begin(world, slot.attachment->endSlot);
                else if (clipper.Active() && Textured(*slot.attachment))
                    clipper.Clip(world, slot.attachment->uvs.data(), slot.attachment->triangles.data(),
                                 slot.attachment->triangles.size(), cut, cutUVs);
                // Checked after the slot's own clipping, so the end slot itself is still clipped.
                if (clipper.EndsAt(index)) clipper.End();
            }
            bounds.Update(skeleton);
            bounds.ContainsPoint(0, 0);
            bounds.IntersectsSegment(-100, -100, 100, 100);
        }
    }
    // Covers attachments the poses above never showed, those of other skins among them, and runs
    // even without animations.
    for (const auto& skin : data.skins)
        for (const auto& [key, attachment] : skin->attachments) {
            const skel::Slot& slot = skeleton.Slots()[size_t(key.first)];
            skeleton.ComputeWorldVertices(slot, *attachment, world);
            // World vertices are x, y pairs, so index 3 reads floats 6 and 7 and needs at least 8
            // in world. An index past the end traps, even if no draw would have used it.
            for (uint16_t index : attachment->triangles)
                if (size_t(index) * 2 + 1 >= world.size()) __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Splits at the first zero byte: for "{}", a zero and "a", size is 4, jsonLength 2 and
    // atlasStart 3, leaving one byte of atlas. Without a zero byte the whole input is JSON and the
    // atlas text is empty.
    const void* split = std::memchr(data, 0, size);
    size_t jsonLength = split ? size_t(static_cast<const uint8_t*>(split) - data) : size;
    size_t atlasStart = split ? jsonLength + 1 : size;
    std::string error;
    // Read first because the skeleton reader takes the atlas; declared first, it is also destroyed
    // after the skeleton.
    auto atlas = skel::Atlas_Read(text + atlasStart, size - atlasStart, "", NoTexture, nullptr, error);
    if (!atlas) return 0;
    auto skeleton = skel::SkeletonJson_Read(text, jsonLength, *atlas, error);
    if (skeleton) Exercise(*skeleton);
    return 0;
}
