/*
 * Carries billing requests from the game to the platform store and turns the store's answers into
 * game events. IAP_QueueRequest looks at g_IAPStoreState and either hands a request to Execute,
 * defers it or drops it. The store answers through the IAP_On functions, which may run on any
 * thread and so just append to g_IAPEventQueue under g_EventLock. IAP_ProcessEvents later empties
 * that queue, lets HandleEvent update the catalogue, the purchases and the state, and raises one
 * event per answer. An answer that frees the store also sends the next deferred request. The
 * state, the catalogue, the purchases and the deferred queue have no lock, so they must stay on
 * the thread that processes events.
 */
#include "Files/IAP/IAP.h"

#include <json-c/json.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Object/Event.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Host/Store/AppStore.h"
#include "Platform/MemoryManager.h"

namespace {

// An index stays valid until shutdown because products are only appended, but a reference into the
// vector does not survive an append that reallocates.
std::vector<IAPProduct> g_IAPProducts;
// A consumed purchase empties its slot instead of being erased, so the indexes of later purchases
// do not shift. The unique_ptr also keeps a purchase's address fixed while the vector grows.
std::vector<std::unique_ptr<IAPPurchase>> g_IAPPurchases;  // null: consumed
int32_t g_IAPStoreState = kIAPNotActivated;
AppStore* g_Store = nullptr;

// Owns copies of its texts, since a deferred request outlives the call that made it.
struct Request {
    IAPRequestType type;
    std::string product, payload;
    int32_t purchaseIndex;
};
std::deque<Request> g_IAPDeferredRequests;

// One answer of the store; the JSON texts are parsed when they arrive.
struct Answer {
    // 0 store status, 1 product, 2 purchase, 3 consumption, 4 restore result; the game sees the
    // same number as "type" in the event's map.
    int32_t type;
    double number;  // the status, or the restore's result
    // Owned by the answer and null for types 0 and 4. Whoever takes the answer off the queue must
    // release it once.
    json_object* json;
};
// "comsiapevents": the store may answer on any thread.
std::mutex g_EventLock;
std::deque<Answer> g_IAPEventQueue;

// Looked up again for each request, so a store set through IAP_SetStore takes effect with the next
// one.
AppStore& Store() { return g_Store ? *g_Store : AppStore_Platform(); }

// Filled by position: the order must follow the members of AppStoreAnswers.
const AppStoreAnswers kAnswers = {IAP_OnStoreStatus, IAP_OnProductData, IAP_OnPurchaseData, IAP_OnConsumeData,
                                  IAP_OnRestoreResult};

// Two missing texts do not count as equal; otherwise purchases without an order id would all be
// taken for the same one.
bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && *a == *b;
}

// Marks the store as occupied before calling it, so that later requests are deferred or dropped
// until an answer is processed. An Acquire from idle, for example, takes the state from 1 to 2,
// and the purchase answer brings it back to 1 through StoreFree.
void Execute(const Request& request) {
    switch (request.type) {
        case IAPRequestType::Activate: g_IAPStoreState = kIAPActivating; break;
        case IAPRequestType::Acquire:
        case IAPRequestType::Consume:
        case IAPRequestType::ProductDetails: g_IAPStoreState = kIAPBusy; break;
        case IAPRequestType::Restore: g_IAPStoreState = kIAPRestoring; break;
    }
    // The text pointers passed below belong to the request, which is a local of the caller; they
    // are good only for the duration of the call.
    AppStore& store = Store();
    switch (request.type) {
        case IAPRequestType::Activate: store.Activate(kAnswers); break;
        case IAPRequestType::Acquire:
            store.Acquire(kAnswers, request.product.c_str(), request.payload.c_str(), request.purchaseIndex);
            break;
        case IAPRequestType::Consume: store.Consume(kAnswers, request.product.c_str()); break;
        case IAPRequestType::ProductDetails: store.RequestProduct(kAnswers, request.product.c_str()); break;
        case IAPRequestType::Restore: store.Restore(kAnswers); break;
    }
}

