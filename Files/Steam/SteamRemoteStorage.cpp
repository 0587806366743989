/*
 * Reads, writes and shares files in Steam's cloud storage and publishes them to the Workshop.
 * Plain file calls go straight to the client and answer at once, while shares and publishes are
 * asynchronous and report their outcome to the console. A publish is a small sequence over one
 * shared state: it shares the file and an optional preview, counts the answers down, and sends the
 * publish itself when the last share is in and none has failed. Init must run before a publish,
 * since it creates the object that receives the final answer.
 */
#include "Files/Steam/SteamRemoteStorage.h"

#include <cstdio>
#include <set>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamCallback.h"
#include "Files/Steam/SteamServices.h"
#include "Platform/MemoryManager.h"

namespace {

// Every platform bit set, so a written file syncs to all of them.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

ISteamRemoteStorage* Storage() {
    return g_SteamContext ? static_cast<ISteamRemoteStorage*>(g_SteamContext->remoteStorage) : nullptr;
}
bool LoggedOn() {
    ISteamUser* user = g_SteamContext ? static_cast<ISteamUser*>(g_SteamContext->user) : nullptr;
    return user && user->BLoggedOn();
}
bool Exists(const char* name) { return Storage() && Storage()->FileExists(name); }

// Workshop publishing: the shares of its files, then the publish itself.
struct PublishState {
    // Set when a publish is accepted and cleared when it ends in any way. While it is set the
    // other fields belong to that publish and a new one is refused.
    bool inProgress = false;
    bool shareFailed = false;
    // 2 with a preview and 1 without, counted down by answers whether they succeed or fail.
    int32_t sharesAwaited = 0;
    std::string file, preview, title, description;
} s_publish;

// One object is kept for all publishes and armed anew each time, which works because they cannot
// overlap. Unlike the share handlers it does not delete itself.
class PublishResult final : public SteamCallResult<RemoteStoragePublishFileResult_t> {
public:
    PublishResult() : SteamCallResult(kRemoteStoragePublishFileResultId) {}

protected:
    void OnResult(const RemoteStoragePublishFileResult_t& result, bool ioFailure) override {
        // Steam's result code for success is 1.
        if (result.result != 1 || ioFailure)
            g_OutputConsole.Output("Error publishing to workshop - error code %d\n", result.result);
        else
            g_OutputConsole.Output("workshop publish success\n");
        s_publish.inProgress = false;
    }
};
PublishResult* s_publishResult = nullptr;

void Publish() {
    ISteamUtils* utils = g_SteamContext ? static_cast<ISteamUtils*>(g_SteamContext->utils) : nullptr;
    if (!Storage() || !s_publishResult) {
        // Nothing was sent, so no answer will come to clear the flag; left set, it would block
        // later publishes.
        s_publish.inProgress = false;
        return;
    }
    s_publishResult->Arm(Storage()->PublishWorkshopFile(s_publish.file.c_str(), s_publish.preview.c_str(),
                                                        utils ? utils->GetAppID() : 0, s_publish.title.c_str(),
                                                        s_publish.description.c_str(), 0, nullptr, 0));
}

// One per share started; those of a publish count down its awaited shares.
class FileShareResult final : public SteamCallResult<RemoteStorageFileShareResult_t> {
public:
    explicit FileShareResult(bool forPublish)
        : SteamCallResult(kRemoteStorageFileShareResultId), m_forPublish(forPublish) {
        s_live.insert(this);
    }
    // Leaving the set here is what makes the loop in DeleteAll end.
    ~FileShareResult() override { s_live.erase(this); }
    static void DeleteAll() {
        while (!s_live.empty()) delete *s_live.begin();
    }

protected:
    void OnResult(const RemoteStorageFileShareResult_t& result, bool ioFailure) override {
        // Failure is assumed, and only the branch for a clean success clears it.
        bool failed = true;
        if (ioFailure)
            g_OutputConsole.Output(m_forPublish ? "File share failed: IO Failure\n" : "File share failed : IO Failure\n");
        else if (result.result != 1)
            g_OutputConsole.Output("File share failed with error: %d\n", result.result);
        else
            failed = false, g_OutputConsole.Output("File share success\n");
        // Copied out because the object is gone after the next line; from there on only this local
        // and the file's own state are used.
        const bool forPublish = m_forPublish;
        delete this;
        if (!forPublish) return;
        if (failed) s_publish.shareFailed = true;
        // With a preview the count goes from 2 to 1 at the first answer, which stops here, and to
        // 0 at the second, which goes on. A failed first share therefore still waits for the
        // other, and its failure is remembered in shareFailed.
        if (--s_publish.sharesAwaited > 0) return;
        if (s_publish.shareFailed)
            s_publish.inProgress = false;
        else
            Publish();
    }

private:
    bool m_forPublish;
    static inline std::set<FileShareResult*> s_live;
};

// Needs a storage interface, which both callers have established through Exists. The handler frees
// itself when the answer comes, or is freed by the shutdown.
void StartShare(const char* name, bool forPublish) {
    auto* handler = new FileShareResult(forPublish);
    handler->Arm(Storage()->FileShare(name));
}

}  // namespace

