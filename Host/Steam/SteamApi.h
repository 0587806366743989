// Our own declarations of what the runner calls in the Steam client
// library: its flat entry points (C linkage, resolved by name) and the
// client interface through which the other interfaces are acquired. The
// client interface is an abstract class, so its layout is the one this
// compiler gives virtual functions; a library built against these
// declarations (the tests' stand-in) answers through the same table.
#pragma once

#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;

// One downloaded leaderboard row.
struct LeaderboardEntry_t {
    uint64_t steamIdUser;
    int32_t globalRank;
    int32_t score;
    int32_t detailCount;
    UGCHandle_t ugc;
};

// Given to the client; receives warnings as (severity, text).
using SteamWarningHook = void (*)(int severity, const char* text);

class ISteamClient {
public:
    // The interface with this version string for the user and pipe (the
    // utilities interface passes user 0); null when the client has none.
    virtual void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

protected:
    ~ISteamClient() = default;
};

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(uint64_t steamIdFriend) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
    // True when the client must fetch the name first.
    virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUtils {
public:
    virtual uint32_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;

protected:
    ~ISteamUtils() = default;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;

protected:
    ~ISteamApps() = default;
};

// Cloud files of the user, by cloud file name.
class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    // Answered by a RemoteStorageFileShareResult_t call result.
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    // Answered by a RemoteStoragePublishFileResult_t call result; tags may
    // be null.
    virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId,
                                               const char* title, const char* description, int32_t visibility,
                                               const void* tags, int32_t fileType) = 0;
    // Answered by a RemoteStorageDownloadUGCResult_t call result.
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

struct SteamUGCDetails_t;
using UGCQueryHandle_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
// A list of texts handed to the client (item tags).
struct SteamParamStringArray_t {
    const char** strings;
    int32_t count;
};

// Workshop items: queries of the catalogue, subscriptions and installs.
class ISteamUGC {
public:
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType,
                                                       int32_t sortOrder, uint32_t creatorAppId,
                                                       uint32_t consumerAppId, uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                                      uint32_t consumerAppId, uint32_t page) = 0;
    // Answered by a SteamUGCQueryCompleted_t call result.
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    // Answered by a SteamUGCRequestUGCDetailsResult_t call result.
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    // Answered by RemoteStorage(Un)subscribePublishedFileResult_t.
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;
    // Publishing: a new item (answered by CreateItemResult_t), then an
    // update opened on it, filled with the setters and submitted (answered
    // by SubmitItemUpdateResult_t).
    virtual SteamAPICall_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
    virtual UGCUpdateHandle_t StartItemUpdate(uint32_t consumerAppId, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    // The update's status (kItemUpdateStatus...), with its byte counts.
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;

protected:
    ~ISteamUGC() = default;
};
constexpr uint32_t kItemStateLegacyItem = 2;
constexpr uint32_t kItemStateNeedsUpdate = 8;
constexpr uint32_t kItemStateDownloading = 16;

class ISteamScreenshots {
public:
    // The new screenshot's handle.
    virtual uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) = 0;
    // While hooked, the client's screenshot key raises ScreenshotRequested_t
    // instead of taking one itself.
    virtual void HookScreenshots(bool hook) = 0;

protected:
    ~ISteamScreenshots() = default;
};

class ISteamUserStats {
public:
    // Answered later by a UserStatsReceived_t callback.
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStatInt(const char* name, int32_t* value) = 0;
    virtual bool GetStatFloat(const char* name, float* value) = 0;
    virtual bool SetStatInt(const char* name, int32_t value) = 0;
    virtual bool SetStatFloat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // Answered later by a UserStatsStored_t callback.
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    // Leaderboards: each call answers a call handle whose result arrives
    // later through a registered call result.
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t kind, int32_t start,
                                                      int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t maxDetails) = 0;

protected:
    ~ISteamUserStats() = default;
};

// A callback object as the client sees it: the operations, then a flags
// byte (kSteamCallbackRegistered while registered) and the callback id.
// The client calls Run with the callback's record.
class SteamCallbackBase {
public:
    virtual void Run(void* record, bool ioFailure, SteamAPICall_t call) = 0;
    virtual void Run(void* record) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_flags = 0;
    int m_callbackId = 0;

protected:
    ~SteamCallbackBase() = default;
};
constexpr uint8_t kSteamCallbackRegistered = 1;