// The store is free again: one deferred request may go.
void StoreFree() {
    // Idle is set first and stands if nothing waits; otherwise Execute changes it again at once.
    // With two requests deferred, this answer sends the first and the answer to that one sends the
    // second.
    g_IAPStoreState = kIAPIdle;
    if (g_IAPDeferredRequests.empty()) return;
    // Moved out before the pop, which destroys the queue's element.
    Request next = std::move(g_IAPDeferredRequests.front());
    g_IAPDeferredRequests.pop_front();
    g_ErrorConsole.Output("BILLING: Executing deferred request=%d\n", int(next.type));
    Execute(next);
}

// Takes over the caller's reference to json. The lock is held just for the append.
void Queue(int32_t type, double number, json_object* json) {
    std::lock_guard<std::mutex> hold(g_EventLock);
    g_IAPEventQueue.push_back({type, number, json});
}

// The JSON answers; text that does not parse queues nothing. Purchase and
// consumption texts carry receipts and tokens, so only their size is logged.
void QueueJson(int32_t type, const char* text, const char* what, bool secret) {
    json_object* json = Json_ParseWhole(text);
    // An array or a bare value is refused even though it parses, because the handlers look up
    // members by name. json_object_put accepts the null of a failed parse.
    if (!json || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
        if (secret)
            g_ErrorConsole.Output("BILLING: FATAL ERROR %s data malformed (%zu bytes)\n", what,
                                  text ? std::strlen(text) : size_t(0));
        else
            g_ErrorConsole.Output("BILLING: FATAL ERROR %s data malformed %s\n", what, text ? text : "");
        return;
    }
    Queue(type, 0, json);
}

