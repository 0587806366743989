// A stand-in for the Steam client library, built by the tests as
// "libsteam_api.so". It answers from the environment and records each call
// as a line in the file FAKE_STEAM_RECORD names:
//   FAKE_STEAM_INITSAFE=0      the client does not start;
//   FAKE_STEAM_REFUSE=VERSION  the interface with that version is refused;
//   FAKE_STEAM_WARNING=TEXT    sent to the warning hook as soon as it is set;
//   FAKE_STEAM_LOGGED_OFF=1    the user is not logged on;
//   FAKE_STEAM_BOARDS=A,B      the leaderboards that exist (others are made
//                              only by a find-or-create);
//   FAKE_STEAM_FIND_IO_FAILS=N the first N leaderboard finds fail on I/O;
//   FAKE_STEAM_SHARE_FAILS=F   sharing the cloud file F fails;
//   FAKE_STEAM_WORKSHOP=DIR    the user is subscribed to items 11 (installed
//                              in DIR/11) and 12 (a legacy item, its file
//                              DIR/12/item.bin); item 13 lies in DIR/11/sub.
// Built with FAKE_STEAM_WITHOUT_CALL_RESULT it lacks one entry point.
// The user is logged on, the app is 480, and stats live in memory: asked
// for, they arrive at the next pump, as do the answers to a store and to
// every call. Each leaderboard already holds two other players, one with a
// name that needs escaping and score details. Cloud files live in memory;
// the overlay reports itself active at the pump after it is opened, and a
// screenshot is requested at the first pump after the game hooks them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdarg>
#include <map>
#include <set>
#include <type_traits>
#include <string>
#include <vector>

#include "Host/Steam/SteamApi.h"

namespace {

// Opens, appends and closes on each call, so a line is in the file before the recorded call
// returns. Without the variable, or when the file can't be opened, the line is dropped silently
// and the call goes on as usual.
__attribute__((format(printf, 1, 2))) void Record(const char* format, ...) {
    const char* path = std::getenv("FAKE_STEAM_RECORD");
    if (!path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    // Started only after both early returns, so that it is paired with va_end on every path.
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// An unset variable matches nothing, not even an empty value. The environment is read again on
// each call.
bool EnvIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

// Interfaces the runner does not use are just distinct addresses here.
char s_interfaces[32];

// Put into the answers meant for the runner; kAppId + 1 marks records that belong to another app.
constexpr uint32_t kAppId = 480;
constexpr uint64_t kSteamId = 0x0110000100abcdefULL;

// Holds one object per id: a second registration under the same id replaces the first. The objects
// are not owned, so they must be unregistered before they are destroyed.
std::map<int, SteamCallbackBase*> s_callbacks;
// Being flags and not queues, several requests before a pump lead to one answer.
bool s_statsAsked = false, s_storeAsked = false;

// An id nobody registered for is dropped. The record travels as a plain pointer, so its type must
// be the one the receiver expects for that id.
void Deliver(int id, void* record) {
    auto found = s_callbacks.find(id);
    if (found != s_callbacks.end()) found->second->Run(record);
}

class FakeUser final : public ISteamUser {
public:
    bool BLoggedOn() override { return !EnvIs("FAKE_STEAM_LOGGED_OFF", "1"); }
    uint64_t GetSteamID() override { return kSteamId; }
} s_user;

// Callbacks raised by calls, delivered at the next pump.
std::vector<std::pair<int, std::vector<uint8_t>>> s_pendingCallbacks;
// Copies the record byte by byte, so a temporary may be passed, but the type must hold no pointers
// to things that die before the pump and must be trivially copyable.
template <typename Record>
void Raise(int id, const Record& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    s_pendingCallbacks.push_back({id, std::vector<uint8_t>(bytes, bytes + sizeof record)});
}

// Answers to calls, delivered at the next pump to the call result
// registered for them.
struct PendingCall {
    // The key under which s_callResults is searched when the answer is due.
    SteamAPICall_t call;
    std::vector<uint8_t> record;
    // Handed to Run beside the record, which is delivered even when this is true.
    bool ioFailure;
};
std::vector<PendingCall> s_pending;
// Each entry serves one answer: the pump takes it out just before running it.
std::map<SteamAPICall_t, SteamCallbackBase*> s_callResults;
// The first call gets 101. Shutdown does not reset the counter, so a handle kept from before a
// restart can't match a new call, and 0 stays free to mean that no call was made.
SteamAPICall_t s_lastCall = 100;

// Queues a copy of the record and returns the new handle at once. The caller must register its
// call result under that handle before the answer's turn comes in the pump, or the answer is lost.
template <typename Record>
SteamAPICall_t Answer(const Record& record, bool ioFailure = false) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    s_pending.push_back({++s_lastCall, std::vector<uint8_t>(bytes, bytes + sizeof record), ioFailure});
    return s_lastCall;
}

// The two players BoardHandle puts on every new leaderboard.
constexpr uint64_t kAnnId = 1001, kBobId = 1002;

class FakeFriends final : public ISteamFriends {
public:
    const char* GetPersonaName() override { return "Me"; }
    // The quotes, backslash, tab and control character in these names must survive whatever text
    // format the runner writes them to. An unknown id yields an empty string, not null.
    const char* GetFriendPersonaName(uint64_t id) override {
        if (id == kSteamId) return "Me";
        if (id == kAnnId) return "Ann \"the \\ best\"";
        if (id == kBobId) return "Bob\tTab\x01";
        return "";
    }
    void ActivateGameOverlay(const char* dialog) override {
        Record("ActivateGameOverlay %s", dialog);
        // Of the overlay calls only this one raises the callback; the user, web page and store
        // variants are just recorded.
        Raise(kGameOverlayActivatedId, GameOverlayActivated_t{1});
    }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t id) override {
        Record("ActivateGameOverlayToUser %s %llu", dialog, static_cast<unsigned long long>(id));
    }
    void ActivateGameOverlayToWebPage(const char* url) override { Record("ActivateGameOverlayToWebPage %s", url); }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override {
        Record("ActivateGameOverlayToStore %u %d", app, flag);
    }
    // Ann's name is known; anyone else's must be fetched.
    bool RequestUserInformation(uint64_t id, bool) override { return id != kAnnId; }
} s_friends;

class FakeApps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return "english"; }
    const char* GetAvailableGameLanguages() override { return "english,german"; }
} s_apps;

