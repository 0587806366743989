// In-app purchases: the game's product catalogue and its purchases, the
// billing requests passed to the platform store one at a time (requests
// that arrive while the store is busy wait their turn), and the store's
// answers, which reach the game once per frame as event other 66 with
// iap_data naming the answer's map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Files/Code/RValue.h"

class AppStore;

// The store's state: -2 not yet activated, -1 unavailable, 0 activating,
// 1 idle, 2 a request is with the store, 3 restoring purchases.
constexpr int32_t kIAPNotActivated = -2;
constexpr int32_t kIAPUnavailable = -1;
constexpr int32_t kIAPActivating = 0;
constexpr int32_t kIAPIdle = 1;
constexpr int32_t kIAPBusy = 2;
constexpr int32_t kIAPRestoring = 3;
constexpr int32_t kIAPEvent = 66;  // the "other" event subtype of the answers

enum class IAPRequestType : int32_t { Activate = 0, Acquire = 1, Consume = 2, ProductDetails = 3, Restore = 4 };

struct IAPProduct {
    std::optional<std::string> id, title, description, price, type;
    bool verified = false;  // the store has confirmed the details
};

struct IAPPurchase {
    std::optional<std::string> orderId, productId, receipt, token, payload;
    int32_t response = 0, time = 0;
    int32_t state = -2;  // 0: purchased; -2: a new slot
};

int32_t IAP_StoreState();
// Products are appended and never removed.
int32_t IAP_ProductCount();
IAPProduct& IAP_Product(int32_t index);
int32_t IAP_AppendProduct();
// A product index (a real from 0 to the count less one) or id (a string,
// the first exact match); -1 for none.
int32_t IAP_FindProduct(const RValue* product);
// A purchase index or order id; null for none or an emptied slot.
IAPPurchase* IAP_FindPurchase(const RValue* purchase);
// The first emptied slot (else a new one) holding a new purchase of the
// product; its index.
int32_t IAP_NewPurchase(const std::optional<std::string>& productId);
bool IAP_IsPurchased(const char* productId);

// Fills the product from a map's "id", "title", "description", "price" (a
// real is written with two decimals) and "type" (else "itemType").
void IAP_ProductFromMap(IAPProduct& product, int32_t map);
void IAP_ProductToMap(const IAPProduct& product, int32_t map);
void IAP_PurchaseToMap(const IAPPurchase& purchase, int32_t map);

// Passes the request to the store, defers it or drops it, by the store's state.
void IAP_QueueRequest(IAPRequestType type, const std::string& product = "", const std::string& payload = "",
                      int32_t purchaseIndex = -1);

// The store's answers; any thread.
void IAP_OnStoreStatus(int32_t status);
void IAP_OnProductData(const char* json);
void IAP_OnPurchaseData(const char* json);
void IAP_OnConsumeData(const char* json);
void IAP_OnRestoreResult(int32_t result);

// Once per frame, first in the asynchronous stage: each answer waiting is
// handled and raised as event other 66.
void IAP_ProcessEvents();

// Tests put a scripted store here; null restores the platform's.
void IAP_SetStore(AppStore* store);
// The end of a run: the catalogue, the purchases and both queues go.
void IAP_Shutdown();