// A string member, its name compared without regard to case.
const char* Member(json_object* json, const char* name) {
    // The first string member with a matching name wins; a match of another type is passed over,
    // so a numeric price counts as missing. The text belongs to json and goes when json is
    // released.
    json_object_object_foreach(json, key, value) {
        if (strcasecmp(key, name) == 0 && json_object_is_type(value, json_type_string))
            return json_object_get_string(value);
    }
    return nullptr;
}
json_object* AnyMember(json_object* json, const char* name) {
    // json-c represents a JSON null as a null pointer, so such a member looks the same as a
    // missing one and the caller keeps its default.
    json_object_object_foreach(json, key, value) {
        if (strcasecmp(key, name) == 0) return value;
    }
    return nullptr;
}
std::optional<std::string> OptionalText(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Members present in the JSON replace the product's; others stay.
void ProductFromJson(IAPProduct& product, json_object* json) {
    if (const char* t = Member(json, "productId")) product.id = t;
    if (const char* t = Member(json, "title")) product.title = t;
    if (const char* t = Member(json, "price")) product.price = t;
    if (const char* t = Member(json, "description")) product.description = t;
    if (const char* t = Member(json, "type")) product.type = t;
}

// The purchase's fields, and the slot the answer names (-1 for none).
int32_t PurchaseFromJson(IAPPurchase& purchase, json_object* json) {
    // Texts that are missing become empty optionals, while missing numbers keep the defaults of
    // IAPPurchase, such as state -2.
    purchase.orderId = OptionalText(Member(json, "orderId"));
    purchase.productId = OptionalText(Member(json, "productId"));
    purchase.token = OptionalText(Member(json, "purchaseToken"));
    purchase.payload = OptionalText(Member(json, "developerPayload"));
    purchase.receipt = OptionalText(Member(json, "receipt"));
    if (json_object* v = AnyMember(json, "purchaseState")) purchase.state = json_object_get_int(v);
    // Goes through 64 bits because converting a double beyond the int32_t range directly is
    // undefined. Values up to 2147483647 arrive unchanged.
    if (json_object* v = AnyMember(json, "purchaseTime")) purchase.time = int32_t(int64_t(json_object_get_double(v)));
    if (json_object* v = AnyMember(json, "response")) purchase.response = json_object_get_int(v);
    json_object* index = AnyMember(json, "purchaseIndex");
    return index ? json_object_get_int(index) : -1;
}

bool Occupied(int32_t slot) {
    return slot >= 0 && slot < int32_t(g_IAPPurchases.size()) && g_IAPPurchases[size_t(slot)];
}

// Which slot a purchase answer fills: the one the request named when it
// holds the same product, else the one with the same order, else the
// purchased one of the same product, else a new one.
int32_t SlotForAnswer(int32_t named, const IAPPurchase& fresh) {
    // Needs fresh.productId, which HandlePurchaseData checks first. Say slot 0 holds order A for
    // "gem" with state 0, and slot 1 a new purchase of "coins". An answer naming slot 1 for
    // "coins" fills 1; one naming no slot but order A fills 0; one for "gem" with neither also
    // fills 0; one for "hat" with neither gets a new slot, 2.
    if (Occupied(named)) {
        const auto& held = g_IAPPurchases[size_t(named)]->productId;
        if (held && strcasecmp(held->c_str(), fresh.productId->c_str()) == 0) return named;
    }
    for (size_t i = 0; i < g_IAPPurchases.size(); ++i)
        if (g_IAPPurchases[i] && SameText(g_IAPPurchases[i]->orderId, fresh.orderId)) return int32_t(i);
    // State 0 is required here, so a slot still waiting for its answer (state -2) is not taken by
    // product alone.
    for (size_t i = 0; i < g_IAPPurchases.size(); ++i)
        if (g_IAPPurchases[i] && g_IAPPurchases[i]->state == 0 && SameText(g_IAPPurchases[i]->productId, fresh.productId))
            return int32_t(i);
    return IAP_NewPurchase(fresh.productId);
}

void HandleProductData(int32_t map, json_object* json) {
    // Parsed into a separate record first, so that members absent from the answer can be told from
    // those present.
    IAPProduct fresh;
    ProductFromJson(fresh, json);
    int32_t index = -1;
    if (fresh.id) {
        for (size_t i = 0; i < g_IAPProducts.size() && index < 0; ++i)
            if (SameText(g_IAPProducts[i].id, fresh.id)) index = int32_t(i);
        if (index < 0) index = IAP_AppendProduct();
        // Taken after the append, which may move the products and would leave an earlier reference
        // dangling.
        IAPProduct& product = g_IAPProducts[size_t(index)];
        // If the catalogue has price "0.99" and the answer brings just an id and a title, the
        // price stays "0.99".
        for (auto field : {&IAPProduct::id, &IAPProduct::title, &IAPProduct::description, &IAPProduct::price,
                           &IAPProduct::type})
            if (fresh.*field) product.*field = fresh.*field;
        product.verified = true;
        DsMap_AddString(map, "product", fresh.id->c_str());
    } else {
        // Without an id nothing is stored, and the game gets the number 0 as product and -1 as
        // index.
        DsMap_AddReal(map, "product", 0);
    }
    DsMap_AddReal(map, "index", index);
    // Product answers that come during activation leave the state alone; the status answer ends
    // the activation.
    if (g_IAPStoreState != kIAPActivating) StoreFree();
}

void HandlePurchaseData(int32_t map, json_object* json) {
    IAPPurchase fresh;
    int32_t index = PurchaseFromJson(fresh, json);
    if (fresh.productId) {
        // The whole record is replaced, unlike a product's: a field missing from this answer is
        // cleared in the slot too. Without a product id nothing is stored and the index reported
        // is the one the answer named.
        index = SlotForAnswer(index, fresh);
        *g_IAPPurchases[size_t(index)] = fresh;
    }
    DsMap_AddReal(map, "index", index);
    DsMap_AddReal(map, "response", fresh.response);
    // A restore can bring several purchases, so its closing result (type 4) frees the store rather
    // than each purchase.
    if (g_IAPStoreState != kIAPActivating && g_IAPStoreState != kIAPRestoring) StoreFree();
}

void HandleConsumeData(int32_t map, json_object* json) {
    const char* product = Member(json, "productId");
    const char* token = Member(json, "token");
    // The member's text: a JSON true reads "true" as well.
    json_object* consumedValue = AnyMember(json, "consumed");
    const char* consumedText = consumedValue ? json_object_get_string(consumedValue) : nullptr;
    const bool consumed = consumedText && strcasecmp(consumedText, "true") == 0;
    if (product && consumed) {
        g_ErrorConsole.Output("BILLING(R): Product %s has been consumed\n", product);
        for (size_t i = 0; i < g_IAPPurchases.size(); ++i) {
            const IAPPurchase* p = g_IAPPurchases[i].get();
            // Product and token must both match exactly; a token missing on either side matches
            // nothing. The loop goes on after a hit, so every matching slot is emptied.
            if (p && p->productId && *p->productId == product && p->token && token && *p->token == token) {
                g_ErrorConsole.Output("BILLING(R): Invalidating purchase %d\n", int(i));
                g_IAPPurchases[i].reset();
            }
        }
    }
    if (product) DsMap_AddString(map, "product", product);
    else DsMap_AddReal(map, "product", 0);
    DsMap_AddReal(map, "consumed", consumed ? 1 : 0);
    // Runs whether or not the product was consumed, since the request has been answered either
    // way.
    StoreFree();
}

void HandleEvent(const Answer& answer, int32_t map) {
    switch (answer.type) {
        case 0:
            DsMap_AddReal(map, "status", answer.number);
            // Any status but 0 means the store cannot be used. Deferred requests stay in their
            // queue, because StoreFree is what sends them.
            if (answer.number != 0) g_IAPStoreState = kIAPUnavailable;
            else StoreFree();
            break;
        case 1: HandleProductData(map, answer.json); break;
        case 2: HandlePurchaseData(map, answer.json); break;
        case 3: HandleConsumeData(map, answer.json); break;
        case 4:
            DsMap_AddReal(map, "result", answer.number);
            StoreFree();
            break;
        default: break;
    }
}

// The key is a temporary value freed right after the search. The result points into the map's
// entry, so use it before the map changes.
const RValue* MapValue(CDS_Map* map, const char* key) {
    RValue k;
    RValue_InitString(&k, key);
    DsMapEntry* entry = map->Find(&k);
    RValue_Free(&k);
    return entry ? &entry->value : nullptr;
}
const char* MapText(CDS_Map* map, const char* key) {
    const RValue* v = MapValue(map, key);
    return v && v->Kind() == VALUE_STRING ? RValue_GetString(v) : nullptr;
}

}  // namespace

