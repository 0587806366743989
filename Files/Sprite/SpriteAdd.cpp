// Sprites the game makes while it runs: from image files and downloads,
// from the screen and surfaces, and as copies of other sprites.
#include <cstring>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileName.h"
#include "Files/IO/HttpRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/ImageUrl.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// One bit per option, so that StartDownload can pack them into a single byte and the completion
// can test them separately.
constexpr uint8_t kPrecise = 1, kTransparent = 2, kSmooth = 4, kPreload = 8;

// What a sprite download carries to its completion.
struct SpriteLoadRequest {
    // A slot number instead of a sprite pointer: the sprite may be gone when the download ends, so
    // the completion looks it up again.
    int32_t index;
    int32_t frames;
    int32_t originX, originY;
    uint8_t flags;
};

// Hands the options to the HTTP request as its user data. The block belongs to the request from
// then on and is released by Sprite_FreeLoadRequest.
void StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool transparent, bool smooth,
                   bool preload, int32_t originX, int32_t originY) {
    auto* load = static_cast<SpriteLoadRequest*>(MEM_ALLOC_CLEAR(sizeof(SpriteLoadRequest)));
    *load = {index, frames, originX, originY,
             uint8_t((precise ? kPrecise : 0) | (transparent ? kTransparent : 0) | (smooth ? kSmooth : 0) |
                     (preload ? kPreload : 0))};
    HTTP_Get(url, Sprite_OnHttpLoaded, Sprite_FreeLoadRequest, load);
}

// Case does not matter, so "A.QBS" counts as well.
bool IsVectorFile(const char* path) { return UTF8_CompareNoCase(FileName_Ext(path).c_str(), ".qbs") == 0; }

bool FileExists(const char* path) { return LoadSave_SaveFileExists(path) || LoadSave_BundleFileExists(path); }

// The sprite of a slot, made when the slot is empty; named after the slot.
CSprite* SlotSprite(int32_t index) {
    // A sprite already in the slot is kept, with its frames, until a load replaces them. The index
    // must be in range, which the callers check or get from the table.
    if (g_Sprites.items[index] == nullptr) g_Sprites.items[index] = MEM_NEW(CSprite);
    CSprite* s = g_Sprites.items[index];
    s->m_Index = index;
    s->m_Name = g_Sprites.names[index];
    return s;
}

}  // namespace

// For a URL the index comes back at once with an empty sprite, which Sprite_OnHttpLoaded fills
// later. A local file is loaded before returning, and -1 means that no slot was kept.
int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t originX, int32_t originY) {
    if (path == nullptr) return -1;
    if (ImageUrl_IsUrl(path)) {
        int32_t index = Sprite_AddEmpty();
        StartDownload(index, path, frames, precise, transparent, smooth, preload, originX, originY);
        return index;
    }
    // Tested before a slot is made, so a missing file leaves the table as it was.
    if (!FileExists(path)) return -1;
    int32_t index = Sprite_AddEmpty();
    CSprite* s = g_Sprites.items[index];
    // The image loader's last argument, keepAlpha, is the opposite of transparent.
    bool loaded = IsVectorFile(path) ? s->LoadVectorFile(path, originX, originY)
                                     : s->LoadFromFile(path, frames, precise, transparent, smooth, preload, originX,
                                                       originY, !transparent);
    if (!loaded) {
        // Everything the failed load made goes with the slot.
        g_Sprites.DropLast();
        return -1;
    }
    // Set after the load, because a load that goes through Clear resets both.
    g_Sprites.items[index]->m_Index = index;
    g_Sprites.items[index]->m_Name = g_Sprites.names[index];
    return index;
}

// True means the new image is already in place. A URL returns false although its download has
// started; the result arrives with the image-loaded event.
bool Sprite_Replace(int32_t index, const char* path, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t originX, int32_t originY) {
    if (!g_Sprites.InRange(index) || path == nullptr) return false;
    if (ImageUrl_IsUrl(path)) {
        // Fills an empty slot now, since the completion skips a slot without a sprite.
        SlotSprite(index);
        StartDownload(index, path, frames, precise, transparent, smooth, preload, originX, originY);
        return false;
    }
    if (!FileExists(path)) return false;
    CSprite* s = SlotSprite(index);
    bool ok = s->LoadFromFile(path, frames, precise, transparent, smooth, preload, originX, originY, !transparent);
    // Done on failure too, as the slot keeps its sprite either way.
    s->m_Index = index;
    s->m_Name = g_Sprites.names[index];
    return ok;
}