class FakeRemoteStorage final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        Record("FileWrite %s %d", name, size);
        // Replaces the whole content. The bytes may include zeros, as the length comes from size,
        // which must not be negative because it is cast to an unsigned type.
        m_files[name].assign(static_cast<const char*>(data), size_t(size));
        return true;
    }
    // Copies no more than the file holds and returns the number copied: a 5-byte file read with
    // size 3 gives its first 3 bytes. A missing file and an empty one both give 0, so only
    // FileExists tells them apart.
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        auto found = m_files.find(name);
        if (found == m_files.end()) return 0;
        const int32_t n = std::min(size, int32_t(found->second.size()));
        std::memcpy(data, found->second.data(), size_t(n));
        return n;
    }
    // Only recorded: the file stays in m_files and can still be read.
    bool FileForget(const char* name) override {
        Record("FileForget %s", name);
        return true;
    }
    // False when there was no such file.
    bool FileDelete(const char* name) override { return m_files.erase(name) > 0; }
    SteamAPICall_t FileShare(const char* name) override;
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
        Record("SetSyncPlatforms %s %x", name, platforms);
        return true;
    }
    bool FileExists(const char* name) override { return m_files.count(name) > 0; }
    // Whatever is stored counts as persisted at once, so this agrees with FileExists.
    bool FilePersisted(const char* name) override { return m_files.count(name) > 0; }
    int32_t GetFileSize(const char* name) override {
        auto found = m_files.find(name);
        return found == m_files.end() ? 0 : int32_t(found->second.size());
    }
    bool GetQuota(uint64_t* total, uint64_t* available) override {
        *total = 1000;
        *available = 1000;
        // Files of 300 and 200 bytes leave 500 of the 1000. The sum must stay within 1000, since
        // the difference is unsigned.
        for (const auto& file : m_files) *available -= file.second.size();
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                       const char* description, int32_t visibility, const void*,
                                       int32_t type) override;
    // Writes the content where the runner asks.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) override {
        Record("UGCDownloadToLocation %d %s %u", int(content), location, priority);
        if (FILE* file = std::fopen(location, "wb")) {
            std::fputs("workshop content", file);
            std::fclose(file);
        }
        // Zeroed first, so the fields not set below hold no stray bytes when Answer copies the
        // whole record.
        RemoteStorageDownloadUGCResult_t answer{};
        answer.result = 1;
        answer.file = content;
        answer.appId = kAppId;
        // The length of "workshop content" without a terminator, which fputs does not write.
        // Change the two together.
        answer.sizeInBytes = 16;
        // The name follows from the handle: content 7 becomes "level7.dat".
        std::snprintf(answer.fileName, sizeof answer.fileName, "level%d.dat", int(content));
        return Answer(answer);
    }
    // Called at shutdown, so cloud files do not outlive a client session.
    void Clear() { m_files.clear(); }