int32_t IAP_StoreState() { return g_IAPStoreState; }
int32_t IAP_ProductCount() { return int32_t(g_IAPProducts.size()); }
// Does no range check; the index must come from IAP_FindProduct, IAP_AppendProduct or a loop up to
// the count.
IAPProduct& IAP_Product(int32_t index) { return g_IAPProducts[size_t(index)]; }
int32_t IAP_AppendProduct() {
    g_IAPProducts.emplace_back();
    return int32_t(g_IAPProducts.size()) - 1;
}

int32_t IAP_FindProduct(const RValue* product) {
    if (product->Kind() == VALUE_STRING) {
        const char* id = RValue_GetString(product);
        for (size_t i = 0; id && i < g_IAPProducts.size(); ++i)
            if (g_IAPProducts[i].id && *g_IAPProducts[i].id == id) return int32_t(i);
        return -1;
    }
    const double index = RValue_ToReal(product);
    // Compared as a double before the conversion, so huge values and NaN give -1. With three
    // products, 2.9 gives 2 while 3 and -0.5 give -1.
    return index >= 0 && index < double(g_IAPProducts.size()) ? int32_t(index) : -1;
}

IAPPurchase* IAP_FindPurchase(const RValue* purchase) {
    if (purchase->Kind() == VALUE_STRING) {
        const char* order = RValue_GetString(purchase);
        for (auto& p : g_IAPPurchases)
            if (p && order && p->orderId && *p->orderId == order) return p.get();
        return nullptr;
    }
    const double index = RValue_ToReal(purchase);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(index >= 0 && index < double(g_IAPPurchases.size()))) return nullptr;
    return g_IAPPurchases[size_t(index)].get();
}