int32_t Sprite_Duplicate(int32_t index) {
    // Points at the sprite object, not at its table slot, so it stays valid if adding a slot moves
    // the table.
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    int32_t copy = Sprite_AddEmpty();
    CSprite* s = g_Sprites.items[copy];
    s->Assign(*source);
    // A copy of package frames reads their pixels back, so that it can be
    // changed without touching the pages; its masks follow the pixels.
    if (!s->HasRuntimeFrames() && s->CopyPagesToBitmaps()) {
        // The order matters: the pixels exist now, textures come from them, page entries follow
        // the textures, and BuildMasks needs runtime frames. If the pages cannot be read, the copy
        // stays as Assign left it and is still returned.
        s->CreateTextures();
        s->CreateRuntimeTPEs();
        s->BuildMasks();
    }
    s->m_Index = copy;
    s->m_Name = g_Sprites.names[copy];
    return copy;
}

bool Sprite_Assign(int32_t dest, int32_t src) {
    const CSprite* source = Sprite_Data(src);
    // Both ends are checked before SlotSprite can make a sprite, so a refused call changes
    // nothing.
    if (source == nullptr || !g_Sprites.InRange(dest)) return false;
    CSprite* s = SlotSprite(dest);
    s->Assign(*source);
    s->m_Index = dest;
    s->m_Name = g_Sprites.names[dest];
    return true;
}

int32_t Sprite_AddImage(CBitmap32* image, bool precise, bool transparent, bool smooth, int32_t originX,
                        int32_t originY) {
    int32_t index = Sprite_AddEmpty();
    CSprite* s = g_Sprites.items[index];
    s->CreateFromImage(image, precise, transparent, smooth, true, originX, originY);
    s->m_Index = index;
    s->m_Name = g_Sprites.names[index];
    return index;
}

// The image is taken over in both outcomes: a missing sprite deletes it here, so the caller must
// not use it afterwards.
bool Sprite_AddImageFrame(int32_t index, CBitmap32* image) {
    CSprite* s = Sprite_Data(index);
    if (s == nullptr) {
        MEM_DELETE(image);
        return false;
    }
    s->AddFrameFromImage(image);
    return true;
}

// A negative surface number selects the back buffer. The caller owns the returned image, and null
// covers a size below 1, a failed read-back and an invalid image.
CBitmap32* Sprite_GrabImage(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack,
                            bool smooth) {
    if (width < 1 || height < 1) return nullptr;
    uint32_t* pixels = nullptr;
    if (surface < 0) {
        int32_t bw = 0, bh = 0;
        GR_GetBackbufferSize(bw, bh);
        pixels = ReadBackBuffer(bw, bh, x, y, width, height);
    } else {
        // The image has the size asked; what lies off the surface is clear.
        pixels = Surface_ReadRect(surface, x, y, width, height);
    }
    if (pixels == nullptr) return nullptr;
    CBitmap32* image = CBitmap32::FromPixels(pixels, width, height, removeBack, smooth, true);
    // Scratch memory, released before the validity test so that both outcomes free it.
    MEM_FREE(pixels);
    if (!image->IsValid()) {
        MEM_DELETE(image);
        return nullptr;
    }
    return image;
}

// Returns the event for success and failure alike, and the map tells them apart by its two status
// values.
int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map) {
    const auto* load = static_cast<const SpriteLoadRequest*>(userData);
    int32_t received = request->m_Received.load();
    // Read once, so that the map and the test below see the same value.
    int32_t status = request->m_HttpStatus.load();
    const char* url = request->m_Url != nullptr ? request->m_Url : "";
    *map = CreateDsMap(4, "filename", 0.0, url, "id", double(load->index), nullptr, "http_status", double(status),
                       nullptr, "status", HTTP_CompletionStatus(request), nullptr);
    CSprite* s = Sprite_Data(load->index);
    // A finished transfer with another HTTP status, such as 404, is not decoded, and neither is
    // one whose slot has lost its sprite.
    if (status == 200 && HTTP_CompletionStatus(request) == 0 && s != nullptr) {
        bool transparent = (load->flags & kTransparent) != 0;
        if (s->LoadFromData(request->m_ReceiveBuffer, uint64_t(received), load->frames, (load->flags & kPrecise) != 0,
                            transparent, (load->flags & kSmooth) != 0, load->originX, load->originY, !transparent)) {
            s->m_Index = load->index;
            s->m_Name = g_Sprites.names[load->index];
        } else {
            // The map was filled before decoding, so a picture that arrives but does not decode
            // still reports status 0 and shows up just in the log.
            ImageUrl_LogDecodeFailure(url);
        }
    }
    return kImageLoadedEvent;
}

void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* request) {
    MEM_FREE(request->m_UserData);
    // Cleared so that the request does not keep a pointer to freed memory.
    request->m_UserData = nullptr;
}
