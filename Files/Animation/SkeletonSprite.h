// A skeleton sprite: the skeleton description, its atlas and the page
// textures read for one sprite, shared by every instance that shows it;
// and its drawing for the sprite draws and the skeleton draw builtins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Host/Skeleton/SkeletonData.h"

class CInstance;
class CSkeletonInstance;
namespace skel {
class Skeleton;
class SkeletonBounds;
}

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // A ".json" file with its ".atlas" (and page images) beside it; the
    // files come through the save area or the bundle.
    void LoadFromFile(const char* path);
    bool LoadFiles(const std::string& folder, const std::string& name);
    // A package blob: the scrambled JSON text, the scrambled atlas text,
    // then one PNG that every page of the atlas takes.
    void LoadFromPackage(const uint8_t* blob, uint32_t jsonLength, uint32_t atlasLength, uint32_t imageSize,
                         int32_t pageWidth, int32_t pageHeight);
    bool IsLoaded() const { return m_atlas && m_data; }
    void Free();
    const skel::SkeletonData* Data() const { return m_data.get(); }
    // Different for every load: skeletons made from an earlier load (the
    // sprite was replaced since) must not be used.
    uint64_t Serial() const { return m_serial; }
    const std::string& LastError() const { return m_error; }

    // Appended to a list the caller checked.
    void GetAnimationNames(int32_t list) const;
    void GetSkinNames(int32_t list) const;
    void GetSlotData(int32_t list) const;

    // ---- drawing (angles in degrees, colours script colours) ----
    void DrawForSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                       float alpha) const;
    void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
              float angle, int32_t colour, float alpha, CInstance* instance) const;
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, int32_t colour, float alpha) const;
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                       float angle) const;
    static void DrawAttachments(const skel::Skeleton& skeleton, int32_t colour, float alpha);
    static void DrawBounds(const skel::SkeletonBounds& bounds);

private:
    std::unique_ptr<skel::Atlas> m_atlas;
    std::unique_ptr<skel::SkeletonData> m_data;
    std::string m_error;  // the reader's last error text
    uint64_t m_serial = 0;
};