int32_t IAP_NewPurchase(const std::optional<std::string>& productId) {
    auto purchase = std::make_unique<IAPPurchase>();
    purchase->productId = productId;
    // With slots 0 and 2 held and 1 consumed, the new purchase gets index 1; an index kept from a
    // consumed purchase may therefore later name another one.
    for (size_t i = 0; i < g_IAPPurchases.size(); ++i)
        if (!g_IAPPurchases[i]) {
            g_IAPPurchases[i] = std::move(purchase);
            return int32_t(i);
        }
    g_IAPPurchases.push_back(std::move(purchase));
    return int32_t(g_IAPPurchases.size()) - 1;
}

bool IAP_IsPurchased(const char* productId) {
    // State 0 is what counts as purchased, so a slot made for a request still under way (-2) does
    // not.
    for (const auto& p : g_IAPPurchases)
        if (p && productId && p->productId && *p->productId == productId && p->state == 0) return true;
    return false;
}

void IAP_ProductFromMap(IAPProduct& product, int32_t mapIndex) {
    CDS_Map* map = DsMap_Lookup(mapIndex);
    if (!map) return;
    // Keys that are missing or not strings leave the product's field as it was.
    for (auto [key, field] : {std::pair{"id", &IAPProduct::id}, std::pair{"title", &IAPProduct::title},
                              std::pair{"description", &IAPProduct::description}})
        if (const char* text = MapText(map, key)) product.*field = text;
    if (const RValue* price = MapValue(map, "price")) {
        if (price->Kind() == VALUE_STRING) {
            product.price = OptionalText(RValue_GetString(price));
        } else if (price->Kind() == VALUE_REAL) {
            char text[64];
            // 1.5 becomes "1.50". A number too long for the buffer is cut off by snprintf, not
            // written past the end.
            std::snprintf(text, sizeof text, "%.2f", price->val.real);
            product.price = text;
        }
    }
    if (const char* type = MapText(map, "type")) product.type = type;
    else if (const char* itemType = MapText(map, "itemType")) product.type = itemType;
}

void IAP_ProductToMap(const IAPProduct& product, int32_t map) {
    DsMap_Clear(map);
    // The id is written even when missing, as an empty string; the other texts are left out, so
    // the game can test whether the key exists.
    DsMap_AddString(map, "id", product.id ? product.id->c_str() : "");
    for (auto [key, field] : {std::pair{"title", &IAPProduct::title}, std::pair{"description", &IAPProduct::description},
                              std::pair{"price", &IAPProduct::price}, std::pair{"type", &IAPProduct::type}})
        if (product.*field) DsMap_AddString(map, key, (product.*field)->c_str());
    DsMap_AddReal(map, "verified", product.verified ? 1 : 0);
}

void IAP_PurchaseToMap(const IAPPurchase& purchase, int32_t map) {
    DsMap_Clear(map);
    // Here every text key is present, with an empty string for a missing one, unlike in
    // IAP_ProductToMap.
    for (auto [key, field] : {std::pair{"product", &IAPPurchase::productId}, std::pair{"order", &IAPPurchase::orderId},
                              std::pair{"receipt", &IAPPurchase::receipt}, std::pair{"payload", &IAPPurchase::payload},
                              std::pair{"token", &IAPPurchase::token}})
        DsMap_AddString(map, key, purchase.*field ? (purchase.*field)->c_str() : "");
    DsMap_AddReal(map, "status", purchase.state);
    DsMap_AddReal(map, "time", purchase.time);
    DsMap_AddReal(map, "response", purchase.response);
}

