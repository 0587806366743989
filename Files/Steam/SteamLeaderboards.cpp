/*
 * Sends leaderboard finds, uploads and downloads to the Steam client and turns the answers into
 * game events. A request first looks its board up by name: with a known handle it goes out at
 * once, otherwise it joins a queue that the find's answer sends or drops. Answers arrive at
 * heap-allocated handlers that delete themselves when done, and shutdown deletes those still
 * waiting. Uploads post their event straight from the handler, while downloads fill a result held
 * by an entry in the asynchronous request list, from which the event's map is built later.
 */
#include "Files/Steam/SteamLeaderboards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamCallback.h"
#include "Files/Support/Base64.h"
#include "Files/Support/DS_Services.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kSteamEvent = 69;
constexpr size_t kNameLength = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// Steam's score details are 32-bit words, so 64 of them carry 256 bytes.
constexpr int32_t kMaxDetailBytes = kMaxDetails * 4;
// With this method Steam keeps the better of the old and new score, so an upload can succeed and
// still leave the score unchanged.
constexpr int32_t kKeepBest = 1;
enum DownloadKind : int32_t { kGlobal = 0, kAroundUser = 1, kFriends = 2 };

ISteamUserStats* Stats() {
    return g_SteamContext ? static_cast<ISteamUserStats*>(g_SteamContext->userStats) : nullptr;
}
bool LoggedOn() {
    ISteamUser* user = g_SteamContext ? static_cast<ISteamUser*>(g_SteamContext->user) : nullptr;
    return user && user->BLoggedOn();
}
// Names are compared over at most their first 128 characters.
std::string BoardName(const char* name) { return std::string(name ? name : "").substr(0, kNameLength); }
// Upload and download answers carry a board handle and no name, so the name is asked of the
// client. It is empty when the interface is missing.
std::string NameOf(SteamLeaderboard_t board) {
    const char* name = Stats() ? Stats()->GetLeaderboardName(board) : nullptr;
    return BoardName(name);
}

// A row exists from the first ask for a name. While found is false the handle is still 0 and a
// find is under way, so further requests queue instead of sending another plain find.
struct Board {
    SteamLeaderboard_t handle = 0;
    std::string name;
    bool found = false;
    // Kept apart from found because a row may come from a plain lookup, which does not create a
    // missing board; a later create call must still go out, but just once.
    bool createRequested = false;
};
std::vector<Board> g_LeaderboardTable;

struct QueuedRequest {
    std::string name;
    bool isUpload = false;
    int32_t kind = kGlobal, start = 0, end = 0;
    int32_t score = 0, postId = 0;
    std::vector<int32_t> details;
    int32_t requestId = -1;  // the download's asynchronous request
};
// Newest first, as they are sent.
std::vector<QueuedRequest> g_LeaderboardRequests;

int32_t s_nextPostId = 1;

// What a download leaves for the game, held by its asynchronous request.
struct DownloadResult {
    SteamLeaderboard_t handle = 0;
    std::string name;
    int32_t count = 0;
    // Fixed arrays sized for the largest download: the details alone take 100 * 64 * 4 = 25600
    // bytes, so the object lives on the heap.
    LeaderboardEntry_t entries[kMaxEntries]{};
    int32_t details[kMaxEntries][kMaxDetails]{};
};

// The pointer leads into the vector, so it is good only until a row is added or removed.
Board* FindBoard(const std::string& name) {
    for (Board& board : g_LeaderboardTable)
        if (board.name == name) return &board;
    return nullptr;
}

// Handlers still waiting for the client, deleted at shutdown.
class LiveHandler {
public:
    LiveHandler() { s_live.insert(this); }
    // Taking itself out of the set is what lets the loop in DeleteAll end, and being virtual lets
    // that loop destroy the whole handler through this base.
    virtual ~LiveHandler() { s_live.erase(this); }
    static void DeleteAll() {
        while (!s_live.empty()) delete *s_live.begin();
    }

private:
    static inline std::set<LiveHandler*> s_live;
};

void SendQueued(const QueuedRequest& request, SteamLeaderboard_t handle);
void DropQueued(const std::string& name);