private:
    std::map<std::string, std::string> m_files;
} s_remoteStorage;

// In the order GetSubscribedItems returns them. Item 13 is left out: it has a state and an install
// place but is not subscribed.
constexpr uint64_t kItems[] = {11, 12};

// An empty result means there is no workshop: no items are subscribed and no install place is
// given.
std::string WorkshopDir() {
    const char* dir = std::getenv("FAKE_STEAM_WORKSHOP");
    return dir ? dir : "";
}

// Builds successful details for whatever id it gets; a caller that wants a failure changes the
// result afterwards. Id 11 gives the title "Item 11" and a description with quotes in it, which
// need escaping.
SteamUGCDetails_t ItemDetails(uint64_t id) {
    SteamUGCDetails_t d{};
    d.publishedFileId = id;
    d.result = 1;
    d.consumerAppId = kAppId;
    std::snprintf(d.title, sizeof d.title, "Item %d", int(id));
    std::snprintf(d.description, sizeof d.description, "about \"%d\"", int(id));
    d.steamIdOwner = kSteamId;
    d.votesUp = 3;
    d.score = 0.5f;
    std::snprintf(d.tags, sizeof d.tags, "maps,hard");
    return d;
}

// Queries and updates are known only by number. Most setters just record their value through Set,
// and the few values that change later answers are kept in the members at the end.
class FakeUGC final : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t match, int32_t sort,
                                               uint32_t creator, uint32_t consumer, uint32_t page) override {
        Record("CreateQueryUserUGCRequest %u %d %d %d %u %u %u", account, list, match, sort, creator, consumer, page);
        // Handles start at 901 and are shared with CreateQueryAllUGCRequest, so no two queries of
        // either kind have the same one.
        return ++m_lastQuery;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t type, int32_t match, uint32_t creator, uint32_t consumer,
                                              uint32_t page) override {
        Record("CreateQueryAllUGCRequest %d %d %u %u %u", type, match, creator, consumer, page);
        return ++m_lastQuery;
    }
    // Three results, the middle one unreadable; none when only the total
    // is asked for.
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
        Record("SendQueryUGCRequest %d", int(query));
        // Looked up now, so SetReturnTotalOnly must come before the query is sent.
        const bool totalOnly = m_totalOnly.count(query) > 0;
        // With only the total asked for, the returned count falls to 0 while the total stays 3.
        return Answer(SteamUGCQueryCompleted_t{query, 1, totalOnly ? 0u : 3u, 3u, false});
    }
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* details) override {
        // The query handle plays no part. Index 0 gives item 11 and index 2 item 12; the failure
        // between them checks that a reader goes on after an entry it can't get.
        if (index == 1) return false;
        *details = ItemDetails(index == 0 ? 11 : 12);
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override {
        // Nothing needs removing from m_totalOnly, because the handle counter only grows and a
        // released number does not come back.
        Record("ReleaseQueryUGCRequest %d", int(query));
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) override { return Set(q, "AddRequiredTag", tag); }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) override { return Set(q, "AddExcludedTag", tag); }
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool v) override { return Set(q, "SetReturnLongDescription", v); }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool v) override {
        // Read by SendQueryUGCRequest to decide how many results it reports.
        if (v) m_totalOnly.insert(q);
        return Set(q, "SetReturnTotalOnly", v);
    }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) override {
        return Set(q, "SetAllowCachedResponse", int(age));
    }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* name) override {
        return Set(q, "SetCloudFileNameFilter", name);
    }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool v) override { return Set(q, "SetMatchAnyTag", v); }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) override { return Set(q, "SetSearchText", text); }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) override {
        return Set(q, "SetRankedByTrendDays", int(days));
    }
    // Item 11 is known; any other lookup fails.
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t) override {
        SteamUGCRequestUGCDetailsResult_t answer{};
        answer.details = ItemDetails(item);
        // Only the result changes; the title and the other details stay filled in. A caller
        // therefore has to look at the result to see the failure.
        if (item != 11) answer.details.result = 9;
        answer.cachedData = true;
        return Answer(answer);
    }
    // The client also reports the subscription (and another app's), and
    // installs item 13.
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
        Record("SubscribeItem %d", int(item));
        // Subscribing to 11 first reports item 1011 for app 481, then item 11 for app 480. A
        // receiver that does not compare the app id would take the first as its own.
        Raise(kPublishedFileSubscribedId, RemoteStoragePublishedFileSubscription_t{item + 1000, kAppId + 1});
        Raise(kPublishedFileSubscribedId, RemoteStoragePublishedFileSubscription_t{item, kAppId});
        Raise(kItemInstalledId, ItemInstalled_t{kAppId, 13});
        // The pump delivers raised callbacks before call answers, so the three reports above
        // arrive ahead of this one.
        return Answer(RemoteStorageSubscriptionResult_t{1, item});
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
        Record("UnsubscribeItem %d", int(item));
        Raise(kPublishedFileUnsubscribedId, RemoteStoragePublishedFileSubscription_t{item, kAppId});
        // The answer carries 2 where a subscription carries 1, though the callback above reports
        // the item as unsubscribed.
        return Answer(RemoteStorageSubscriptionResult_t{2, item});
    }
    uint32_t GetNumSubscribedItems() override { return WorkshopDir().empty() ? 0 : 2; }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
        uint32_t n = 0;
        // Stops at the smaller of the two limits: max 1 gives just item 11, and without a workshop
        // nothing is written.
        for (; n < max && n < GetNumSubscribedItems(); ++n) items[n] = kItems[n];
        return n;
    }
    // The value 4 is part of every state, for unknown items too; items 12 and 13 add their flags
    // to it.
    uint32_t GetItemState(PublishedFileId_t item) override {
        if (item == 12) return 4 | kItemStateLegacyItem;
        if (item == 13) return 4 | kItemStateNeedsUpdate | kItemStateDownloading;
        return 4;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override {
        const std::string dir = WorkshopDir();
        // Item 12 leads to a file and not to a folder, in line with the legacy flag in its state.
        // An id not listed here has no place.
        const char* place = item == 11 ? "/11" : item == 12 ? "/12/item.bin" : item == 13 ? "/11/sub" : nullptr;
        // On failure size, stamp and folder are left as the caller had them.
        if (dir.empty() || !place) return false;
        *size = 4096;
        *stamp = 1;
        // A path too long for folderSize is cut and still terminated.
        std::snprintf(folder, folderSize, "%s%s", dir.c_str(), place);
        return true;
    }
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override {
        // Only the item whose state says it is downloading has progress, fixed at half way: 50 of
        // 100.
        if (item != 13) return false;
        *downloaded = 50;
        *total = 100;
        return true;
    }
    // A new item is 5000; updates are handed out from 71 and each setter
    // records what it got. Visibility 9 is refused. An update is preparing
    // at its first progress query and uploading from then on; only update
    // 71's submission succeeds.
    SteamAPICall_t CreateItem(uint32_t app, int32_t type) override {
        Record("CreateItem %u %d", app, type);
        return Answer(CreateItemResult_t{1, 5000, true});
    }
    UGCUpdateHandle_t StartItemUpdate(uint32_t app, PublishedFileId_t item) override {
        Record("StartItemUpdate %u %d", app, int(item));
        // The first update in the process is 71, the one whose submission succeeds; each later
        // update fails on submission. Shutdown does not start the count again.
        return ++m_lastUpdate;
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* title) override { return Set(u, "SetItemTitle", title); }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* text) override {
        return Set(u, "SetItemDescription", text);
    }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t visibility) override {
        // Set runs first, so a refused visibility still leaves its line in the record.
        return Set(u, "SetItemVisibility", visibility) && visibility != 9;
    }
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) override {
        std::string joined;
        // The tags "maps" and "hard" become "maps,hard"; a count of 0 gives an empty string.
        for (int32_t i = 0; i < tags->count; ++i) joined += std::string(i ? "," : "") + tags->strings[i];
        return Set(u, "SetItemTags", joined.c_str());
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) override { return Set(u, "SetItemContent", folder); }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) override { return Set(u, "SetItemPreview", file); }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t u, const char* note) override {
        Set(u, "SubmitItemUpdate", note);
        // Update 0 gets no call at all, so no answer ever follows. Any other update is answered,
        // with 1 for update 71 and 8 for the rest.
        return u == 0 ? 0 : Answer(SubmitItemUpdateResult_t{u == 71 ? 1 : 8, false});
    }
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t u, uint64_t* processed, uint64_t* total) override {
        *processed = 25;
        *total = 4096;
        // A new map entry starts at 0, so the first query of each update counts to 1 and returns
        // 1; from the second on it returns 3. The byte counts above do not change with it.
        return ++m_progressAsked[u] >= 2 ? 3 : 1;
    }

