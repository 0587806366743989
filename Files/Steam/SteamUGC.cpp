/*
 * Bridges the game's workshop calls to the client's UGC and remote-storage interfaces. A call that
 * needs time makes a heap-allocated request object, hands it the client's call handle and returns
 * a request id; when the result arrives, the object fills a map, posts it as an event and deletes
 * itself. Subscription and install callbacks post events of their own, without a request id. Item
 * updates and queries are handles the game carries: created, filled through the setters, then
 * submitted or sent. Init has to run before callbacks arrive, and shutdown drops the requests
 * still waiting.
 */
#include "Files/Steam/SteamUGC.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileName.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamCallback.h"
#include "Files/Steam/SteamServices.h"
#include "Files/Support/DS_Services.h"
#include "Linux/FileSystem.h"

namespace {

// Callback events and request answers are posted under this one event number, so the game tells
// them apart by "event_type" in the map.
constexpr int32_t kSteamEvent = 69;

// Null when Steam did not start or lacks the interface. The operations below test this on entry
// and give a neutral answer instead of calling the client.
ISteamUGC* Ugc() { return g_SteamContext ? static_cast<ISteamUGC*>(g_SteamContext->ugc) : nullptr; }
ISteamRemoteStorage* Storage() {
    return g_SteamContext ? static_cast<ISteamRemoteStorage*>(g_SteamContext->remoteStorage) : nullptr;
}
ISteamUser* User() { return g_SteamContext ? static_cast<ISteamUser*>(g_SteamContext->user) : nullptr; }
// Falls back to 0 without the utils interface. The callbacks compare against it, so a record
// naming a real app is then dropped.
uint32_t AppId() {
    ISteamUtils* utils = g_SteamContext ? static_cast<ISteamUtils*>(g_SteamContext->utils) : nullptr;
    return utils ? utils->GetAppID() : 0;
}

// Opens an installed item's folder (a legacy item's names its file) to the
// game's file operations, once.
void AllowInstallFolder(uint32_t state, const char* folder) {
    // Trailing slashes are cut so that one folder has one spelling in the list: "/w/12/" becomes
    // "/w/12". The size test keeps a lone "/" from shrinking to nothing.
    std::string path = (state & kItemStateLegacyItem) ? FileName_Path(folder) : std::string(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The prefix match also covers a folder below one already listed, so asking again about the
    // same item adds no second entry.
    if (path.empty() || PathList_MatchPrefix(g_AllowedWritePaths, path.c_str())) return;
    g_OutputConsole.Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    PathList_Add(&g_AllowedWritePaths, path.c_str(), true);
}

// Looks up where the client put an item and opens that folder. The state is read too because only
// it tells whether the returned path is a folder or a legacy item's file. An item without install
// info is left alone.
void AllowInstalledItem(PublishedFileId_t item) {
    if (!Ugc()) return;
    const uint32_t state = Ugc()->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = {};
    if (!Ugc()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    // Forces an end to the text even if the client filled the whole buffer.
    folder[sizeof folder - 1] = '\0';
    AllowInstallFolder(state, folder);
}

// Builds the map for an event that answers no request: it holds the type and the item, and no "id"
// key.
void PostItemEvent(const char* type, PublishedFileId_t item) {
    const int32_t map = CreateDsMap(1, "event_type", 0.0, type);
    DsMap_AddInt64(map, "published_file_id", int64_t(item));
    Async_PostEvent(map, kSteamEvent);
}

void OnSubscribed(const RemoteStoragePublishedFileSubscription_t& r) {
    // Subscriptions made for another app are ignored, so the game hears only about its own items.
    if (r.appId != AppId()) return;
    g_OutputConsole.Output("Steam UGC - an item was subscribed (%" PRIu64 ")\n", r.publishedFileId);
    PostItemEvent("ugc_item_subscribed", r.publishedFileId);
}
void OnUnsubscribed(const RemoteStoragePublishedFileSubscription_t& r) {
    if (r.appId != AppId()) return;
    g_OutputConsole.Output("Steam UGC - an item was unsubscribed (%" PRIu64 ")\n", r.publishedFileId);
    PostItemEvent("ugc_item_unsubscribed", r.publishedFileId);
}
void OnInstalled(const ItemInstalled_t& r) {
    if (r.appId != AppId()) return;
    g_OutputConsole.Output("SteamUGC - an item was installed (%" PRIx64 ")\n", r.publishedFileId);
    // The folder is opened before the event is posted, so a game that reacts by reading the item
    // finds it reachable.
    AllowInstalledItem(r.publishedFileId);
    PostItemEvent("ugc_item_installed", r.publishedFileId);
}

// Holds the three handlers as one object, so that Init and Shutdown create and delete them
// together. Subscribing and unsubscribing share a record type and differ only in the callback id.
struct UGCCallbacks {
    SteamCallback<RemoteStoragePublishedFileSubscription_t> subscribed{kPublishedFileSubscribedId, OnSubscribed};
    SteamCallback<RemoteStoragePublishedFileSubscription_t> unsubscribed{kPublishedFileUnsubscribedId,
                                                                         OnUnsubscribed};
    SteamCallback<ItemInstalled_t> installed{kItemInstalledId, OnInstalled};
};
// Owned here; null before the first Init and after Shutdown.
UGCCallbacks* s_callbacks = nullptr;

// A fixed text field of the client's, which may lack its terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// One item's details as map keys.
void FillItemMap(int32_t map, const SteamUGCDetails_t& d) {
    // Ids and handles go in as 64-bit integers because a double holds whole numbers exactly only
    // up to 2^53, and a Steam id is larger than that.
    DsMap_AddInt64(map, "published_file_id", int64_t(d.publishedFileId));
    DsMap_AddReal(map, "result", d.result);
    DsMap_AddReal(map, "file_type", d.fileType);
    DsMap_AddReal(map, "creator_app_id", d.creatorAppId);
    DsMap_AddReal(map, "consumer_app_id", d.consumerAppId);
    // The size passed is that of the array itself, which caps the copy at the field's end. These
    // fields must stay arrays: with a pointer, sizeof would give the pointer's size.
    DsMap_AddString(map, "title", FieldText(d.title, sizeof d.title).c_str());
    DsMap_AddString(map, "description", FieldText(d.description, sizeof d.description).c_str());
    DsMap_AddInt64(map, "steam_id_owner", int64_t(d.steamIdOwner));
    DsMap_AddReal(map, "time_created", d.timeCreated);
    DsMap_AddReal(map, "time_updated", d.timeUpdated);
    DsMap_AddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
    DsMap_AddReal(map, "visibility", d.visibility);
    DsMap_AddReal(map, "banned", d.banned ? 1 : 0);
    DsMap_AddReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
    DsMap_AddReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DsMap_AddString(map, "tags", FieldText(d.tags, sizeof d.tags).c_str());
    DsMap_AddInt64(map, "handle_file", int64_t(d.file));
    DsMap_AddInt64(map, "handle_preview_file", int64_t(d.previewFile));
    DsMap_AddString(map, "filename", FieldText(d.fileName, sizeof d.fileName).c_str());
    DsMap_AddReal(map, "file_size", d.fileSize);
    DsMap_AddReal(map, "preview_file_size", d.previewFileSize);
    DsMap_AddString(map, "url", FieldText(d.url, sizeof d.url).c_str());
    DsMap_AddReal(map, "votes_up", d.votesUp);
    DsMap_AddReal(map, "votes_down", d.votesDown);
    DsMap_AddReal(map, "score", double(d.score));
    DsMap_AddReal(map, "num_children", d.numChildren);
    // The low 32 bits of a Steam id are the account number: 0x0110000100000001 gives 1. It fits a
    // double exactly, unlike the full id above.
    DsMap_AddReal(map, "account_id_owner", double(uint32_t(d.steamIdOwner)));
}

// A request's answer: its map starts with "id", "event_type" and "result"
// (0 for an I/O failure). Handlers still waiting are deleted at shutdown.
template <typename Record>
class UgcRequest : public SteamCallResult<Record> {
public:
    // Takes the next number of the shared request counter: with the counter at 7 this request gets
    // 7 and the next one 8. The event type is kept as a bare pointer, so it must outlive the
    // request; the callers here pass string literals.
    UgcRequest(int callbackId, const char* eventType)
        : SteamCallResult<Record>(callbackId), m_id(g_AsyncRequestId++), m_eventType(eventType) {
        s_live.insert(this);
    }
    // Leaving the set here is what lets DeleteAll finish: each delete removes the entry that the
    // loop just took.
    ~UgcRequest() override { s_live.erase(this); }
    static void DeleteAll() {
        while (!s_live.empty()) delete *s_live.begin();
    }
    int32_t Id() const { return m_id; }
    // Arms the handler; a zero call handle leaves no answer to wait for.
    int32_t Start(SteamAPICall_t call) {
        if (call)
            this->Arm(call);
        // The id is copied first because the object may be gone by the time it is returned. With a
        // zero call handle the game still gets an id, but no event will follow for it.
        const int32_t id = m_id;
        if (!call) delete this;
        return id;
    }

protected:
    // Adds the keys of one kind of answer, "result" among them. It runs before the map is posted,
    // so data that must be fetched from the client has to be fetched here.
    virtual void Fill(int32_t map, const Record& record, bool ioFailure) = 0;
    void OnResult(const Record& record, bool ioFailure) override {
        // Entries are a key, a number and a text. "id" passes no text and so stands as a number,
        // while "event_type" carries its text beside an unused 0.0.
        const int32_t map = CreateDsMap(2, "id", double(m_id), nullptr, "event_type", 0.0, m_eventType);
        Fill(map, record, ioFailure);
        Async_PostEvent(map, kSteamEvent);
        // Must stay the last statement, as no member may be touched after it. It also means that
        // requests have to be created with new.
        delete this;
    }

private:
    int32_t m_id;
    const char* m_eventType;
    // A static of a template exists once per Record type, so each record type has its own set and
    // DeleteAll empties just that one.
    static inline std::set<UgcRequest*> s_live;
};

// Keeps the destination as the game wrote it, since the client's record knows only the content's
// original name. The event reports this name, not the full path that was handed to the client.
class DownloadRequest final : public UgcRequest<RemoteStorageDownloadUGCResult_t> {
public:
    explicit DownloadRequest(std::string destination)
        : UgcRequest(kRemoteStorageDownloadUGCResultId, "ugc_download"), m_destination(std::move(destination)) {}

protected:
    void Fill(int32_t map, const RemoteStorageDownloadUGCResult_t& r, bool ioFailure) override {
        DsMap_AddReal(map, "result", ioFailure ? 0 : r.result);
        DsMap_AddString(map, "original_filename", FieldText(r.fileName, sizeof r.fileName).c_str());
        DsMap_AddString(map, "dest_filename", m_destination.c_str());
        DsMap_AddInt64(map, "ugc_handle", int64_t(r.file));
    }

private:
    std::string m_destination;
};

// Serves both subscribing and unsubscribing: the inherited constructor takes the callback id and
// event type that set them apart.
class SubscriptionRequest final : public UgcRequest<RemoteStorageSubscriptionResult_t> {
public:
    using UgcRequest::UgcRequest;

protected:
    void Fill(int32_t map, const RemoteStorageSubscriptionResult_t& r, bool ioFailure) override {
        DsMap_AddReal(map, "result", ioFailure ? 0 : r.result);
        DsMap_AddInt64(map, "published_file_id", int64_t(r.publishedFileId));
    }
};

// The answer carries the new item's id, which the game needs to open an update on it with
// Steam_UgcStartItemUpdate.
class CreateItemRequest final : public UgcRequest<CreateItemResult_t> {
public:
    CreateItemRequest() : UgcRequest(kCreateItemResultId, "ugc_create_item") {}

protected:
    void Fill(int32_t map, const CreateItemResult_t& r, bool ioFailure) override {
        DsMap_AddReal(map, "result", ioFailure ? 0 : r.result);
        DsMap_AddReal(map, "legal_agreement_required", r.needsToAcceptAgreement ? 1 : 0);
        DsMap_AddInt64(map, "published_file_id", int64_t(r.publishedFileId));
    }
};

// The answer names no item, so a game with several updates under way has to match them by the
// request id.
class SubmitUpdateRequest final : public UgcRequest<SubmitItemUpdateResult_t> {
public:
    SubmitUpdateRequest() : UgcRequest(kSubmitItemUpdateResultId, "ugc_update_item") {}

protected:
    void Fill(int32_t map, const SubmitItemUpdateResult_t& r, bool ioFailure) override {
        DsMap_AddReal(map, "result", ioFailure ? 0 : r.result);
        DsMap_AddReal(map, "legal_agreement_required", r.needsToAcceptAgreement ? 1 : 0);
    }
};

// The outcome is read from inside the details record, as this answer has no result field of its
// own in use here. Unless it is 1, success, the map stops after "cached_data".
class DetailsRequest final : public UgcRequest<SteamUGCRequestUGCDetailsResult_t> {
public:
    DetailsRequest() : UgcRequest(kSteamUGCRequestUGCDetailsResultId, "ugc_item_details") {}

protected:
    void Fill(int32_t map, const SteamUGCRequestUGCDetailsResult_t& r, bool ioFailure) override {
        const int32_t result = ioFailure ? 0 : r.details.result;
        DsMap_AddReal(map, "result", result);
        DsMap_AddReal(map, "cached_data", r.cachedData ? 1 : 0);
        // The details' own "result" key is the same value, already added.
        if (result == 1) FillItemMap(map, r.details);
    }
};

// The client's record holds only counts and the query handle; the items are fetched through that
// handle while the map is being filled.
class QueryRequest final : public UgcRequest<SteamUGCQueryCompleted_t> {
public:
    QueryRequest() : UgcRequest(kSteamUGCQueryCompletedId, "ugc_query") {}

protected:
    void Fill(int32_t map, const SteamUGCQueryCompleted_t& r, bool ioFailure) override {
        const int32_t result = ioFailure ? 0 : r.result;
        DsMap_AddReal(map, "result", result);
        DsMap_AddReal(map, "num_results", r.numResults);
        DsMap_AddReal(map, "total_matching", r.totalMatching);
        DsMap_AddInt64(map, "ugc_query_handle", int64_t(r.handle));
        DsMap_AddReal(map, "cached_data", r.cachedData ? 1 : 0);
        // After a failure or with no matches there is no "results_list" key, so the game has to
        // check for it before reading the list.
        if (result == 1 && r.numResults > 0 && Ugc()) {
            const int32_t list = DsList_Create();
            DsMap_AddList(map, "results_list", list);
            // One heap record serves all rows, which keeps its long text fields off the stack. It
            // is cleared before each fetch so nothing carries over from the previous row.
            auto details = std::make_unique<SteamUGCDetails_t>();
            for (uint32_t i = 0; i < r.numResults; ++i) {
                *details = SteamUGCDetails_t{};
                // A row the client cannot give is left out, so the list can be shorter than
                // "num_results": with 3 results and row 1 failing, the list has 2 maps.
                if (!Ugc()->GetQueryUGCResult(r.handle, i, details.get())) continue;
                const int32_t item = DsMap_Create();
                FillItemMap(item, *details);
                DsList_AddMap(list, item);
            }
        }
        // Has to come after the loop, which still reads rows through the handle. Success or not,
        // the handle is spent when the game sees the event, so "ugc_query_handle" serves only to
        // recognise the query.
        if (Ugc()) Ugc()->ReleaseQueryUGCRequest(r.handle);
    }
};

}  // namespace

// Shuts down first so that a repeated call neither leaks the old callbacks nor leaves two sets
// answering. The callbacks are created before the interface check, so they exist even when the
// rest is skipped.
void Steam_UGC_Init() {
    Steam_UGC_Shutdown();
    s_callbacks = new UGCCallbacks;
    if (User() && User()->BLoggedOn())
        g_OutputConsole.Output("Logged in steam user id %" PRIu64 "\n", User()->GetSteamID());
    if (!Ugc()) {
        g_OutputConsole.Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = Ugc()->GetNumSubscribedItems();
    g_OutputConsole.Output("Found %u subscribed items\n", count);
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    // Limited to the buffer's size, in case the client reports more items than it was given room
    // for; if it reports fewer, only those are walked.
    const uint32_t got = std::min(Ugc()->GetSubscribedItems(items.data(), count), count);
    // Opens items installed in earlier sessions, for which no install callback comes now. No
    // events are posted for them.
    for (uint32_t i = 0; i < got; ++i) AllowInstalledItem(items[i]);
}

// May be called twice or before any Init: deleting null does nothing and empty sets are skipped.
// The game gets no event for a request dropped here.
void Steam_UGC_Shutdown() {
    delete s_callbacks;
    s_callbacks = nullptr;
    // One line for each record type in use, with subscribe and unsubscribe sharing theirs. A
    // request class with a new record type needs its own line, or its waiting objects outlive the
    // shutdown.
    UgcRequest<RemoteStorageDownloadUGCResult_t>::DeleteAll();
    UgcRequest<RemoteStorageSubscriptionResult_t>::DeleteAll();
    UgcRequest<SteamUGCRequestUGCDetailsResult_t>::DeleteAll();
    UgcRequest<SteamUGCQueryCompleted_t>::DeleteAll();
    UgcRequest<CreateItemResult_t>::DeleteAll();
    UgcRequest<SubmitItemUpdateResult_t>::DeleteAll();
}

// Answers -1 when no request was made, otherwise the id that the "ugc_download" event will carry.
int32_t Steam_UgcDownload(int64_t content, const char* destination) {
    // The content lands in the save area under the game's name for it;
    // a name that would lead out of the save area is refused.
    const std::string target = Path_JoinInside(GetSavePrePend(), destination);
    // Also refuses when there is no storage interface or no save area set, as the target could not
    // be placed then.
    if (!Storage() || !*GetSavePrePend() || target.empty()) {
        g_OutputConsole.Output("steam_ugc_download: destination %s is outside the save area\n",
                               destination ? destination : "");
        return -1;
    }
    // The folders leading to the target are made first, so that a destination such as
    // "maps/a/b.dat" has a place to land.
    Directory_CreateTree(FileName_Path(target.c_str()).c_str());
    auto* request = new DownloadRequest(destination);
    return request->Start(Storage()->UGCDownloadToLocation(UGCHandle_t(content), target.c_str(), 0));
}

int32_t Steam_UgcSubscribeItem(int64_t item) {
    if (!Ugc()) return -1;
    // The callback id must be the one belonging to the client call below, as it names the kind of
    // result the handler waits for.
    auto* request = new SubscriptionRequest(kRemoteStorageSubscribeResultId, "ugc_subscribe_item");
    return request->Start(Ugc()->SubscribeItem(PublishedFileId_t(item)));
}
int32_t Steam_UgcUnsubscribeItem(int64_t item) {
    if (!Ugc()) return -1;
    auto* request = new SubscriptionRequest(kRemoteStorageUnsubscribeResultId, "ugc_unsubscribe_item");
    return request->Start(Ugc()->UnsubscribeItem(PublishedFileId_t(item)));
}
// Creates an empty item only; its title, content and the rest come afterwards through an item
// update.
int32_t Steam_UgcCreateItem(int32_t consumerAppId, int32_t fileType) {
    if (!Ugc()) return -1;
    auto* request = new CreateItemRequest;
    return request->Start(Ugc()->CreateItem(uint32_t(consumerAppId), fileType));
}
// Sends what the setters gathered on this update handle. A null note is passed as an empty text.
int32_t Steam_UgcSubmitItemUpdate(int64_t update, const char* changeNote) {
    if (!Ugc()) return -1;
    auto* request = new SubmitUpdateRequest;
    return request->Start(Ugc()->SubmitItemUpdate(UGCUpdateHandle_t(update), changeNote ? changeNote : ""));
}

// The game carries handles as signed numbers. The casts keep all 64 bits, so a handle of all ones
// shows as -1 and turns back into the same handle when passed in again.
int64_t Steam_UgcStartItemUpdate(int32_t consumerAppId, int64_t item) {
    return Ugc() ? int64_t(Ugc()->StartItemUpdate(uint32_t(consumerAppId), PublishedFileId_t(item))) : 0;
}

// Null text is sent as an empty one. A field outside the enum reaches the final return and answers
// 0 without a client call.
int32_t Steam_UgcSetItemText(int64_t update, UgcItemText field, const char* text) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const UGCUpdateHandle_t u = UGCUpdateHandle_t(update);
    const char* t = text ? text : "";
    switch (field) {
        case UgcItemText::Title: return ugc->SetItemTitle(u, t) ? 1 : 0;
        case UgcItemText::Description: return ugc->SetItemDescription(u, t) ? 1 : 0;
    }
    return 0;
}

int32_t Steam_UgcSetItemVisibility(int64_t update, int32_t visibility) {
    return Ugc() && Ugc()->SetItemVisibility(UGCUpdateHandle_t(update), visibility) ? 1 : 0;
}

int32_t Steam_UgcSetItemTags(int64_t update, const std::vector<std::string>& tags) {
    if (!Ugc() || tags.empty()) return 0;
    // These pointers borrow the text of the caller's tags, so both vectors have to stay unchanged
    // until the client call returns.
    std::vector<const char*> texts;
    for (const std::string& tag : tags) texts.push_back(tag.c_str());
    const SteamParamStringArray_t list{texts.data(), int32_t(texts.size())};
    return Ugc()->SetItemTags(UGCUpdateHandle_t(update), &list) ? 1 : 0;
}

int32_t Steam_UgcSetItemContent(int64_t update, const char* folder) {
    if (!Ugc()) return 0;
    // The save area's folder first, then the game's own; the client is
    // handed only a folder the game may read.
    std::string path = LoadSave_ResolveSavePath(folder);
    // The fallback is taken when the save area has no such folder, so if "mod" exists in both
    // places the save area's copy is uploaded.
    if (path.empty() || !Directory_Exists(path.c_str())) path = LoadSave_ResolveReadPath(folder);
    if (path.empty() || !Directory_Exists(path.c_str())) {
        g_OutputConsole.Output("ERROR:failed to find content directory %s\n", folder ? folder : "");
        return 0;
    }
    g_OutputConsole.Output("Found content directory: %s\n", path.c_str());
    const bool ok = Ugc()->SetItemContent(UGCUpdateHandle_t(update), path.c_str());
    g_OutputConsole.Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

// Needs an existing file: an empty resolved path is logged and answered with 0, and the client is
// not asked.
int32_t Steam_UgcSetItemPreview(int64_t update, const char* file) {
    if (!Ugc()) return 0;
    const std::string path = LoadSave_ResolveExistingPath(file);
    if (path.empty()) {
        g_OutputConsole.Output("ERROR:failed to find preview file %s\n", file ? file : "");
        return 0;
    }
    g_OutputConsole.Output("found preview file: %s\n", path.c_str());
    const bool ok = Ugc()->SetItemPreview(UGCUpdateHandle_t(update), path.c_str());
    g_OutputConsole.Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int32_t Steam_UgcGetItemUpdateProgress(int64_t update, int32_t map) {
    if (!Ugc()) return 1;
    uint64_t processed = 0, total = 0;
    const int32_t status = Ugc()->GetItemUpdateProgress(UGCUpdateHandle_t(update), &processed, &total);
    if (map >= 0) {
        static constexpr const char* kStatusNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                                       "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
        // The names are indexed by the client's status, so their order matters: 1 gives
        // "PreparingConfig" and 5 "CommittingChanges", while 6 or -1 gives "unknown" instead of
        // reading past the table.
        const bool known = status >= 0 && status < int32_t(std::size(kStatusNames));
        // Cleared on each poll, so the map holds this reading alone.
        DsMap_Clear(map);
        DsMap_AddReal(map, "status_code", status);
        DsMap_AddString(map, "status_string", known ? kStatusNames[status] : "unknown");
        DsMap_AddReal(map, "bytes_processed", double(processed));
        DsMap_AddReal(map, "bytes_total", double(total));
    }
    return 1;
}

int32_t Steam_UgcRequestItemDetails(int64_t item, int32_t maxAgeSeconds) {
    if (!Ugc()) return -1;
    auto* request = new DetailsRequest;
    return request->Start(Ugc()->RequestUGCDetails(PublishedFileId_t(item), uint32_t(maxAgeSeconds)));
}
// Takes a handle from one of the create-query functions, with its settings already made.
// QueryRequest releases the handle once the answer is in, so another search needs a new query.
int32_t Steam_UgcSendQuery(int64_t query) {
    if (!Ugc()) return -1;
    auto* request = new QueryRequest;
    return request->Start(Ugc()->SendQueryUGCRequest(UGCQueryHandle_t(query)));
}

double Steam_UgcNumSubscribedItems() { return Ugc() ? double(Ugc()->GetNumSubscribedItems()) : 0.0; }

// Answers how many ids were written. The list is emptied even when there are no subscriptions, but
// stays untouched without the interface or with a negative index.
int32_t Steam_UgcGetSubscribedItems(int32_t list) {
    if (!Ugc() || list < 0) return 0;
    const uint32_t count = Ugc()->GetNumSubscribedItems();
    DsList_Clear(list);
    if (count == 0) return 0;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = std::min(Ugc()->GetSubscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) DsList_AddInt64(list, int64_t(items[i]));
    return int32_t(got);
}

int32_t Steam_UgcGetItemInstallInfo(int64_t item, int32_t map) {
    if (!Ugc()) return 0;
    const uint32_t state = Ugc()->GetItemState(PublishedFileId_t(item));
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool ok = Ugc()->GetItemInstallInfo(PublishedFileId_t(item), &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = '\0';
    if (map >= 0) {
        // Emptied even when the item has no install info, so an earlier item's folder cannot be
        // mistaken for this one's.
        DsMap_Clear(map);
        if (ok) {
            DsMap_AddReal(map, "size_on_disk", double(size));
            DsMap_AddReal(map, "legacy_item", (state & kItemStateLegacyItem) ? 1 : 0);
            DsMap_AddString(map, "folder", folder);
        }
    }
    // Stands outside the map block, so the folder is opened even when the caller passes a negative
    // map index.
    if (ok) AllowInstallFolder(state, folder);
    return ok ? 1 : 0;
}

// The byte counts and the state flags come from two separate client calls, but only the first
// decides the answer. When it fails, a given map is left empty and the result is 0.
int32_t Steam_UgcGetItemUpdateInfo(int64_t item, int32_t map) {
    if (!Ugc()) return 0;
    uint64_t downloaded = 0, total = 0;
    const bool ok = Ugc()->GetItemDownloadInfo(PublishedFileId_t(item), &downloaded, &total);
    const uint32_t state = Ugc()->GetItemState(PublishedFileId_t(item));
    if (map >= 0) {
        DsMap_Clear(map);
        if (ok) {
            DsMap_AddReal(map, "needs_update", (state & kItemStateNeedsUpdate) ? 1 : 0);
            DsMap_AddReal(map, "is_downloading", (state & kItemStateDownloading) ? 1 : 0);
            DsMap_AddReal(map, "bytes_downloaded", double(downloaded));
            DsMap_AddReal(map, "bytes_total", double(total));
        }
    }
    return ok ? 1 : 0;
}

// The client takes the account first and the page last, unlike this signature. The cast keeps the
// low 32 bits, so a full Steam id works as well: 0x0110000100000001 becomes account 1.
int64_t Steam_UgcCreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                 int64_t accountId, int32_t creatorAppId, int32_t consumerAppId) {
    if (!Ugc()) return 0;
    return int64_t(Ugc()->CreateQueryUserUGCRequest(uint32_t(accountId), listType, matchType, sortOrder,
                                                    uint32_t(creatorAppId), uint32_t(consumerAppId), uint32_t(page)));
}
// Fills in the account half of the user's Steam id, 0 as creator app and the running app as
// consumer.
int64_t Steam_UgcCreateQueryUserOwn(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page) {
    const uint32_t account = User() ? uint32_t(User()->GetSteamID()) : 0;
    return Steam_UgcCreateQueryUser(listType, matchType, sortOrder, page, account, 0, int32_t(AppId()));
}
int64_t Steam_UgcCreateQueryAll(int32_t queryType, int32_t matchType, int32_t page, int32_t creatorAppId,
                                int32_t consumerAppId) {
    if (!Ugc()) return 0;
    return int64_t(Ugc()->CreateQueryAllUGCRequest(queryType, matchType, uint32_t(creatorAppId),
                                                   uint32_t(consumerAppId), uint32_t(page)));
}
int64_t Steam_UgcCreateQueryAllOwn(int32_t queryType, int32_t matchType, int32_t page) {
    return Steam_UgcCreateQueryAll(queryType, matchType, page, 0, int32_t(AppId()));
}

// Handles the settings whose value is a text. The numeric ones end in the default case with 0, as
// do the text ones in Steam_UgcQuerySetNumber, so a new setting needs a case in the matching
// function.
int32_t Steam_UgcQuerySetText(int64_t query, UgcQuerySetting setting, const char* text) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const UGCQueryHandle_t q = UGCQueryHandle_t(query);
    const char* t = text ? text : "";
    switch (setting) {
        case UgcQuerySetting::CloudFileNameFilter: return ugc->SetCloudFileNameFilter(q, t) ? 1 : 0;
        case UgcQuerySetting::SearchText: return ugc->SetSearchText(q, t) ? 1 : 0;
        case UgcQuerySetting::RequiredTag: return ugc->AddRequiredTag(q, t) ? 1 : 0;
        case UgcQuerySetting::ExcludedTag: return ugc->AddExcludedTag(q, t) ? 1 : 0;
        default: return 0;
    }
}

int32_t Steam_UgcQuerySetNumber(int64_t query, UgcQuerySetting setting, int32_t value) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const UGCQueryHandle_t q = UGCQueryHandle_t(query);
    // Switches take any non-zero value as true; the day count and the cache age go through as
    // unsigned numbers.
    switch (setting) {
        case UgcQuerySetting::MatchAnyTag: return ugc->SetMatchAnyTag(q, value != 0) ? 1 : 0;
        case UgcQuerySetting::RankedByTrendDays: return ugc->SetRankedByTrendDays(q, uint32_t(value)) ? 1 : 0;
        case UgcQuerySetting::ReturnLongDescription: return ugc->SetReturnLongDescription(q, value != 0) ? 1 : 0;
        case UgcQuerySetting::ReturnTotalOnly: return ugc->SetReturnTotalOnly(q, value != 0) ? 1 : 0;
        case UgcQuerySetting::AllowCachedResponse: return ugc->SetAllowCachedResponse(q, uint32_t(value)) ? 1 : 0;
        default: return 0;
    }
}
