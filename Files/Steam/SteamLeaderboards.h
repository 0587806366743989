// Leaderboards through the client's user-stats interface. Uploads and
// downloads need the board's handle, which only an asynchronous find
// supplies: requests made before it is known wait in a queue and are sent
// when the find completes. Results reach the game as Steam events (69)
// whose maps say "leaderboard_upload" or "leaderboard_download".
#pragma once

#include <cstdint>

// Run by the user-stats start and shutdown.
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();

// 1 once the board is asked for; 0 when the user is not logged on.
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
// The post id, or -1 when the user is not logged on. A buffer index of -1
// uploads no score details.
int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex);
// The download's request id, or -1 when the user is not logged on.
int32_t Steam_DownloadScores(const char* name, int32_t start, int32_t end);
int32_t Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end);
int32_t Steam_DownloadFriendsScores(const char* name);
