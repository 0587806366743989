// libFuzzer target over the skeleton readers and what runs on what they
// accept: an input is a JSON skeleton, a zero byte, then an atlas text.
// A skeleton that reads is posed with every animation at several times,
// mixed, bounded and asked for every attachment's world vertices. Nothing
// may crash, read out of bounds or loop without end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonBounds.h"
#include "Host/Skeleton/SkeletonReaders.h"

namespace {

void NoTexture(skel::AtlasPage& page, const std::string&, void*) { page.texture = 1; }

void Exercise(const skel::SkeletonData& data) {
    skel::Skeleton skeleton(&data);
    skel::AnimationStateData mixes(&data);
    skel::AnimationState state(&mixes);
    std::vector<float> world;
    skel::SkeletonBounds bounds;
    for (const skel::Skin* skin = data.skins.empty() ? nullptr : data.skins[0].get(); skin; skin = nullptr)
        skeleton.SetSkinByName(skin->name);
    skeleton.SetSlotsToSetupPose();
    for (size_t i = 0; i < data.animations.size() && i < 16; ++i) {
        const skel::Animation& a = data.animations[i];
        if (i > 0) mixes.SetMix(&data.animations[i - 1], &a, 0.1f);
        state.SetAnimation(int32_t(i % 3), &a, true);
        for (float t : {0.0f, 0.05f, 0.5f, 1.7f}) {
            state.Update(t);
            state.Apply(skeleton);
            a.Apply(skeleton, t, false, 0.5f);
            skeleton.flipX = t > 0.1f;
            skel::Bone_SetYDown(t > 1);
            skeleton.UpdateWorldTransform();
            for (const skel::Slot& slot : skeleton.Slots())
                if (slot.attachment) skeleton.ComputeWorldVertices(slot, *slot.attachment, world);
            bounds.Update(skeleton);
            bounds.ContainsPoint(0, 0);
            bounds.IntersectsSegment(-100, -100, 100, 100);
        }
    }
    for (const auto& skin : data.skins)
        for (const auto& [key, attachment] : skin->attachments) {
            const skel::Slot& slot = skeleton.Slots()[size_t(key.first)];
            skeleton.ComputeWorldVertices(slot, *attachment, world);
            for (uint16_t index : attachment->triangles)
                if (size_t(index) * 2 + 1 >= world.size()) __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(data, 0, size);
    size_t jsonLength = split ? size_t(static_cast<const uint8_t*>(split) - data) : size;
    size_t atlasStart = split ? jsonLength + 1 : size;
    std::string error;
    auto atlas = skel::Atlas_Read(text + atlasStart, size - atlasStart, "", NoTexture, nullptr, error);
    if (!atlas) return 0;
    auto skeleton = skel::SkeletonJson_Read(text, jsonLength, *atlas, error);
    if (skeleton) Exercise(*skeleton);
    return 0;
}
