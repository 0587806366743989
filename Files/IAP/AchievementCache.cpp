#include "Files/IAP/AchievementCache.h"

#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"

bool g_AchievementsAvailable = false;

namespace {

enum class SendState { Idle, Waiting, Succeeded, Failed, Pausing };

// "comsachievementcache": the list and the state machine; held by the tick
// and by the service's answer, which may arrive on another thread.
std::recursive_mutex g_CacheLock;
std::list<AchievementPost> g_Posts;
bool g_Dirty = false;
SendState g_State = SendState::Idle;
int32_t g_Countdown = 0;
const AchievementService* g_Service = nullptr;

void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetUint32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void SaveLocked() {
    std::vector<uint8_t> bytes;
    for (const AchievementPost& p : g_Posts) {
        PutUint32(bytes, p.type);
        bytes.insert(bytes.end(), p.name.begin(), p.name.end());
        bytes.push_back(0);
        PutUint32(bytes, p.value);
    }
    // An empty list empties the file too: the posts that left the list are
    // not sent again at the next start.
    if (!bytes.empty() || LoadSave_SaveFileExists(AchievementCache_FileName().c_str()))
        LoadSave_WriteFile(AchievementCache_FileName().c_str(), bytes.data(), int32_t(bytes.size()));
    g_Dirty = false;
}

bool AddLocked(uint32_t type, const char* name, uint32_t value) {
    if (int32_t(g_Posts.size()) > kAchievementCacheMax) return false;
    g_Posts.push_back({type, name ? name : "", value});
    g_Dirty = true;
    SaveLocked();
    return true;
}

// The head post leaves the list (sent, or of a type nobody sends).
void DropHeadLocked() {
    if (!g_Posts.empty()) g_Posts.pop_front();
    g_Dirty = true;
    SaveLocked();
}

}  // namespace

void Achievement_SetService(const AchievementService* service) { g_Service = service; }

std::string AchievementCache_FileName() { return std::string(Platform_GetPlayerDirectory()) + "achievementcache.dat"; }

bool AchievementCache_Add(uint32_t type, const char* name, uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    return AddLocked(type, name, value);
}

void AchievementCache_Save() {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    if (!g_Posts.empty() || g_Dirty) SaveLocked();
}

void AchievementCache_Load() {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    if (!g_Posts.empty()) return;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), &size);
    if (!bytes) return;
    // A last entry cut short (no zero after its name, or no whole value) is
    // dropped: nothing is read past the file's end.
    int32_t at = 0;
    while (size - at >= 4) {
        uint32_t type = GetUint32(bytes + at);
        const uint8_t* name = bytes + at + 4;
        const void* zero = std::memchr(name, 0, size_t(size - at - 4));
        if (!zero) break;
        int32_t nameLength = int32_t(static_cast<const uint8_t*>(zero) - name);
        int32_t valueAt = at + 4 + nameLength + 1;
        if (size - valueAt < 4) break;
        AddLocked(type, reinterpret_cast<const char*>(name), GetUint32(bytes + valueAt));
        at = valueAt + 4;
    }
    MEM_FREE(bytes);
}

void AchievementCache_Clear() {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    g_Posts.clear();
    g_Dirty = false;
    g_State = SendState::Idle;
    g_Countdown = 0;
}

void Achievement_OnPostResult(bool success) {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    if (g_State == SendState::Waiting) g_State = success ? SendState::Succeeded : SendState::Failed;
}

void Achievement_Tick() {
    std::lock_guard<std::recursive_mutex> hold(g_CacheLock);
    if (!g_AchievementsAvailable || g_Posts.empty()) return;
    switch (g_State) {
        case SendState::Idle: {
            const AchievementPost& head = g_Posts.front();
            g_State = SendState::Waiting;
            // A post that did not go out gets no answer: it fails at once
            // rather than holding the list forever.
            if (head.type == kAchievementPost) {
                if (!g_Service || !g_Service->postAchievement ||
                    !g_Service->postAchievement(head.type, head.name.c_str(), head.value))
                    Achievement_OnPostResult(false);
            } else if (head.type == 2 || head.type == 3) {
                float score;
                std::memcpy(&score, &head.value, sizeof score);
                if (!g_Service || !g_Service->postScore || !g_Service->postScore(head.type, head.name.c_str(), score))
                    Achievement_OnPostResult(false);
            } else {
                DropHeadLocked();
                g_Countdown = kAchievementRetrySteps;
                g_State = SendState::Pausing;
            }
            break;
        }
        case SendState::Waiting: break;
        case SendState::Succeeded:
            DropHeadLocked();
            g_State = SendState::Idle;
            break;
        case SendState::Failed:
            // Retried after the posts behind it.
            g_Countdown = kAchievementRetrySteps;
            g_State = SendState::Pausing;
            g_Posts.splice(g_Posts.end(), g_Posts, g_Posts.begin());
            g_Dirty = true;
            SaveLocked();
            break;
        case SendState::Pausing:
            if (g_Countdown <= 0) g_State = SendState::Idle;
            else --g_Countdown;
            break;
    }
}