// Callback records (ids and layouts).
constexpr int kUserStatsReceivedId = 1101;
struct UserStatsReceived_t {
    uint64_t gameId;
    int32_t result;
    uint64_t steamId;
};
constexpr int kUserStatsStoredId = 1102;
struct UserStatsStored_t {
    uint64_t gameId;
    int32_t result;
};
constexpr int kUserAchievementStoredId = 1103;
struct UserAchievementStored_t {
    uint64_t gameId;
    bool groupAchievement;
    char name[128];
    uint32_t currentProgress;
    uint32_t maxProgress;
};

constexpr int kLeaderboardFindResultId = 1104;
struct LeaderboardFindResult_t {
    SteamLeaderboard_t board;
    uint8_t found;
};
constexpr int kLeaderboardScoresDownloadedId = 1105;
struct LeaderboardScoresDownloaded_t {
    SteamLeaderboard_t board;
    SteamLeaderboardEntries_t entries;
    int32_t entryCount;
};
constexpr int kLeaderboardScoreUploadedId = 1106;
struct LeaderboardScoreUploaded_t {
    uint8_t success;
    SteamLeaderboard_t board;
    int32_t score;
    uint8_t scoreChanged;
    int32_t globalRankNew;
    int32_t globalRankPrevious;
};

constexpr int kGameOverlayActivatedId = 331;
struct GameOverlayActivated_t {
    uint8_t active;
};
constexpr int kRemoteStorageFileShareResultId = 1307;
struct RemoteStorageFileShareResult_t {
    int32_t result;
    UGCHandle_t file;
    char name[260];
};
constexpr int kRemoteStoragePublishFileResultId = 1309;
struct RemoteStoragePublishFileResult_t {
    int32_t result;
    uint64_t publishedFileId;
    bool needsToAcceptAgreement;
};
constexpr int kScreenshotRequestedId = 2302;
struct ScreenshotRequested_t {
    uint8_t unused;
};

struct SteamUGCDetails_t {
    PublishedFileId_t publishedFileId;
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    char title[129];
    char description[8000];
    uint64_t steamIdOwner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    bool banned;
    bool acceptedForUse;
    bool tagsTruncated;
    char tags[1025];
    UGCHandle_t file;
    UGCHandle_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
constexpr int kSteamUGCQueryCompletedId = 3401;
struct SteamUGCQueryCompleted_t {
    UGCQueryHandle_t handle;
    int32_t result;
    uint32_t numResults;
    uint32_t totalMatching;
    bool cachedData;
};
constexpr int kSteamUGCRequestUGCDetailsResultId = 3402;
struct SteamUGCRequestUGCDetailsResult_t {
    SteamUGCDetails_t details;
    bool cachedData;
};
constexpr int kRemoteStorageDownloadUGCResultId = 1317;
struct RemoteStorageDownloadUGCResult_t {
    int32_t result;
    UGCHandle_t file;
    uint32_t appId;
    int32_t sizeInBytes;
    char fileName[260];
    uint64_t steamIdOwner;
};
constexpr int kRemoteStorageSubscribeResultId = 1313;
constexpr int kRemoteStorageUnsubscribeResultId = 1315;
struct RemoteStorageSubscriptionResult_t {
    int32_t result;
    PublishedFileId_t publishedFileId;
};
constexpr int kPublishedFileSubscribedId = 1321;
constexpr int kPublishedFileUnsubscribedId = 1322;
struct RemoteStoragePublishedFileSubscription_t {
    PublishedFileId_t publishedFileId;
    uint32_t appId;
};
constexpr int kCreateItemResultId = 3403;
struct CreateItemResult_t {
    int32_t result;
    PublishedFileId_t publishedFileId;
    bool needsToAcceptAgreement;
};
constexpr int kSubmitItemUpdateResultId = 3404;
struct SubmitItemUpdateResult_t {
    int32_t result;
    bool needsToAcceptAgreement;
};
constexpr int kItemInstalledId = 3405;
struct ItemInstalled_t {
    uint32_t appId;
    PublishedFileId_t publishedFileId;
};

// The flat entry points, one pointer type each.
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(void* callback, int callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(void* callback);
using SteamAPI_RegisterCallResult_t = void (*)(void* callResult, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(void* callResult, SteamAPICall_t call);