private:
    // Serves queries and updates alike, as both handles are plain numbers. Text is recorded as
    // text and everything else as an int, so true becomes 1.
    template <typename Value>
    bool Set(UGCQueryHandle_t query, const char* what, Value value) {
        // Decided at compile time, since the int conversion in the other branch would not compile
        // for a pointer. The value's type must be exactly const char* to be taken as text.
        if constexpr (std::is_same_v<Value, const char*>)
            Record("%s %d %s", what, int(query), value);
        else
            Record("%s %d %d", what, int(query), int(value));
        // Handle 0 is refused, but only after the call has been recorded.
        return query != 0;
    }
    UGCQueryHandle_t m_lastQuery = 900;
    // Kept well apart from the query numbers, so a recorded line shows which kind of handle it
    // got.
    UGCUpdateHandle_t m_lastUpdate = 70;
    // Counted per update, so progress on one does not move another along.
    std::map<UGCUpdateHandle_t, int> m_progressAsked;
    std::set<UGCQueryHandle_t> m_totalOnly;
} s_ugc;

class FakeScreenshots final : public ISteamScreenshots {
public:
    uint32_t AddScreenshotToLibrary(const char* file, const char*, int32_t width, int32_t height) override {
        Record("AddScreenshotToLibrary %s %d %d", file, width, height);
        // The top bit is set, so a runner that keeps the handle in a signed 32-bit number sees
        // -2147483643 instead.
        return 0x80000005u;
    }
    void HookScreenshots(bool hook) override {
        Record("HookScreenshots %d", int(hook));
        // Unhooking raises nothing.
        if (hook) Raise(kScreenshotRequestedId, ScreenshotRequested_t{});
    }
} s_screenshots;