void Steam_RemoteStorage_Init() {
    Steam_RemoteStorage_Shutdown();
    s_publishResult = new PublishResult;
}

void Steam_RemoteStorage_Shutdown() {
    delete s_publishResult;
    s_publishResult = nullptr;
    // Waiting shares are deleted before the state is reset, so no late answer can count down a
    // later publish.
    FileShareResult::DeleteAll();
    s_publish = PublishState{};
}

int32_t Steam_IsCloudEnabledForApp() { return Storage() && Storage()->IsCloudEnabledForApp() ? 1 : 0; }
int32_t Steam_IsCloudEnabledForAccount() { return Storage() && Storage()->IsCloudEnabledForAccount() ? 1 : 0; }
int32_t Steam_FilePersisted(const char* name) { return Storage() && Storage()->FilePersisted(name) ? 1 : 0; }

double Steam_GetQuotaTotal() {
    // Both stay 0 when there is no storage, so the game then sees an empty quota.
    uint64_t total = 0, available = 0;
    if (Storage()) Storage()->GetQuota(&total, &available);
    return double(total);
}
double Steam_GetQuotaFree() {
    uint64_t total = 0, available = 0;
    if (Storage()) Storage()->GetQuota(&total, &available);
    return double(available);
}

int32_t Steam_FileWrite(const char* name, const void* data, int32_t size) {
    if (!Storage()) return 0;
    // Forgetting takes the name out of the cloud but leaves the local copy; the write that follows
    // stores the new contents under the same name.
    Storage()->FileForget(name);
    if (!Storage()->FileWrite(name, data, size)) return 0;
    // Set after the write, when the file is sure to exist. Its outcome does not affect the result.
    Storage()->SetSyncPlatforms(name, kAllPlatforms);
    return 1;
}

int32_t Steam_FileWriteFile(const char* name, const char* localFile) {
    const std::string path = LoadSave_ResolveExistingPath(localFile);
    if (path.empty()) {
        g_OutputConsole.Output("Failed to find local file %s\n", localFile);
        return 0;
    }
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    if (!bytes) {
        g_OutputConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    // The result is held back so that the bytes, which this function owns, are freed whether or
    // not the write succeeds.
    const int32_t written = Steam_FileWrite(name, bytes, size);
    MEM_FREE(bytes);
    return written;
}

// Leaves the text alone when the file is missing or empty. A short read returns false after the
// text has been overwritten, so the caller must look at the result first.
bool Steam_FileRead(const char* name, std::string* text) {
    if (!Exists(name)) {
        g_OutputConsole.Output("File read failed: file does not exist\n");
        return false;
    }
    const int32_t size = Storage()->GetFileSize(name);
    if (size <= 0) return false;
    text->assign(size_t(size), '\0');
    if (Storage()->FileRead(name, text->data(), size) != size) return false;
    // Text stops at the first zero byte, as the game's strings do.
    text->resize(std::char_traits<char>::length(text->c_str()));
    return true;
}

int32_t Steam_FileDelete(const char* name) { return Storage() && Storage()->FileDelete(name) ? 1 : 0; }
int32_t Steam_FileExists(const char* name) { return Exists(name) ? 1 : 0; }
int32_t Steam_FileSize(const char* name) { return Storage() ? Storage()->GetFileSize(name) : 0; }

// 1 means that the share was started, not that it succeeded.
int32_t Steam_FileShare(const char* name) {
    if (!LoggedOn()) {
        g_OutputConsole.Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!Exists(name)) {
        g_OutputConsole.Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    g_OutputConsole.Output("Uploading %s to cloud...\n", name);
    StartShare(name, false);
    return 1;
}

int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                  const char* description) {
    if (s_publish.inProgress) {
        g_OutputConsole.Output("Workshop publish already in progress...\n");
        return 0;
    }
    const bool hasPreview = preview && *preview;
    // Without a preview the list names the file twice, which merely repeats the check. The checks
    // come before any change to the state, so a refused call leaves nothing to undo.
    for (const char* name : {file, hasPreview ? preview : file}) {
        if (!Exists(name)) {
            g_OutputConsole.Output("Write file \"%s\" to remote storage first\n", name);
            return 0;
        }
    }
    if (!LoggedOn()) {
        g_OutputConsole.Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    g_OutputConsole.Output("workshop publish - uploading to cloud...\n");
    // The whole count is set before the first share starts, so one answer cannot bring it to 0
    // while the preview is still to be sent.
    s_publish.sharesAwaited = hasPreview ? 2 : 1;
    s_publish.inProgress = true;
    s_publish.shareFailed = false;
    // Copied because the publish goes out after the shares are answered, when the caller's strings
    // may be gone.
    s_publish.file = file;
    s_publish.preview = hasPreview ? preview : "";
    s_publish.title = title ? title : "";
    s_publish.description = description ? description : "";
    StartShare(file, true);
    if (hasPreview) StartShare(preview, true);
    return 1;
}