// Finds or creates one board. It keeps its own copy of the name and looks the row up again when
// the answer comes, because rows can move or vanish in the meantime.
class FindHandler final : public SteamCallResult<LeaderboardFindResult_t>, LiveHandler {
public:
    FindHandler(std::string name, bool create, int32_t sortMethod, int32_t displayType)
        : SteamCallResult(kLeaderboardFindResultId), m_name(std::move(name)), m_create(create),
          m_sortMethod(sortMethod), m_displayType(displayType) {}

    // Asks the client again; the answer comes back to this object.
    void Send() {
        Arm(m_create ? Stats()->FindOrCreateLeaderboard(m_name.c_str(), m_sortMethod, m_displayType)
                     : Stats()->FindLeaderboard(m_name.c_str()));
    }

protected:
    void OnResult(const LeaderboardFindResult_t& result, bool ioFailure) override {
        Board* board = FindBoard(m_name);
        if (!board) {
            g_OutputConsole.Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
        } else if (ioFailure) {
            g_OutputConsole.Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
            Send();
            // Returns past the delete below, since this same object is now armed for the repeated
            // call.
            return;
        } else if (result.found) {
            g_OutputConsole.Output("found leaderboard: %s\n", m_name.c_str());
            board->handle = result.board;
            board->found = true;
            // Matching requests are first moved out of the queue and sent afterwards, so the queue
            // is not being walked while calls go out. Their order is kept: posts made as A, B, C
            // sit in the queue as C, B, A and are sent that way.
            std::vector<QueuedRequest> ready;
            for (auto it = g_LeaderboardRequests.begin(); it != g_LeaderboardRequests.end();) {
                if (it->name == m_name) {
                    ready.push_back(std::move(*it));
                    it = g_LeaderboardRequests.erase(it);
                } else {
                    ++it;
                }
            }
            for (const QueuedRequest& request : ready) SendQueued(request, result.board);
        } else {
            g_OutputConsole.Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
            DropQueued(m_name);
            *board = std::move(g_LeaderboardTable.back());
            // The last row has been moved over the failed one, so removal costs no shifting but
            // does not keep the table's order. With the row gone, the next request for this name
            // starts a new find.
            g_LeaderboardTable.pop_back();
        }
        // The handler owns itself, so nothing may touch its members after this.
        delete this;
    }

private:
    std::string m_name;
    bool m_create;
    int32_t m_sortMethod, m_displayType;
};

class UploadHandler final : public SteamCallResult<LeaderboardScoreUploaded_t>, LiveHandler {
public:
    explicit UploadHandler(int32_t postId) : SteamCallResult(kLeaderboardScoreUploadedId), m_postId(postId) {}

protected:
    // Posts an event on every path, failures included, so the game can match the post_id against
    // the number Steam_UploadScore gave it. success says whether Steam took the upload, updated
    // whether the stored score changed.
    void OnResult(const LeaderboardScoreUploaded_t& result, bool ioFailure) override {
        // After an IO failure the answer's board is not relied on, so the event carries an empty
        // name.
        const std::string name = ioFailure ? std::string() : NameOf(result.board);
        int32_t success = 0, updated = 0;
        if (ioFailure) {
            g_OutputConsole.Output("IO Error uploading score %d to \"%s\"\n", result.score, name.c_str());
        } else if (result.success) {
            success = 1;
            updated = result.scoreChanged ? 1 : 0;
            g_OutputConsole.Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                           : "uploaded score %d to lb %s - score was not updated\n",
                                   result.score, name.c_str());
        } else {
            g_OutputConsole.Output("Failed to upload score %d to \"%s\"\n", result.score, name.c_str());
        }
        const int32_t map = CreateDsMap(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(),
                                        "success", double(success), nullptr, "updated", double(updated), nullptr,
                                        "post_id", double(m_postId), nullptr, "score", double(result.score), nullptr);
        Async_PostEvent(map, kSteamEvent);
        delete this;
    }

private:
    int32_t m_postId;
};

HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
    for (HTTP_REQ_CONTEXT* request = g_AsyncRequestList; request; request = request->m_Next)
        if (request->m_Id == id) return request;
    return nullptr;
}

