#include "Files/Runner/RunnerForm.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Console.h"
#include "Files/Code/VM.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Font/FontTable.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Object.h"
#include "Files/Option/Option.h"
#include "Files/Path/PathTable.h"
#include "Files/Room/RoomTable.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/DebugInfo.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PackageNames.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Files/timeline/TimeLineTable.h"
#include "Platform/MemoryManager.h"

GamePackage g_GameData;
char* g_GameFileName = nullptr;
int64_t g_GamePackageMemory = 0;

namespace {

// Room for a reason and the package's path.
char g_Error[2048];
// How messages name the package: by its path once it is read from a file.
constexpr const char* kPackageWhat = "game package";
std::string s_packageWhat = kPackageWhat;

void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_Error, sizeof g_Error, format, args);
    va_end(args);
}

using ChunkReader = bool (*)(PackageReader&, const PackageChunk&);

bool FirstHeader(PackageReader& r, const PackageChunk& c) { return Gen8_FirstPass(r, c.body, c.length); }
bool MainHeader(PackageReader& r, const PackageChunk& c) {
    return GEN8_Load(r, c.body, c.length) && RoomOrder_Load(r, g_Gen8Header);
}
bool FirstCode(PackageReader& r, const PackageChunk& c) {
    g_OutputConsole.Output("Code_Load()\n");
    return Code_ReadTable(r, c.body, c.length, g_WadVersion);
}
bool MainCode(PackageReader& r, const PackageChunk&) { return Code_PatchOld(r, g_WadVersion); }
// push .s reads the package's string table.
const VMStringSource kPackageStrings = {Package_StringCount, Package_String};

bool FirstStrings(PackageReader& r, const PackageChunk& c) {
    g_OutputConsole.Output("ID_STRG\n");
    if (!Code_ReadStrings(r, c.body, c.length)) return false;
    VM_SetStringSource(&kPackageStrings);
    return true;
}
bool FirstVariables(PackageReader& r, const PackageChunk& c) {
    g_OutputConsole.Output("VARI_Load()\n");
    if (!VARI_Load(r, c.body, c.length, g_WadVersion)) return false;
    g_VMLocalsCellCount = g_VariableLocalCount;
    g_VMLocalsInLists = !g_SharedBytecode;
    VM_SetVariableNamer(Variable_GetName);
    return true;
}
bool MainFunctions(PackageReader& r, const PackageChunk& c) { return FUNC_Load(r, c.body, c.length, g_WadVersion); }
bool MainOptions(PackageReader& r, const PackageChunk& c) {
    // A layout version the runner does not know is refused; the defaults stay.
    if (!Option_Load(r, c.body, c.length, g_WadVersion) && r.Ok())
        g_OutputConsole.Output("WARNING: game options of an unknown layout ignored\n");
    return r.Ok();
}
bool MainExtensions(PackageReader& r, const PackageChunk& c) { return Extension_Load(r, c.body, c.length); }
bool MainPaths(PackageReader& r, const PackageChunk& c) { return Path_Load(r, c.body, c.length); }
bool MainSprites(PackageReader& r, const PackageChunk& c) { return Sprite_Load(r, c.body, c.length); }
bool MainBackgrounds(PackageReader& r, const PackageChunk& c) { return Background_Load(r, c.body, c.length); }
bool MainRooms(PackageReader& r, const PackageChunk& c) { return Room_Load(r, c.body, c.length); }
bool MainFonts(PackageReader& r, const PackageChunk& c) { return Font_Load(r, c.body, c.length); }
bool MainScripts(PackageReader& r, const PackageChunk& c) { return Script_Load(r, c.body, c.length); }
bool MainTimeLines(PackageReader& r, const PackageChunk& c) { return TimeLine_Load(r, c.body, c.length); }
bool MainObjects(PackageReader& r, const PackageChunk& c) { return Object_Load(r, c.body, c.length, g_WadVersion); }
// The sound chunks belong to the audio system the options chose (audio
// groups only exist in the newer one).
bool MainSounds(PackageReader& r, const PackageChunk& c) {
    return g_NewAudio ? Audio_Load(r, c.body, c.length) : Sound_Init(r, c.body, c.length);
}
bool MainAudioGroups(PackageReader& r, const PackageChunk& c) {
    return !g_NewAudio || AudioGroup_Load(r, c.body, c.length);
}
bool MainAudio(PackageReader& r, const PackageChunk& c) { return g_NewAudio ? Audio_WAVs(r, c.body, 0) : Wave_Init(r, c.body); }
bool MainShaders(PackageReader& r, const PackageChunk& c) { return Shader_LoadAll(r, c.body, c.length); }
bool MainTexturePages(PackageReader& r, const PackageChunk& c) { return TPAG_Record(r, c.body, c.length); }
bool MainTextures(PackageReader& r, const PackageChunk& c) {
    if (!TXTR_HasTextureMaker()) return true;  // textures are made once the renderer exists
    return TXTR_Load(r, c.body, c.length);
}

