// The platform store that in-app purchases go through: five operations,
// each answered later (or at once, on any thread) through the entry points
// the purchase component hands the store. This platform has no store: its
// store answers every activation with "unavailable" and does nothing else.
#pragma once

#include <cstdint>

// Where a store sends its answers. The texts are JSON.
struct AppStoreAnswers {
    void (*storeStatus)(int32_t status);  // 0: available
    void (*productData)(const char* json);
    void (*purchaseData)(const char* json);
    void (*consumeData)(const char* json);
    void (*restoreResult)(int32_t result);
};

class AppStore {
public:
    virtual ~AppStore() = default;
    virtual void Activate(const AppStoreAnswers& answers) = 0;
    virtual void Acquire(const AppStoreAnswers& answers, const char* product, const char* payload,
                         int32_t purchaseIndex) = 0;
    virtual void Consume(const AppStoreAnswers& answers, const char* product) = 0;
    virtual void RequestProduct(const AppStoreAnswers& answers, const char* product) = 0;
    virtual void Restore(const AppStoreAnswers& answers) = 0;
};

// The store of this platform.
AppStore& AppStore_Platform();
