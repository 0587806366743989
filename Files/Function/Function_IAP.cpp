// The iap_ builtins: the game's catalogue, its billing requests and what it
// reads of products and purchases. The store's answers arrive as event
// other 66 (IAP_ProcessEvents).
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/IAP/IAP.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

namespace {

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// The catalogue from a list of product maps (negative entries skipped).
void ProductsFromList(int32_t listIndex) {
    // A list that doesn't exist adds no products; F_IapActivate queues its request all the same.
    CDS_List* list = DsList_Lookup(listIndex);
    if (!list) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const double map = RValue_ToReal(list->GetValue(i));
        if (map < 0) continue;
        IAP_ProductFromMap(IAP_Product(IAP_AppendProduct()), int32_t(map));
    }
}

// The catalogue from JSON text: each member a product whose id is the
// member's name, filled from the member's object when it is one.
void ProductsFromJson(const char* text) {
    // The map exists only to be walked here: its entries fill the products, and it is destroyed at
    // the end.
    const int32_t map = Json_TextToDsMap(text, -1);
    CDS_Map* entries = DsMap_Lookup(map);
    if (!entries) return;
    for (DsMapEntry* e = entries->FindFirst(); e; e = entries->Next(e)) {
        IAPProduct& product = IAP_Product(IAP_AppendProduct());
        // The name is stored before the member's object is applied to the same product, so a
        // member that is no object still leaves a product with an id.
        if (e->key.Kind() == VALUE_STRING && RValue_GetString(&e->key)) product.id = RValue_GetString(&e->key);
        const double inner = RValue_ToReal(&e->value);
        // A string is ruled out by its kind, as text such as "5" could otherwise pass for map 5; a
        // negative number is no map either.
        if (e->value.Kind() != VALUE_STRING && inner >= 0) IAP_ProductFromMap(product, int32_t(inner));
    }
    DsTable_Destroy(DS_KIND_MAP, map);
}

void F_IapActivate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    // The kind of the argument picks the source: text is parsed as JSON, and anything else is read
    // as a list index.
    if (args[0].Kind() == VALUE_STRING) ProductsFromJson(RValue_GetString(&args[0]));
    else ProductsFromList(Real_TruncateToInt32(RValue_ToReal(&args[0])));
    IAP_QueueRequest(IAPRequestType::Activate);
}

void F_IapStatus(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, IAP_StoreState()); }

// The product argument as the log names it.
std::string ProductName(RValue* product) {
    // The text has to be freed here, so it is copied into the string first; null becomes an empty
    // name.
    char* text = RValue_ToText(product);
    std::string name = text ? text : "";
    MEM_FREE(text);
    return name;
}

void F_IapAcquire(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is -1 until a purchase slot exists, so an unknown product is both logged and seen
    // by the script.
    SetReal(result, -1);
    const char* payload = QBGetString(args, 1);
    const int32_t index = IAP_FindProduct(&args[0]);
    if (index < 0) {
        g_ErrorConsole.Output("BILLING(R): Error, product %s does not exist\n", ProductName(&args[0]).c_str());
        return;
    }
    const IAPProduct& product = IAP_Product(index);
    // The purchase is recorded before the request is queued, because the request carries its slot;
    // the script gets the same slot back.
    const int32_t slot = IAP_NewPurchase(product.id);
    IAP_QueueRequest(IAPRequestType::Acquire, product.id.value_or(""), payload ? payload : "", slot);
    SetReal(result, slot);
}

void F_IapConsume(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    const int32_t index = IAP_FindProduct(&args[0]);
    if (index < 0) {
        g_ErrorConsole.Output("BILLING(R): Error, product %d does not exist\n", -1);
        return;
    }
    IAP_QueueRequest(IAPRequestType::Consume, IAP_Product(index).id.value_or(""));
}

void F_IapIsPurchased(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, IAP_IsPurchased(QBGetString(args, 0)) ? 1 : 0);
}

void F_IapEnumerateProducts(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    const int32_t list = Real_TruncateToInt32(RValue_ToReal(&args[0]));
    // A missing list is reported before the catalogue is walked, and the result is 0 either way.
    if (!DsList_Lookup(list)) return Ds_ReportNoIndex();
    // Each product adds one entry, in catalogue order; one without an id adds empty text, so the
    // number of entries added matches IAP_ProductCount.
    for (int32_t i = 0; i < IAP_ProductCount(); ++i) DsList_AddString(list, IAP_Product(i).id.value_or("").c_str());
}

void F_IapRestoreAll(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, 0);
    IAP_QueueRequest(IAPRequestType::Restore);
}

// What the store has said so far; an unconfirmed product is asked about.
void F_IapProductDetails(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    const int32_t index = IAP_FindProduct(&args[0]);
    if (index < 0) return;
    const IAPProduct& product = IAP_Product(index);
    // The map is filled right after queueing, without waiting, so a script that wants the
    // confirmed details has to ask again once the store has answered.
    if (!product.verified) IAP_QueueRequest(IAPRequestType::ProductDetails, product.id.value_or(""));
    IAP_ProductToMap(IAP_Product(index), Real_TruncateToInt32(RValue_ToReal(&args[1])));
    // 1 says that the catalogue has the product, even if the store has yet to confirm it.
    SetReal(result, 1);
}

void F_IapPurchaseDetails(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    const IAPPurchase* purchase = IAP_FindPurchase(&args[0]);
    if (!purchase) return;
    IAP_PurchaseToMap(*purchase, Real_TruncateToInt32(RValue_ToReal(&args[1])));
    SetReal(result, 1);
}

// Shared by the retired names, which stay in the table with their own argument counts; whatever is
// passed is ignored, the script gets 0 and a message is shown.
void F_IapDeprecated(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, 0);
    ShowErrorMessage("IAP routine has been deprecated", true);
}

struct Entry {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
};

// Registration order is part of the builtin ids.
const Entry kIapBuiltins[] = {
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_store_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 2},
    {"iap_consume", F_IapConsume, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"iap_product_details", F_IapProductDetails, 2},
    {"iap_purchase_details", F_IapPurchaseDetails, 2},
    {"iap_event_queue", F_IapDeprecated, 0},
    {"iap_product_status", F_IapDeprecated, 1},
    {"iap_is_downloaded", F_IapDeprecated, 1},
    {"iap_product_files", F_IapDeprecated, 2},
    {"iap_files_purchased", F_IapDeprecated, 0},
};

}  // namespace

void InitIAPFunctions() {
    // Walks the table from top to bottom, so a new builtin placed between two others would shift
    // the ids that follow.
    for (const Entry& e : kIapBuiltins) Function_Add(e.name, e.handler, e.argc, true);
}
