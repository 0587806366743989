#include "Files/Background/BackgroundTable.h"

#include <cstring>
#include <string>

#include "Files/Code/Constants.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/HttpRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/Room/Room.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/ImageUrl.h"
#include "Files/Support/DS_Services.h"
#include "Platform/MemoryManager.h"

BackgroundTable g_Backgrounds;

namespace {

constexpr const char* kNewBackgroundPrefix = "__newbackground";
constexpr uint8_t kRemoveBack = 1, kSmooth = 2, kPreload = 4;

// What a background download carries to its completion.
struct BackgroundLoadRequest {
    int32_t index;
    uint8_t flags;
};

bool ReadBackgrounds(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the background table")) return false;
    g_Backgrounds.Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a background offset")) return false;
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a background entry") ||
            !r.CString(nameOffset, name, "the name of a background"))
            return false;
        CBackground* background = MEM_NEW(CBackground);
        if (!background->LoadFromChunk(r, offset)) {
            MEM_DELETE(background);
            return false;
        }
        g_Backgrounds.items[i] = background;
        g_Backgrounds.SetName(int32_t(i), name);
    }
    return true;
}

bool SizeOf(int32_t index, int32_t& width, int32_t& height) {
    const CBackground* b = Background_Data(index);
    if (b == nullptr) return false;
    width = b->GetWidth();
    height = b->GetHeight();
    return true;
}

void FreeLoadRequest(HTTP_REQ_CONTEXT* request) {
    MEM_FREE(request->m_UserData);
    request->m_UserData = nullptr;
}

void StartDownload(int32_t index, const char* url, bool removeBack, bool smooth, bool preload) {
    auto* load = static_cast<BackgroundLoadRequest*>(MEM_ALLOC_CLEAR(sizeof(BackgroundLoadRequest)));
    load->index = index;
    load->flags = uint8_t((removeBack ? kRemoveBack : 0) | (smooth ? kSmooth : 0) | (preload ? kPreload : 0));
    HTTP_Get(url, Background_OnHttpLoaded, FreeLoadRequest, load);
}

// The file in the save area, else the bundle; empty when neither has it.
bool FileExists(const char* path) { return LoadSave_SaveFileExists(path) || LoadSave_BundleFileExists(path); }

CBackground* SlotRecord(int32_t index) {
    if (g_Backgrounds.items[index] == nullptr) g_Backgrounds.items[index] = MEM_NEW(CBackground);
    return g_Backgrounds.items[index];
}

bool TextureOf(int32_t index, int64_t* textureValue) {
    const CBackground* background = Background_Data(index);
    if (background == nullptr) return false;
    *textureValue = background->GetTexture();
    return true;
}

}  // namespace

void Background_Init() {
    Background_FreeAll();
    Room_SetBackgroundSizer(SizeOf);
    Texture_SetBackgroundLookup(TextureOf);
    Code_Constant_SetFinder(ConstantResource::Background, Background_Find);
}

void Background_FreeAll() { g_Backgrounds.FreeAll(); }

void Background_InitTextures() {
    for (int32_t i = 0; i < g_Backgrounds.count; ++i)
        if (g_Backgrounds.items[i]) g_Backgrounds.items[i]->CreateTexture();
}

bool Background_Load(PackageReader& r, uint64_t body, uint64_t length) {
    Background_FreeAll();
    if (ReadBackgrounds(r, body, length)) return true;
    Background_FreeAll();  // a damaged chunk leaves no half-read table behind
    return false;
}

int32_t Background_Count() { return g_Backgrounds.count; }
bool Background_Exists(int32_t index) { return g_Backgrounds.Exists(index); }
CBackground* Background_Data(int32_t index) { return g_Backgrounds.Data(index); }
const char* Background_GetName(int32_t index) { return g_Backgrounds.Name(index); }
int32_t Background_Find(const char* name) { return g_Backgrounds.Find(name); }

int32_t Background_AddEmpty() { return g_Backgrounds.Append(MEM_NEW(CBackground), kNewBackgroundPrefix); }

bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    g_Backgrounds.Empty(index);
    return true;
}

int32_t Background_Add(const char* path, bool removeBack, bool smooth, bool preload) {
    if (path == nullptr) return -1;
    if (ImageUrl_IsUrl(path)) {
        int32_t index = Background_AddEmpty();
        StartDownload(index, path, removeBack, smooth, preload);
        return index;
    }
    if (!FileExists(path)) return -1;
    int32_t index = Background_AddEmpty();
    g_Backgrounds.items[index]->LoadFromFile(path, removeBack, smooth, preload, !removeBack);
    return index;
}

bool Background_Replace(int32_t index, const char* path, bool removeBack, bool smooth, bool preload) {
    if (!g_Backgrounds.InRange(index) || path == nullptr) return false;
    if (ImageUrl_IsUrl(path)) {
        SlotRecord(index);
        StartDownload(index, path, removeBack, smooth, preload);
        return false;
    }
    if (!FileExists(path)) return false;
    SlotRecord(index)->LoadFromFile(path, removeBack, smooth, preload, !removeBack);
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    const CBackground* source = Background_Data(index);
    if (source == nullptr) return -1;
    int32_t copy = Background_AddEmpty();
    CBackground* b = g_Backgrounds.items[copy];
    b->Assign(*source);
    // A copy of a package background gets pixels of its own, so that
    // changing it never touches the texture page.
    if (b->Image() == nullptr) b->CopyPageToBitmap();
    return copy;
}

bool Background_Assign(int32_t dest, int32_t src) {
    const CBackground* source = Background_Data(src);
    if (source == nullptr || !g_Backgrounds.InRange(dest)) return false;
    SlotRecord(dest)->Assign(*source);
    return true;
}

int32_t Background_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map) {
    const auto* load = static_cast<const BackgroundLoadRequest*>(userData);
    int32_t received = request->m_Received.load();
    int32_t status = request->m_HttpStatus.load();
    const char* url = request->m_Url != nullptr ? request->m_Url : "";
    *map = CreateDsMap(4, "filename", 0.0, url, "id", double(load->index), nullptr, "http_status", double(status),
                       nullptr, "status", HTTP_CompletionStatus(request), nullptr);
    CBackground* b = Background_Data(load->index);
    if (status == 200 && HTTP_CompletionStatus(request) == 0 && b != nullptr) {
        bool removeBack = (load->flags & kRemoveBack) != 0;
        if (!b->LoadFromMemory(request->m_ReceiveBuffer, uint64_t(received), removeBack,
                               (load->flags & kSmooth) != 0, (load->flags & kPreload) != 0, !removeBack))
            ImageUrl_LogDecodeFailure(url);
    }
    return kImageLoadedEvent;
}