struct Score {
    uint64_t user;
    int32_t score;
    // Empty for a score uploaded without details.
    std::vector<int32_t> details;
};
struct Board {
    std::string name;
    // Kept in order of arrival, not of rank; DownloadLeaderboardEntries works out the ranks.
    std::vector<Score> scores;
};
std::vector<Board> s_boards;  // handle = index + 1
// The entries of each download, again with the index + 1 as handle. They are kept until shutdown,
// so older handles stay readable.
std::vector<std::vector<LeaderboardEntry_t>> s_downloads;
// Runs parallel to s_downloads: the same two indices lead to an entry and to its details, so both
// must be filled together.
std::vector<std::vector<std::vector<int32_t>>> s_downloadDetails;

// Boards already made are searched first, so a name keeps its handle and its scores. A name listed
// in the environment is made when it is first looked for; 0 means the board was not found.
SteamLeaderboard_t BoardHandle(const char* name, bool create) {
    for (size_t i = 0; i < s_boards.size(); ++i)
        if (s_boards[i].name == name) return i + 1;
    const char* existing = std::getenv("FAKE_STEAM_BOARDS");
    // Commas at both ends let each name be matched whole: "A,B" becomes ",A,B,", where ",A," is
    // found but a board named "AB" is not.
    std::string list = std::string(",") + (existing ? existing : "") + ",";
    if (!create && list.find(std::string(",") + name + ",") == std::string::npos) return 0;
    // Ann leads with 500 and no details; Bob has 100 and three detail values.
    s_boards.push_back({name, {{kAnnId, 500, {}}, {kBobId, 100, {7, 8, 9}}}});
    // The size after the push is the new board's index + 1, which is its handle.
    return s_boards.size();
}

SteamAPICall_t FakeRemoteStorage::FileShare(const char* name) {
    Record("FileShare %s", name);
    RemoteStorageFileShareResult_t result{};
    // The failure is an ordinary answer with another result, not an I/O failure. Whether the file
    // exists in m_files is not looked at.
    result.result = EnvIs("FAKE_STEAM_SHARE_FAILS", name) ? 2 : 1;
    std::snprintf(result.name, sizeof result.name, "%s", name);
    return Answer(result);
}

SteamAPICall_t FakeRemoteStorage::PublishWorkshopFile(const char* file, const char* preview, uint32_t app,
                                                      const char* title, const char* description,
                                                      int32_t visibility, const void*, int32_t type) {
    // Bars separate the fields because titles and descriptions may contain spaces.
    Record("PublishWorkshopFile %s|%s|%u|%s|%s|%d|%d", file, preview, app, title, description, visibility, type);
    return Answer(RemoteStoragePublishFileResult_t{1, 555, false});
}

// Set back to 0 at shutdown, so the first finds after a restart fail again.
int s_findsAnswered = 0;
SteamAPICall_t AnswerFind(SteamLeaderboard_t board) {
    const char* fails = std::getenv("FAKE_STEAM_FIND_IO_FAILS");
    // With the variable at 2, the finds numbered 0 and 1 fail and the third gets through.
    const bool ioFailure = fails && s_findsAnswered < std::atoi(fails);
    ++s_findsAnswered;
    // The caller has already run BoardHandle, so the board exists even if this answer fails, and a
    // retry finds the same handle.
    return Answer(LeaderboardFindResult_t{board, uint8_t(board != 0)}, ioFailure);
}