// Every chunk tag the runner knows, with what each pass does with it. A tag
// whose reader comes with a later part of the runner has none here and is
// passed over; a tag missing from this table is unknown.
struct ChunkKind {
    uint32_t tag;
    ChunkReader firstPass;
    ChunkReader mainWalk;
};
const ChunkKind kChunkKinds[] = {
    {ChunkTag("GEN8"), FirstHeader, MainHeader},
    {ChunkTag("GEN7"), FirstHeader, MainHeader},
    {ChunkTag("GENL"), FirstHeader, MainHeader},
    {ChunkTag("OPTN"), nullptr, MainOptions},
    {ChunkTag("EXTN"), nullptr, MainExtensions},
    {ChunkTag("SOND"), nullptr, MainSounds},
    {ChunkTag("AGRP"), nullptr, MainAudioGroups},
    {ChunkTag("AUDO"), nullptr, MainAudio},
    {ChunkTag("SPRT"), nullptr, MainSprites},
    {ChunkTag("BGND"), nullptr, MainBackgrounds},
    {ChunkTag("PATH"), nullptr, MainPaths},
    {ChunkTag("SCPT"), nullptr, MainScripts},
    {ChunkTag("SHDR"), nullptr, MainShaders},
    {ChunkTag("FONT"), nullptr, MainFonts},
    {ChunkTag("TMLN"), nullptr, MainTimeLines},
    {ChunkTag("OBJT"), nullptr, MainObjects},
    {ChunkTag("ROOM"), nullptr, MainRooms},
    {ChunkTag("TPAG"), nullptr, MainTexturePages},
    {ChunkTag("TXTR"), nullptr, MainTextures},
    {ChunkTag("CODE"), FirstCode, MainCode},
    {ChunkTag("FUNC"), nullptr, MainFunctions},
    {ChunkTag("STRG"), FirstStrings, nullptr},
    {ChunkTag("VARI"), FirstVariables, nullptr},
    {ChunkTag("DAFL"), nullptr, nullptr},
    {ChunkTag("HELP"), nullptr, nullptr},
    {ChunkTag("STAT"), nullptr, nullptr},
};
constexpr uint32_t kTagCODE = ChunkTag("CODE");

const ChunkKind* FindKind(uint32_t tag) {
    for (const ChunkKind& k : kChunkKinds)
        if (k.tag == tag) return &k;
    return nullptr;
}

// A known chunk twice would be read twice over the same tables (and its
// chains patched twice); no package the editor writes has that.
bool CheckNoDuplicates(PackageReader& r) {
    for (const ChunkKind& k : kChunkKinds) {
        int seen = 0;
        for (int32_t i = 0; i < g_GameData.chunkCount; ++i)
            if (g_GameData.chunks[i].tag == k.tag && g_GameData.chunks[i].length > 0 && ++seen > 1)
                return r.Fail("the chunk \"%s\" appears more than once", ChunkTag_Text(k.tag).text);
    }
    // The header spellings are one chunk.
    int headers = 0;
    for (int32_t i = 0; i < g_GameData.chunkCount; ++i)
        if (g_GameData.chunks[i].length > 0 && FindKind(g_GameData.chunks[i].tag) &&
            FindKind(g_GameData.chunks[i].tag)->firstPass == FirstHeader)
            ++headers;
    if (headers > 1) return r.Fail("the package has more than one header");
    if (headers == 0) return r.Fail("the package has no header chunk (\"GEN8\")");
    return true;
}