// Holds the request's id rather than its address and searches the list when the answer comes, so a
// request that has left the list in the meantime is noticed instead of being reached through a
// stale pointer.
class DownloadHandler final : public SteamCallResult<LeaderboardScoresDownloaded_t>, LiveHandler {
public:
    explicit DownloadHandler(int32_t requestId)
        : SteamCallResult(kLeaderboardScoresDownloadedId), m_requestId(requestId) {}

protected:
    void OnResult(const LeaderboardScoresDownloaded_t& result, bool ioFailure) override {
        HTTP_REQ_CONTEXT* request = FindRequest(m_requestId);
        if (!request) {
            g_OutputConsole.Output("ERROR: failed to identify context for leaderboard download result\n");
        } else if (ioFailure) {
            // A negative status is what later makes Steam_LeaderboardDownloadToText build the
            // failure map.
            request->m_HttpStatus = -1;
            g_OutputConsole.Output("Download leaderboard scores: IO Failure\n");
            request->m_State = ASYNC_STATE_FINISHED;
        } else {
            request->m_HttpStatus = 1;
            auto* download = static_cast<DownloadResult*>(request->m_UserData);
            download->handle = result.board;
            // Bounds the count by the fixed arrays: 250 entries become 100, and a negative count
            // becomes 0.
            download->count = result.entryCount < 0 ? 0 : std::min(result.entryCount, kMaxEntries);
            download->name = NameOf(result.board);
            g_OutputConsole.Output("got scores for lb:%s %d entries\n", download->name.c_str(), download->count);
            for (int32_t i = 0; i < download->count; ++i) {
                LeaderboardEntry_t& entry = download->entries[i];
                // An entry that cannot be read is zeroed but keeps its place, so count and the
                // positions of the others still agree.
                if (!Stats()->GetDownloadedLeaderboardEntry(result.entries, i, &entry, download->details[i],
                                                            kMaxDetails))
                    entry = LeaderboardEntry_t{};
                // EntriesText multiplies this count by 4 to get the number of bytes to encode from
                // the entry's row, so it must stay within the row's 64 words.
                entry.detailCount = std::clamp(entry.detailCount, 0, kMaxDetails);
            }
            // Marked finished last, when the name, count and entries are in place.
            request->m_State = ASYNC_STATE_FINISHED;
        }
        delete this;
    }

private:
    int32_t m_requestId;
};

void Upload(SteamLeaderboard_t handle, int32_t score, const std::vector<int32_t>& details, int32_t postId) {
    auto* handler = new UploadHandler(postId);
    // Arm ties the client's call to the handler, which from then on is freed by its own OnResult
    // or by the shutdown. An empty details vector sends a count of 0.
    handler->Arm(Stats()->UploadLeaderboardScore(handle, kKeepBest, score, details.data(), int32_t(details.size())));
}

void Download(SteamLeaderboard_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId) {
    auto* handler = new DownloadHandler(requestId);
    handler->Arm(Stats()->DownloadLeaderboardEntries(handle, kind, start, end));
}

void SendQueued(const QueuedRequest& request, SteamLeaderboard_t handle) {
    const std::string name = NameOf(handle);
    if (request.isUpload) {
        g_OutputConsole.Output("Sending queued LB post: %s, %d \n", name.c_str(), request.score);
        Upload(handle, request.score, request.details, request.postId);
    } else {
        g_OutputConsole.Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), request.requestId,
                               request.kind, request.start, request.end);
        Download(handle, request.kind, request.start, request.end, request.requestId);
    }
}

// A board the client does not have: its queued downloads finish as
// failures, its queued uploads are lost.
void DropQueued(const std::string& name) {
    for (auto it = g_LeaderboardRequests.begin(); it != g_LeaderboardRequests.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (!it->isUpload) {
            // The game already holds this request's id, so the request is finished with a failure
            // status instead of being left pending.
            if (HTTP_REQ_CONTEXT* request = FindRequest(it->requestId)) {
                request->m_HttpStatus = -1;
                request->m_State = ASYNC_STATE_FINISHED;
            }
        }
        it = g_LeaderboardRequests.erase(it);
    }
}