class FakeUtils final : public ISteamUtils {
public:
    uint32_t GetAppID() override { return kAppId; }
    bool IsOverlayEnabled() override { return true; }
} s_utils;

// Values set here can be read back at once, whether or not the stats were requested or stored.
// RequestCurrentStats and StoreStats merely set the flags that make the next pump send an answer.
class FakeUserStats final : public ISteamUserStats {
public:
    bool RequestCurrentStats() override {
        Record("RequestCurrentStats");
        s_statsAsked = true;
        return true;
    }
    bool GetStatInt(const char* name, int32_t* value) override {
        auto found = m_ints.find(name);
        // A stat never set fails and leaves the caller's value alone.
        if (found == m_ints.end()) return false;
        *value = found->second;
        return true;
    }
    bool GetStatFloat(const char* name, float* value) override {
        auto found = m_floats.find(name);
        if (found == m_floats.end()) return false;
        *value = found->second;
        return true;
    }
    bool SetStatInt(const char* name, int32_t value) override {
        // Integers and floats live in separate maps, so a name set as one kind is unknown to the
        // getter of the other.
        m_ints[name] = value;
        return true;
    }
    bool SetStatFloat(const char* name, float value) override {
        m_floats[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        // A count of 10 over a length of 4 stores 2.5. Each call replaces the former rate and does
        // not average with it.
        m_floats[name] = float(count / length);
        return true;
    }
    // Never fails: looking up an unknown name adds it as not achieved.
    bool GetAchievement(const char* name, bool* achieved) override {
        *achieved = m_achieved[name];
        return true;
    }
    // The assignment yields true, which is also the return value.
    bool SetAchievement(const char* name) override { return m_achieved[name] = true; }
    bool ClearAchievement(const char* name) override {
        m_achieved[name] = false;
        return true;
    }
    bool StoreStats() override {
        Record("StoreStats");
        s_storeAsked = true;
        return true;
    }
    bool ResetAllStats(bool achievementsToo) override {
        // Two whole literals are used because the text is itself the format string.
        Record(achievementsToo ? "ResetAllStats 1" : "ResetAllStats 0");
        m_ints.clear();
        m_floats.clear();
        // Achievements are kept unless the caller asks for them to go as well.
        if (achievementsToo) m_achieved.clear();
        return true;
    }

    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override {
        Record("FindOrCreateLeaderboard %s %d %d", name, sortMethod, displayType);
        return AnswerFind(BoardHandle(name, true));
    }
    SteamAPICall_t FindLeaderboard(const char* name) override {
        Record("FindLeaderboard %s", name);
        // An unknown board still gets an answer, with handle 0 and its found flag at 0.
        return AnswerFind(BoardHandle(name, false));
    }
    const char* GetLeaderboardName(SteamLeaderboard_t board) override {
        // Handle 0 and handles past the end give an empty name. The pointer leads into s_boards,
        // so it must be copied before another board is made or the client shuts down.
        return board >= 1 && board <= s_boards.size() ? s_boards[board - 1].name.c_str() : "";
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                          const int32_t* details, int32_t detailCount) override {
        Record("UploadLeaderboardScore %d %d %d %d", int(board), method, score, detailCount);
        LeaderboardScoreUploaded_t answer{};
        answer.board = board;
        answer.score = score;
        // For an unknown board the answer arrives normally, with success left at 0.
        if (board < 1 || board > s_boards.size()) return Answer(answer);
        answer.success = 1;
        std::vector<Score>& scores = s_boards[board - 1].scores;
        auto mine = std::find_if(scores.begin(), scores.end(), [](const Score& s) { return s.user == kSteamId; });
        // The higher score wins, whatever the method says: with 300 stored, 200 changes nothing
        // and 400 replaces it. The first test also guards the second, as mine may be the end.
        if (mine == scores.end() || mine->score < score) {
            if (mine != scores.end()) scores.erase(mine);
            scores.push_back({kSteamId, score, std::vector<int32_t>(details, details + detailCount)});
            answer.scoreChanged = 1;
        }
        return Answer(answer);
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t kind, int32_t start,
                                              int32_t end) override {
        Record("DownloadLeaderboardEntries %d %d %d %d", int(board), kind, start, end);
        LeaderboardScoresDownloaded_t answer{board, 0, 0};
        // Here an unknown board is an I/O failure, unlike in an upload.
        if (board < 1 || board > s_boards.size()) return Answer(answer, true);
        // A copy, so that sorting leaves the board itself in order of arrival.
        std::vector<Score> scores = s_boards[board - 1].scores;
        // Best first; equal scores keep their order, so the one stored earlier ranks higher.
        std::stable_sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return a.score > b.score; });
        // Ranks begin at 1, so 0 means the user has no score on this board.
        int32_t userRank = 0;
        for (size_t i = 0; i < scores.size(); ++i)
            if (scores[i].user == kSteamId) userRank = int32_t(i) + 1;
        std::vector<LeaderboardEntry_t> entries;
        std::vector<std::vector<int32_t>> details;
        for (size_t i = 0; i < scores.size(); ++i) {
            const int32_t rank = int32_t(i) + 1;
            // Kind 2 takes everyone, kind 0 the ranks from start to end, and kind 1 counts from
            // the user's own rank. With a score of 300 the user is second, after Ann and before
            // Bob, so -1 to 1 gives ranks 1 to 3. Without a score, kind 1 gives nothing.
            const bool wanted = kind == 2 || (kind == 0 && rank >= start && rank <= end) ||
                                (kind == 1 && userRank && rank >= userRank + start && rank <= userRank + end);
            if (!wanted) continue;
            entries.push_back({scores[i].user, rank, scores[i].score, int32_t(scores[i].details.size()), 0});
            details.push_back(scores[i].details);
        }
        s_downloads.push_back(entries);
        s_downloadDetails.push_back(details);
        // Taken after the push, so it is the index + 1.
        answer.entries = s_downloads.size();
        answer.entryCount = int32_t(entries.size());
        return Answer(answer);
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t handle, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) override {
        // The handle is checked before it is used to reach the list whose size limits the index.
        if (handle < 1 || handle > s_downloads.size() || index < 0 ||
            size_t(index) >= s_downloads[handle - 1].size())
            return false;
        *entry = s_downloads[handle - 1][size_t(index)];
        const std::vector<int32_t>& words = s_downloadDetails[handle - 1][size_t(index)];
        // Copies at most maxDetails values, while the entry keeps the full count: for Bob with
        // room for 2, the values 7 and 8 are copied and the entry still says 3.
        for (int32_t i = 0; i < maxDetails && size_t(i) < words.size(); ++i) details[i] = words[size_t(i)];
        return true;
    }