char* CopyText(const char* text, size_t spare) {
    size_t n = std::strlen(text);
    char* out = static_cast<char*>(MEM_ALLOC_CLEAR(n + spare + 1));
    std::memcpy(out, text, n);
    return out;
}

bool FileExists(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void ReadOptionsIni(const char* gamePath) {
    const char* slash = std::strrchr(gamePath, '/');
    if (!slash) slash = std::strrchr(gamePath, '\\');
    if (!slash) return;  // no directory: no options file is looked for
    char* path = CopyText(gamePath, 12);
    std::strcpy(path + (slash - gamePath), "/options.ini");
    g_OutputConsole.Output("Checking if INIFile %s Exists\n", path);
    if (FileExists(path)) Options_ReadIni(path);
    else g_OutputConsole.Output("!!!!No INI File %s\n", path);
    MEM_FREE(path);
}

void ReadDebugFile(const char* gamePath) {
    const char* dot = std::strrchr(gamePath, '.');
    if (!dot) return;
    char* path = CopyText(gamePath, 9);
    std::strcpy(path + (dot - gamePath), ".qbdebug");
    uint8_t* data = nullptr;
    uint64_t size = 0;
    char ignored[256];
    if (FileExists(path) && GamePackage_ReadFile(path, &data, &size, ignored, sizeof ignored))
        DebugInfo_Load(data, size);
    MEM_FREE(path);
}

// Takes over a block holding a whole package and checks its framing.
bool AdoptPackage(uint8_t* block, uint64_t size) {
    g_GameData.data = block;
    g_GameData.size = size;
    g_GamePackageMemory = int64_t(size) + 128;
    PackageReader r(block, size, Loader_PackageWhat());
    if (size >= 4) {
        uint32_t tag = Package_Load32(block, 0);
        if (tag == kTagFORM || tag == kTagFORMSwapped) g_OutputConsole.Output("IFF wad found\n");
    }
    if (!GamePackage_Frame(g_GameData, r)) {
        SetError("%s", r.Error());
        return false;
    }
    // Tables keep pointers into the package; the memory manager must not
    // take those for blocks of its own.
    MemoryManager::RegisterForeignRange(block, size_t(size));
    return true;
}

}  // namespace

const char* Loader_Error() { return g_Error; }

const char* Loader_PackageWhat() { return s_packageWhat.c_str(); }

bool RunnerLoadGame(const char* path) {
    Game_FreeData();
    g_Error[0] = 0;
    g_OutputConsole.Output("RunnerLoadGame: %s\n", path ? path : "");
    if (path == nullptr || path[0] == 0) {
        SetError("Unable to find game!!: ");
        return false;
    }
    g_GameFileName = CopyText(path, 0);
    s_packageWhat = std::string(kPackageWhat) + " \"" + g_GameFileName + "\"";
    g_OutputConsole.Output("RunnerLoadGame() - %s\n", g_GameFileName);
    LoadSave_PlatformHook();
    ReadOptionsIni(g_GameFileName);
    ReadDebugFile(g_GameFileName);
    g_OutputConsole.Output("Reading File %s\n", g_GameFileName);
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!GamePackage_ReadFile(g_GameFileName, &data, &size, g_Error, sizeof g_Error)) {
        g_OutputConsole.Output("FAILED to load File %s\n", g_GameFileName);
        return false;
    }
    g_OutputConsole.Output("Loaded File %s(%" PRIu64 ")\n", g_GameFileName, size);
    return AdoptPackage(data, size);
}

