// The workshop through the client's UGC interface (and remote storage for
// content downloads): subscriptions, installs, item details, catalogue
// queries and downloads into the save area. Answers come as Steam events.
// Installed items' folders are added to the save area's write allow-list,
// so the game's file operations can reach them; nothing else is opened to
// them (native libraries still load only from the game's own folder).
#pragma once

#include <cstdint>

// Request operations: the request id of the answer's event.
int32_t Steam_UgcDownload(int64_t content, const char* destination);
int32_t Steam_UgcSubscribeItem(int64_t item);
int32_t Steam_UgcUnsubscribeItem(int64_t item);
int32_t Steam_UgcRequestItemDetails(int64_t item, int32_t maxAgeSeconds);
int32_t Steam_UgcSendQuery(int64_t query);

double Steam_UgcNumSubscribedItems();
int32_t Steam_UgcGetSubscribedItems(int32_t list);
int32_t Steam_UgcGetItemInstallInfo(int64_t item, int32_t map);
int32_t Steam_UgcGetItemUpdateInfo(int64_t item, int32_t map);

int64_t Steam_UgcCreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                 int64_t accountId, int32_t creatorAppId, int32_t consumerAppId);
// The user's own account and the running app, for the short forms.
int64_t Steam_UgcCreateQueryUserOwn(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page);
int64_t Steam_UgcCreateQueryAll(int32_t queryType, int32_t matchType, int32_t page, int32_t creatorAppId,
                                int32_t consumerAppId);
int64_t Steam_UgcCreateQueryAllOwn(int32_t queryType, int32_t matchType, int32_t page);

// The query setters, one client call each; 1 or 0.
enum class UgcQuerySetting {
    CloudFileNameFilter,
    MatchAnyTag,
    SearchText,
    RankedByTrendDays,
    RequiredTag,
    ExcludedTag,
    ReturnLongDescription,
    ReturnTotalOnly,
    AllowCachedResponse,
};
int32_t Steam_UgcQuerySetText(int64_t query, UgcQuerySetting setting, const char* text);
int32_t Steam_UgcQuerySetNumber(int64_t query, UgcQuerySetting setting, int32_t value);
