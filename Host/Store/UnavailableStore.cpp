#include "Host/Store/AppStore.h"

namespace {

// No store service exists on this machine: activation reports it
// unavailable, which leaves every other request unsent.
class UnavailableStore final : public AppStore {
public:
    void Activate(const AppStoreAnswers& answers) override {
        if (answers.storeStatus) answers.storeStatus(-1);
    }
    void Acquire(const AppStoreAnswers&, const char*, const char*, int32_t) override {}
    void Consume(const AppStoreAnswers&, const char*) override {}
    void RequestProduct(const AppStoreAnswers&, const char*) override {}
    void Restore(const AppStoreAnswers&) override {}
};

}  // namespace

AppStore& AppStore_Platform() {
    static UnavailableStore store;
    return store;
}