private:
    std::map<std::string, int32_t> m_ints;
    std::map<std::string, float> m_floats;
    std::map<std::string, bool> m_achieved;
} s_userStats;

class FakeClient final : public ISteamClient {
public:
    void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) override {
        Record("GetInterface %s %d %d", version, user, pipe);
        const char* refused = std::getenv("FAKE_STEAM_REFUSE");
        // Tested before the known versions, so any of them can be refused.
        if (refused && std::strcmp(refused, version) == 0) return nullptr;
        if (std::strcmp(version, "SteamUser018") == 0) return &s_user;
        if (std::strcmp(version, "SteamUtils007") == 0) return &s_utils;
        if (std::strcmp(version, "SteamFriends015") == 0) return &s_friends;
        if (std::strcmp(version, "STEAMAPPS_INTERFACE_VERSION007") == 0) return &s_apps;
        if (std::strcmp(version, "STEAMREMOTESTORAGE_INTERFACE_VERSION013") == 0) return &s_remoteStorage;
        if (std::strcmp(version, "STEAMSCREENSHOTS_INTERFACE_VERSION002") == 0) return &s_screenshots;
        if (std::strcmp(version, "STEAMUGC_INTERFACE_VERSION007") == 0) return &s_ugc;
        if (std::strcmp(version, "STEAMUSERSTATS_INTERFACE_VERSION011") == 0) return &s_userStats;
        // Any other version gets a non-null address chosen by the length of its name, taken modulo
        // 32. There is no object behind it, so no method may be called through it.
        return &s_interfaces[std::strlen(version) % sizeof s_interfaces];
    }
    void SetWarningMessageHook(SteamWarningHook hook) override {
        Record("SetWarningMessageHook");
        // The hook runs inside this very call and is not kept, so whatever it uses must be ready
        // beforehand.
        if (const char* warning = std::getenv("FAKE_STEAM_WARNING")) hook(1, warning);
    }
};

FakeClient s_client;

}  // namespace