// The board's handle once the client has found it; otherwise the first ask
// sends a find and every ask answers false (the caller queues).
bool LookUp(const std::string& name, SteamLeaderboard_t* handle) {
    if (Board* board = FindBoard(name)) {
        *handle = board->handle;
        // False here means the find is still under way, and the handle just copied is 0 and must
        // not be used.
        return board->found;
    }
    // The row goes in before the find is sent, because the answer looks it up by name and a second
    // ask must see that one is pending.
    g_LeaderboardTable.push_back(Board{0, name, false, false});
    (new FindHandler(name, false, 0, 0))->Send();
    return false;
}

// A name for the game's JSON text: the quote and the backslash escaped as
// before, and control characters too, which would otherwise end the text's
// validity.
void AppendJsonName(std::string& out, const char* name) {
    for (const char* c = name ? name : ""; *c; ++c) {
        // Unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be
        // negative and pass the test for control characters.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += char(byte);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += char(byte);
        }
    }
}

// Builds the JSON by hand, one object per entry. Player names are looked up now, not when the
// scores arrived, and are empty without the friends interface.
std::string EntriesText(const DownloadResult& download) {
    ISteamFriends* friends = g_SteamContext ? static_cast<ISteamFriends*>(g_SteamContext->friends) : nullptr;
    std::string text = "{\n\"entries\": [\n";
    for (int32_t i = 0; i < download.count; ++i) {
        const LeaderboardEntry_t& entry = download.entries[i];
        text += "{ \"name\":\"";
        AppendJsonName(text, friends ? friends->GetFriendPersonaName(entry.steamIdUser) : "");
        char numbers[96];
        // The text opens with the quote that closes the name. It has 22 fixed characters and two
        // numbers of at most 11, so 44 at the longest, well within the buffer.
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", entry.score, entry.globalRank);
        text += numbers;
        if (entry.detailCount > 0) {
            const size_t bytes = size_t(entry.detailCount) * 4;
            // The string is sized for the encoder's needs, then cut to the length it reports.
            // Three details are 12 bytes and give 16 Base64 characters.
            std::string encoded(Base64_EncodedSize(bytes), '\0');
            encoded.resize(Base64_Encode(download.details[i], bytes, encoded.data()));
            text += ", \"data\":\"" + encoded + "\"";
        }
        text += " }";
        // JSON allows no comma after the last element, so the last entry gets a bare line break.
        text += i + 1 < download.count ? ",\n" : "\n";
    }
    return text + "]}";
}

// Handed to the request when it is created, to turn the finished download into the event's map.
// Failed and successful downloads have the same six keys, but a failure passes no text for the
// name and the entries. The return value is the event's number.
int32_t Steam_LeaderboardDownloadToText(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map) {
    const auto* download = static_cast<const DownloadResult*>(userData);
    if (request->m_HttpStatus < 0) {
        *map = CreateDsMap(6, "event_type", 0.0, "leaderboard_download", "id", double(request->m_Id), nullptr,
                           "status", -1.0, nullptr, "lb_name", 0.0, nullptr, "num_entries", 0.0, nullptr, "entries",
                           0.0, nullptr);
    } else {
        const std::string entries = EntriesText(*download);
        *map = CreateDsMap(6, "event_type", 0.0, "leaderboard_download", "id", double(request->m_Id), nullptr,
                           "status", 0.0, nullptr, "lb_name", 0.0, download->name.c_str(), "num_entries",
                           double(download->count), nullptr, "entries", 0.0, entries.c_str());
    }
    return kSteamEvent;
}

// The request owns the DownloadResult it was created with, and this is its release function.
void FreeDownload(HTTP_REQ_CONTEXT* request) {
    delete static_cast<DownloadResult*>(request->m_UserData);
    request->m_UserData = nullptr;
}

