// The workshop through the client's UGC interface (and remote storage for
// content downloads): subscriptions, installs, item details, catalogue
// queries and downloads into the save area. Answers come as Steam events.
// Installed items' folders are added to the save area's write allow-list,
// so the game's file operations can reach them; nothing else is opened to
// them (native libraries still load only from the game's own folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Request operations: the request id of the answer's event.
int32_t Steam_UgcDownload(int64_t content, const char* destination);
int32_t Steam_UgcSubscribeItem(int64_t item);
int32_t Steam_UgcUnsubscribeItem(int64_t item);
int32_t Steam_UgcRequestItemDetails(int64_t item, int32_t maxAgeSeconds);
int32_t Steam_UgcSendQuery(int64_t query);
int32_t Steam_UgcCreateItem(int32_t consumerAppId, int32_t fileType);
int32_t Steam_UgcSubmitItemUpdate(int64_t update, const char* changeNote);

// An item update: opened on an item, filled, then submitted. The setters
// answer 1 or 0. The content folder and the preview file are looked for in
// the save area, then among the game's files.
int64_t Steam_UgcStartItemUpdate(int32_t consumerAppId, int64_t item);
enum class UgcItemText { Title, Description };
int32_t Steam_UgcSetItemText(int64_t update, UgcItemText field, const char* text);
int32_t Steam_UgcSetItemVisibility(int64_t update, int32_t visibility);
// Without any tag the client is not called and the answer is 0.
int32_t Steam_UgcSetItemTags(int64_t update, const std::vector<std::string>& tags);
int32_t Steam_UgcSetItemContent(int64_t update, const char* folder);
int32_t Steam_UgcSetItemPreview(int64_t update, const char* file);
// Fills the map (unless its index is below 0) with the update's status and
// byte counts; always 1.
int32_t Steam_UgcGetItemUpdateProgress(int64_t update, int32_t map);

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
