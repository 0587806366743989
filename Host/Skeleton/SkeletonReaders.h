// The one checked reader of each skeleton format: the atlas text and the
// JSON skeleton description. Both read untrusted bytes; every index,
// reference and count they keep is checked, and a failure leaves an error
// text and nothing half-built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Host/Skeleton/SkeletonData.h"

namespace skel {

// Called for every page as it is read: the host gives the page a texture
// (and may set its size) from the image at path (the atlas's folder + the
// page's name). The page is left as it is when it has no image.
using CreatePageTexture = void (*)(AtlasPage& page, const std::string& path, void* user);

// Page names may not leave the atlas's folder: no absolute paths, no
// backslashes, no ".." parts.
std::unique_ptr<Atlas> Atlas_Read(const char* text, size_t length, const std::string& folder,
                                  CreatePageTexture createTexture, void* user, std::string& error);

// Region attachments, meshes and skinned meshes find their regions in the atlas.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string& error);

// A region attachment drawn from one region of a page (the host's own
// attachments).
std::unique_ptr<Attachment> Attachment_FromRegion(const std::string& name, const AtlasRegion& region,
                                                  const AtlasPage& page);

}  // namespace skel
