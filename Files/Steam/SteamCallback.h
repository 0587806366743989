// Callback objects handed to the client: SteamCallback for a callback that
// is registered for the object's lifetime, SteamCallResult for the answer to
// one call handle. The client calls Run on the main thread inside the
// per-frame pump.
#pragma once

#include "Files/Steam/Steam.h"

// The handler gets the record, already checked for presence.
template <typename Record>
class SteamCallback final : public SteamCallbackBase {
public:
    using Handler = void (*)(const Record& record);
    SteamCallback(int id, Handler handler) : m_handler(handler) {
        m_callbackId = id;
        const SteamEntryPoints& entries = Steam_Entries();
        if (!entries.registerCallback) return;
        m_flags |= kSteamCallbackRegistered;
        entries.registerCallback(this, id);
    }
    ~SteamCallback() {
        const SteamEntryPoints& entries = Steam_Entries();
        if ((m_flags & kSteamCallbackRegistered) && entries.unregisterCallback) entries.unregisterCallback(this);
    }
    SteamCallback(const SteamCallback&) = delete;
    SteamCallback& operator=(const SteamCallback&) = delete;

    void Run(void* record, bool, SteamAPICall_t) override { Run(record); }
    void Run(void* record) override {
        if (record) m_handler(*static_cast<const Record*>(record));
    }
    int GetCallbackSizeBytes() override { return int(sizeof(Record)); }

private:
    Handler m_handler;
};

// Waits for the answer to one call at a time. OnResult may re-arm the object
// or delete it; the client forgets the call before running it.
template <typename Record>
class SteamCallResult : public SteamCallbackBase {
public:
    explicit SteamCallResult(int id) { m_callbackId = id; }
    virtual ~SteamCallResult() { Disarm(); }
    SteamCallResult(const SteamCallResult&) = delete;
    SteamCallResult& operator=(const SteamCallResult&) = delete;

    void Arm(SteamAPICall_t call) {
        Disarm();
        const SteamEntryPoints& entries = Steam_Entries();
        if (!entries.registerCallResult) return;
        m_call = call;
        m_flags |= kSteamCallbackRegistered;
        entries.registerCallResult(this, call);
    }

    void Run(void* record, bool ioFailure, SteamAPICall_t call) override {
        if (!(m_flags & kSteamCallbackRegistered) || call != m_call) return;
        m_flags &= uint8_t(~kSteamCallbackRegistered);
        static const Record kEmpty{};
        OnResult(record ? *static_cast<const Record*>(record) : kEmpty, ioFailure || !record);
    }
    void Run(void* record) override { Run(record, false, m_call); }
    int GetCallbackSizeBytes() override { return int(sizeof(Record)); }

protected:
    virtual void OnResult(const Record& record, bool ioFailure) = 0;

private:
    void Disarm() {
        const SteamEntryPoints& entries = Steam_Entries();
        if ((m_flags & kSteamCallbackRegistered) && entries.unregisterCallResult)
            entries.unregisterCallResult(this, m_call);
        m_flags &= uint8_t(~kSteamCallbackRegistered);
    }

    SteamAPICall_t m_call = 0;
};