bool Code_Load() {
    PackageReader r(g_GameData.data, g_GameData.size, Loader_PackageWhat());
    if (!CheckNoDuplicates(r)) {
        SetError("%s", r.Error());
        return false;
    }
    // The variable chains are checked against the code, wherever the code
    // chunk stands in the file; the header comes first for its version.
    for (int32_t i = 0; i < g_GameData.chunkCount && r.Ok(); ++i) {
        const PackageChunk& c = g_GameData.chunks[i];
        const ChunkKind* kind = FindKind(c.tag);
        if (c.length > 0 && kind && kind->firstPass == FirstHeader) kind->firstPass(r, c);
    }
    if (const PackageChunk* code = GamePackage_FindChunk(g_GameData, kTagCODE); code && r.Ok()) FirstCode(r, *code);
    for (int32_t i = 0; i < g_GameData.chunkCount && r.Ok(); ++i) {
        const PackageChunk& c = g_GameData.chunks[i];
        const ChunkKind* kind = FindKind(c.tag);
        if (c.length == 0 || !kind || !kind->firstPass || kind->firstPass == FirstHeader || c.tag == kTagCODE)
            continue;
        kind->firstPass(r, c);
    }
    if (!r.Ok()) SetError("%s", r.Error());
    return r.Ok();
}

bool Game_ProcessChunks() {
    g_OutputConsole.Output("initialise everything!\n");
    // Extension functions are bound by name with the code: the packages
    // come before the function references in the walk.
    Extension_Reset();
    Script_Reset();
    TimeLine_Reset();
    Object_InitTable();
    Room_Init();
    Font_Init();
    Option_SetDefaults();
    // The globals: a cell per global slot, and as many as an instance has,
    // so that code naming either kind of slot stays inside the object.
    GlobalObject_Create(g_VariableGlobalCount > g_VariableInstanceCount ? g_VariableGlobalCount : g_VariableInstanceCount);
    PackageReader r(g_GameData.data, g_GameData.size, Loader_PackageWhat());
    bool result = true;
    for (int32_t i = 0; i < g_GameData.chunkCount && r.Ok(); ++i) {
        const PackageChunk& c = g_GameData.chunks[i];
        ChunkTagText text = ChunkTag_Text(c.tag);
        g_OutputConsole.Output("Process Chunk: %s   %d\n", text.text, int(c.length));
        if (c.length == 0) continue;
        const ChunkKind* kind = FindKind(c.tag);
        if (!kind) {
            g_OutputConsole.Output("unknown Chunk %s:%d\n", text.text, int(c.tag));
            if (result) SetError("The %s holds a chunk this runner does not know: \"%s\"", Loader_PackageWhat(), text.text);
            result = false;
            continue;
        }
        if (kind->mainWalk) kind->mainWalk(r, c);
    }
    if (!r.Ok()) {
        SetError("%s", r.Error());
        return false;
    }
    return result;
}

bool LoadGameData() {
    g_OutputConsole.Output("LoadGameData()\n");
    return Game_ProcessChunks();
}

bool Runner_LoadPackage(const char* path) { return RunnerLoadGame(path) && Code_Load() && LoadGameData(); }

bool Runner_LoadPackageFromMemory(const uint8_t* data, uint64_t size) {
    Game_FreeData();
    g_Error[0] = 0;
    if (size > uint64_t(INT32_MAX) - 64) {
        SetError("The game package is too large");
        return false;
    }
    uint8_t* block = GamePackage_AllocBlock(size);
    if (size) std::memcpy(block, data, size_t(size));
    return AdoptPackage(block, size) && Code_Load() && LoadGameData();
}

void Game_FreeData() {
    // Rooms first: their instances and creation codes need the objects and code tables.
    Room_FreeAll();
    // The sounds point into the package.
    Audio_FreeTables();
    Sound_FreeAll();
    VM_SetStringSource(nullptr);
    g_VMLocalsCellCount = 0;
    g_VMLocalsInLists = false;
    Code_FreeTables();
    Code_FreeRecords();
    Fixups_Reset();
    Extension_FreeAll();
    Option_Free();
    Path_FreeAll();
    // Package fonts use their glyph records in place; sprite fonts name sprites.
    Font_FreeAll();
    Sprite_FreeAll();
    Background_FreeAll();
    Shader_FreeAll();
    Script_Shutdown();
    TimeLine_Shutdown();
    Object_FreeAll();
    GlobalObject_Free();
    Gen8_Reset();
    Package_ResetDefaultNames();
    DebugInfo_Free();
    Options_ResetIni();
    GamePackage_Free(g_GameData);
    MEM_FREE(g_GameFileName);
    g_GameFileName = nullptr;
    s_packageWhat = kPackageWhat;
    g_GamePackageMemory = 0;
}