// Shared by the three public downloads. The id comes back whether the download is sent now or
// queued, and the scores follow in an event that carries the same id.
int32_t DownloadScores(const char* name, int32_t kind, int32_t start, int32_t end) {
    if (!LoggedOn()) {
        g_OutputConsole.Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // Created before the lookup, because a queued download needs the id too: the queue stores that
    // and not the pointer.
    auto* request = MEM_NEW(HTTP_REQ_CONTEXT, nullptr, 0, Steam_LeaderboardDownloadToText, FreeDownload, new DownloadResult,
                            true);
    const std::string board = BoardName(name);
    SteamLeaderboard_t handle = 0;
    if (LookUp(board, &handle)) {
        Download(handle, kind, start, end, request->m_Id);
    } else {
        QueuedRequest queued;
        queued.name = board;
        queued.kind = kind;
        queued.start = start;
        queued.end = end;
        queued.requestId = request->m_Id;
        g_LeaderboardRequests.insert(g_LeaderboardRequests.begin(), std::move(queued));
    }
    return request->m_Id;
}

// Up to 256 bytes of the buffer as detail words, the last one padded with
// zero bytes.
std::vector<int32_t> ScoreDetails(int32_t bufferIndex) {
    std::vector<int32_t> details;
    // A negative index is the way to ask for no details, so it is not reported, unlike an index
    // without a buffer.
    if (bufferIndex < 0) return details;
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        g_OutputConsole.Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return details;
    }
    int32_t size = buffer->GetUsedSize();
    if (size < 1) return details;
    if (size > kMaxDetailBytes) {
        g_OutputConsole.Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", size);
        size = kMaxDetailBytes;
    }
    // Rounds up to whole words: 10 bytes give (10 + 3) / 4 = 3 words, whose last 2 bytes stay
    // zero. The largest size, 256, gives 64.
    details.assign(size_t(size + 3) / 4, 0);
    std::memcpy(details.data(), buffer->GetDataPtr(), size_t(size));
    return details;
}

}  // namespace

void Steam_Leaderboards_Init() {
    // Starting again drops whatever an earlier start left behind.
    Steam_Leaderboards_Shutdown();
    g_LeaderboardTable.reserve(64);
}

void Steam_Leaderboards_Shutdown() {
    // Handlers go first, so that no answer is left to come in for the tables cleared below. The
    // post id counter is not reset, so ids keep rising across restarts.
    LiveHandler::DeleteAll();
    g_LeaderboardTable.clear();
    g_LeaderboardRequests.clear();
}

int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
    if (!LoggedOn()) {
        g_OutputConsole.Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    const std::string boardName = BoardName(name);
    Board* board = FindBoard(boardName);
    if (!board) {
        g_LeaderboardTable.push_back(Board{0, boardName, false, false});
        board = &g_LeaderboardTable.back();
    }
    // A create already sent is not repeated, so a second call with another sort method or display
    // type changes nothing and still returns 1.
    if (board->found || board->createRequested) return 1;
    board->createRequested = true;
    (new FindHandler(boardName, true, sortMethod, displayType))->Send();
    return 1;
}

int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex) {
    if (!LoggedOn()) {
        g_OutputConsole.Output("Upload score failed: must be logged on\n");
        return -1;
    }
    // The buffer is copied now, so the game may change or delete it while the upload waits in the
    // queue.
    std::vector<int32_t> details = ScoreDetails(bufferIndex);
    const std::string board = BoardName(name);
    // Numbered before the lookup, so a queued upload reports under the id returned here.
    const int32_t postId = s_nextPostId++;
    SteamLeaderboard_t handle = 0;
    if (LookUp(board, &handle)) {
        Upload(handle, score, details, postId);
    } else {
        QueuedRequest queued;
        queued.name = board;
        queued.isUpload = true;
        queued.score = score;
        queued.postId = postId;
        queued.details = std::move(details);
        g_LeaderboardRequests.insert(g_LeaderboardRequests.begin(), std::move(queued));
    }
    return postId;
}

int32_t Steam_DownloadScores(const char* name, int32_t start, int32_t end) {
    return DownloadScores(name, kGlobal, start, end);
}
// Steam counts this range from the user's own place, so -4 to 5 asks for ten entries with the user
// among them.
int32_t Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end) {
    return DownloadScores(name, kAroundUser, start, end);
}
// Steam ignores the range for friends, hence the zeros.
int32_t Steam_DownloadFriendsScores(const char* name) { return DownloadScores(name, kFriends, 0, 0); }