void IAP_QueueRequest(IAPRequestType type, const std::string& product, const std::string& payload,
                      int32_t purchaseIndex) {
    Request request{type, product, payload, purchaseIndex};
    const bool activate = type == IAPRequestType::Activate;
    switch (g_IAPStoreState) {
        case kIAPNotActivated:
        // Nothing but an activation can go out from these two states, and a failed activation may
        // be tried again.
        case kIAPUnavailable:
            if (activate) Execute(request);
            else g_ErrorConsole.Output("BILLING: Request ignored; Store is not available\n");
            break;
        case kIAPActivating:
        // Deferred requests go out in the order they came, one for each answer that frees the
        // store.
        case kIAPBusy:
            g_ErrorConsole.Output("BILLING: Request deferred, store isn't available right now\n");
            g_IAPDeferredRequests.push_back(std::move(request));
            break;
        case kIAPIdle:
            if (activate) g_ErrorConsole.Output("BILLING: Activate request ignored; Store has already loaded\n");
            else Execute(request);
            break;
        default: break;  // restoring: dropped
    }
}

// Like the other answer functions, it leaves the store state alone; the change waits for
// IAP_ProcessEvents, which keeps the state on one thread.
void IAP_OnStoreStatus(int32_t status) { Queue(0, status, nullptr); }
void IAP_OnProductData(const char* json) { QueueJson(1, json, "Product details", false); }
void IAP_OnPurchaseData(const char* json) { QueueJson(2, json, "Purchase", true); }
void IAP_OnConsumeData(const char* json) { QueueJson(3, json, "Consume", true); }
void IAP_OnRestoreResult(int32_t result) { Queue(4, result, nullptr); }

void IAP_ProcessEvents() {
    std::deque<Answer> answers;
    {
        // The queue is emptied in one swap and the lock dropped before anything is handled.
        // HandleEvent may send a deferred request, and a store answering within that call would
        // lock this non-recursive mutex again. Answers that arrive during the loop wait for the
        // next call.
        std::lock_guard<std::mutex> hold(g_EventLock);
        answers.swap(g_IAPEventQueue);
    }
    for (Answer& answer : answers) {
        const int32_t map = DsMap_Create();
        DsMap_AddReal(map, "type", answer.type);
        HandleEvent(answer, map);
        // Released once HandleEvent is done, so the texts its handlers took from the JSON must not
        // be used from here on.
        json_object_put(answer.json);
        answer.json = nullptr;
        // Must be read before the event, while the slot surely still holds this map.
        const uint64_t serial = DsTable_Serial(DS_KIND_MAP, map);
        g_IapData = map;
        Event_PerformListed(EVENT_OTHER, kIAPEvent);
        // As after every asynchronous event: a map the game destroyed itself is
        // gone already, and one it made since in the same slot is its own.
        if (DsTable_Serial(DS_KIND_MAP, map) == serial) DsMap_Destroy(map);
    }
}

// The pointer is kept without ownership; the store must outlive its use here.
void IAP_SetStore(AppStore* store) { g_Store = store; }

void IAP_Shutdown() {
    std::deque<Answer> answers;
    {
        // Answers still waiting are taken out under the lock, then released without raising an
        // event.
        std::lock_guard<std::mutex> hold(g_EventLock);
        answers.swap(g_IAPEventQueue);
    }
    for (Answer& answer : answers) json_object_put(answer.json);
    g_IAPDeferredRequests.clear();
    g_IAPProducts.clear();
    g_IAPPurchases.clear();
    // Back to the starting state, in which requests are ignored until the next activation.
    g_IAPStoreState = kIAPNotActivated;
    g_IapData = -1;
}