extern "C" {

// The attribute exports the entry point even if the library is built with hidden visibility, and
// the C linkage keeps its plain name for lookup.
__attribute__((visibility("default"))) bool SteamAPI_Init() {
    Record("Init");
    return true;
}
__attribute__((visibility("default"))) bool SteamAPI_InitSafe() {
    Record("InitSafe");
    const char* answer = std::getenv("FAKE_STEAM_INITSAFE");
    // Only the exact text "0" stops the start; unset or anything else lets it go on.
    return !(answer && std::strcmp(answer, "0") == 0);
}
__attribute__((visibility("default"))) ISteamClient* SteamClient() { return &s_client; }
// Delivers in a fixed order: stats received, stats stored, raised callbacks, then call answers.
// Work asked for by a callback is therefore done in this same pump if its stage is still to come;
// a store requested while the stats arrive is one case.
__attribute__((visibility("default"))) void SteamAPI_RunCallbacks() {
    Record("RunCallbacks");
    if (s_statsAsked) {
        // Cleared before delivery, so a callback that asks again is served at the next pump and
        // its request is not wiped out.
        s_statsAsked = false;
        UserStatsReceived_t received{kAppId, 1, kSteamId};
        Deliver(kUserStatsReceivedId, &received);
    }
    if (s_storeAsked) {
        s_storeAsked = false;
        // Another app's answer first: the runner must not take it for its own.
        UserStatsStored_t stored{kAppId + 1, 2};
        Deliver(kUserStatsStoredId, &stored);
        // The same record is used again, now with the runner's app and result 1 in place of 2.
        stored = {kAppId, 1};
        Deliver(kUserStatsStoredId, &stored);
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> raised;
    // The queue is emptied first because a callback may raise others; adding to the vector being
    // walked would invalidate the loop.
    raised.swap(s_pendingCallbacks);
    // A call made in one of these callbacks enters s_pending before the swap below, so it can
    // still be answered in this pump.
    for (auto& callback : raised) Deliver(callback.first, callback.second.data());
    // Calls made while answering are answered at the next pump.
    std::vector<PendingCall> due;
    due.swap(s_pending);
    for (PendingCall& answer : due) {
        auto found = s_callResults.find(answer.call);
        // Nobody registered for this call, or the registration was withdrawn, so the answer is
        // dropped.
        if (found == s_callResults.end()) continue;
        SteamCallbackBase* result = found->second;
        // Removed before Run, which may register or unregister call results itself. The object was
        // copied out above because the iterator is dead from here on.
        s_callResults.erase(found);
        result->Run(answer.record.data(), answer.ioFailure, answer.call);
    }
}
// Drops undelivered answers, so a client started again does not receive them. Registered
// callbacks, stats and the counters for calls, queries and updates stay.
__attribute__((visibility("default"))) void SteamAPI_Shutdown() {
    Record("Shutdown");
    s_pending.clear();
    s_pendingCallbacks.clear();
    s_callResults.clear();
    s_remoteStorage.Clear();
    // Board and download handles are positions, so after this they begin at 1 again and old ones
    // must not be used.
    s_boards.clear();
    s_downloads.clear();
    s_downloadDetails.clear();
    s_findsAnswered = 0;
}
// Differs from the pipe's 9, so the GetInterface lines show whether the two were passed in the
// right order.
__attribute__((visibility("default"))) HSteamUser SteamAPI_GetHSteamUser() { return 7; }
__attribute__((visibility("default"))) HSteamPipe SteamAPI_GetHSteamPipe() { return 9; }
__attribute__((visibility("default"))) void SteamAPI_RegisterCallback(void* callback, int id) {
    // The pointer comes in untyped, so it must have been a SteamCallbackBase pointer before it was
    // converted.
    s_callbacks[id] = static_cast<SteamCallbackBase*>(callback);
}
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallback(void* callback) {
    // Walks the whole map because one object may be registered under several ids. Erasing returns
    // the next position, so the loop steps forward only when it keeps an entry.
    for (auto it = s_callbacks.begin(); it != s_callbacks.end();)
        it = it->second == callback ? s_callbacks.erase(it) : std::next(it);
}
#ifndef FAKE_STEAM_WITHOUT_CALL_RESULT
// Belongs between the call that returned the handle and the pump that answers it; a later
// registration for the same call replaces this one.
__attribute__((visibility("default"))) void SteamAPI_RegisterCallResult(void* result, SteamAPICall_t call) {
    s_callResults[call] = static_cast<SteamCallbackBase*>(result);
}
#endif
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallResult(void* result, SteamAPICall_t call) {
    auto found = s_callResults.find(call);
    // Removes the entry only if it is still this object's, so withdrawing late can't take away
    // another's registration. After the answer has been delivered there is nothing left to remove.
    if (found != s_callResults.end() && found->second == result) s_callResults.erase(found);
}

}  // extern "C"
