// Skeleton sprites (kind 2): read from the package's blob or from a
// ".json" file; the skeleton code does the rest.
#include <cstring>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {
// Extended record: JSON length, atlas length, image length, page width
// and height from offset 72, the blob from 92.
constexpr uint64_t kSkeletonHeader = 72;
constexpr uint64_t kSkeletonBlob = 92;
}  // namespace

bool CSprite::LoadSkeletonFromChunk(PackageReader& r, uint64_t record) {
    int32_t lengths[5];
    for (uint64_t k = 0; k < 5; ++k)
        if (!r.I32(record + kSkeletonHeader + 4 * k, lengths[k], "skeleton sprite")) return false;
    for (int k = 0; k < 3; ++k)
        if (lengths[k] < 0) return r.Fail("skeleton sprite with a blob part of %d bytes", lengths[k]);
    uint64_t blob = uint64_t(lengths[0]) + uint64_t(lengths[1]) + uint64_t(lengths[2]);
    if (!r.Need(record + kSkeletonBlob, blob, "skeleton sprite data")) return false;
    m_Skeleton = MEM_NEW(CSkeletonSprite);
    // A skeleton that does not read leaves an empty skeleton sprite; the
    // package itself is sound.
    m_Skeleton->LoadFromPackage(r.Data() + record + kSkeletonBlob, uint32_t(lengths[0]), uint32_t(lengths[1]),
                                uint32_t(lengths[2]), lengths[3], lengths[4]);
    m_FrameCount = SPRITE_SKELETON_FRAMES;
    return r.Ok();
}

bool CSprite::LoadSkeletonFile(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    if (n <= 4 || UTF8_CompareNoCase(path + n - 5, ".json") != 0) return false;
    CSkeletonSprite* skeleton = MEM_NEW(CSkeletonSprite);
    skeleton->LoadFromFile(path);
    if (!skeleton->IsLoaded()) {
        MEM_DELETE(skeleton);
        return false;
    }
    Clear();
    m_Skeleton = skeleton;
    m_Kind = SPRITE_SKELETON;
    m_FrameCount = SPRITE_SKELETON_FRAMES;
    // Instances that show this sprite now take their box from the skeleton.
    CollisionSprite_SkeletonLoaded();
    return true;
}
