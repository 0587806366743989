// In-app purchases in games played in process: the platform's store, which
// is never available, and a scripted store that answers every request, so
// the catalogue, deferred requests, the store's state and the answers raised
// as event other 66 can be followed from the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/IAP/IAP.h"
#include "Host/Store/AppStore.h"
#include "tests/Files/Function/WorldGameFixture.h"

namespace {

using namespace worldgame;

// Answers each operation at once (the answers reach the game at the next
// frame) and records what it was asked.
class ScriptedStore final : public AppStore {
public:
    std::vector<std::string> asked;

    void Activate(const AppStoreAnswers& a) override {
        asked.push_back("activate");
        a.storeStatus(0);
        a.productData(R"({"productId": "gems", "TITLE": "Gem pack", "price": "0.99", "price_currency_code": "EUR"})");
    }
    void Acquire(const AppStoreAnswers& a, const char* product, const char* payload, int32_t index) override {
        asked.push_back(std::string("acquire ") + product + " " + payload + " " + std::to_string(index));
        a.purchaseData((R"({"orderId": "o-1", "productId": ")" + std::string(product) +
                        R"(", "purchaseState": 0, "purchaseTime": 1234.9, "purchaseToken": "tok", "receipt": "r",
                           "developerPayload": ")" + payload + R"(", "response": 0, "purchaseIndex": )" +
                        std::to_string(index) + "}")
                           .c_str());
    }
    void Consume(const AppStoreAnswers& a, const char* product) override {
        asked.push_back(std::string("consume ") + product);
        a.consumeData((R"({"productId": ")" + std::string(product) + R"(", "token": "tok", "consumed": "TRUE"})").c_str());
    }
    void RequestProduct(const AppStoreAnswers& a, const char* product) override {
        asked.push_back(std::string("details ") + product);
        a.productData((R"({"productId": ")" + std::string(product) + R"(", "price": "2.00"})").c_str());
    }
    // A restore also brings a purchase text the store garbled.
    void Restore(const AppStoreAnswers& a) override {
        asked.push_back("restore");
        a.purchaseData(R"({"receipt": "secret-receipt")");
        a.restoreResult(1);
    }
};

class IapGame : public WorldGameTest {
protected:
    void TearDown() override {
        WorldGameTest::TearDown();
        IAP_SetStore(nullptr);
    }

    // The controller runs create, then alarm 0 at step 3 and alarm 1 at
    // step 6; every answer of the store shows its type, its keys and the
    // store's state.
    std::string Game(const std::string& create, const std::string& alarm0 = "", const std::string& alarm1 = "") {
        std::string onIap = ShowVar("builtin.iap_data") + Do("t_log", {"\"<\""});
        for (const char* key : {"type", "status", "product", "index", "response", "consumed", "result"})
            onIap += Show("ds_map_find_value", {"builtin.iap_data", std::string("\"") + key + "\""});
        onIap += Show("iap_status") + Show("iap_is_purchased", {"\"gems\""}) + Do("t_log", {"\"|\""});
        return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code c_create\n" +
               Do("t_alarm", {"0", "3"}) + Do("t_alarm", {"1", "6"}) + create + "    exit.i\n.code c_alarm0\n" +
               alarm0 + "    exit.i\n.code c_alarm1\n" + alarm1 + "    exit.i\n.code c_iap\n" + onIap +
               "    exit.i\n[object obj_controller]\nevent create 0 = c_create\nevent alarm 0 = c_alarm0\n"
               "event alarm 1 = c_alarm1\nevent other 66 = c_iap\n[room room_one]\ninstance = obj_controller 0 0\n";
    }

    // Plays the game for n frames; what the game logged, and the consoles.
    std::string Play(const std::string& game, int frames, std::string* consoles) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool started = Start(game);
        Frames(frames);
        Finish();
        *consoles = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started);
        return Take();
    }

    static void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines) {
        size_t at = 0;
        for (const char* line : lines) {
            const size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
            at = found + 1;
        }
    }
};

const std::string u = "undefined;";

TEST_F(IapGame, ThePlatformStoreIsUnavailableAndRequestsAreIgnored) {
    const std::string create =
        Do("iap_activate", {"\"{\\\"gems\\\": {\\\"title\\\": \\\"Gem pack\\\", \\\"price\\\": 1.5}}\""}) +
        Show("iap_status") + Show("iap_acquire", {"\"gems\"", "\"p\""}) + Do("t_log", {"\"|\""});
    // Once the store said it is unavailable, requests are dropped.
    const std::string later = Show("iap_restore_all") + Show("iap_acquire", {"\"gems\"", "\"p\""}) +
                              Show("iap_status") + Do("t_log", {"\"|\""});
    std::string consoles;
    // While activating the purchase waits (its slot taken); the store says
    // it is unavailable at the next frame, and the waiting request never goes.
    EXPECT_EQ(Play(Game(create, later), 4, &consoles),
              "0;0;|;0;<;0;-1;" + u + u + u + u + u + "-1;0;|;0;1;-1;|;");
    ExpectInOrder(consoles, {"BILLING: Request deferred, store isn't available right now\n",
                             "BILLING: Request ignored; Store is not available\n",
                             "BILLING: Request ignored; Store is not available\n"});
    EXPECT_EQ(consoles.find("Executing deferred"), std::string::npos);
}

TEST_F(IapGame, AScriptedStoreTakesRequestsOneAtATimeAndAnswersAsEvents) {
    ScriptedStore store;
    IAP_SetStore(&store);
    // The catalogue as JSON: gems with a title and a real price, coins bare.
    std::string create =
        Do("iap_activate", {"\"{\\\"gems\\\": {\\\"title\\\": \\\"Gems\\\", \\\"price\\\": 1.5}, \\\"coins\\\": {}}\""}) +
        Show("iap_status") + Show("iap_acquire", {"\"gems\"", "\"p1\""}) + Show("iap_acquire", {"\"nothing\"", "\"x\""}) +
        Show("iap_consume", {"7"}) + Keep("list", "ds_list_create") + Do("iap_enumerate_products", {"global.list"}) +
        Show("ds_list_size", {"global.list"}) + Do("iap_enumerate_products", {"99"}) +
        Keep("map", "ds_map_create") + Show("iap_product_details", {"\"gems\"", "global.map"}) +
        Show("ds_map_find_value", {"global.map", "\"id\""}) + Show("ds_map_find_value", {"global.map", "\"price\""}) +
        Show("ds_map_find_value", {"global.map", "\"verified\""}) + Show("iap_product_details", {"5", "global.map"}) +
        Do("t_log", {"\"|\""});
    // Step 3: the purchase as the store confirmed it, then consumed; a restore waits its turn.
    const std::string alarm0 =
        Show("iap_purchase_details", {"0", "global.map"}) + Show("ds_map_find_value", {"global.map", "\"order\""}) +
        Show("ds_map_find_value", {"global.map", "\"payload\""}) + Show("ds_map_find_value", {"global.map", "\"time\""}) +
        Show("iap_purchase_details", {"\"o-1\"", "global.map"}) + Show("iap_product_details", {"1", "global.map"}) +
        Show("ds_map_find_value", {"global.map", "\"price\""}) + Show("ds_map_find_value", {"global.map", "\"verified\""}) +
        Do("iap_consume", {"\"gems\""}) + Do("iap_restore_all") + Do("t_log", {"\"|\""});
    // Step 6: the consumed purchase's slot is empty; activating again is refused.
    const std::string alarm1 = Show("iap_purchase_details", {"0", "global.map"}) +
                               Do("iap_activate", {"\"{}\""}) + Show("iap_status") + Do("t_log", {"\"|\""});
    std::string consoles;
    const std::string log = Play(Game(create, alarm0, alarm1), 7, &consoles);
    // Create: activating; slot 0; an unknown product -1; two products; gems
    // not yet confirmed (its real price written with two decimals), so its
    // details are asked for.
    const std::string created = "0;0;-1;0;2;1;gems;1.50;0;0;|;";
    // Each answer: iap_data, then type status product index response
    // consumed result, the state and whether gems is purchased.
    EXPECT_EQ(log, created +
                       // Frame 1: available, so the deferred purchase goes out; gems
                       // confirmed, so its deferred details request goes out.
                       "1;<;0;0;" + u + u + u + u + u + "2;0;|;" +
                       "1;<;1;" + u + "gems;0;" + u + u + u + "2;0;|;" +
                       // Frame 2: the purchase, then gems' details.
                       "1;<;2;" + u + u + "0;0;" + u + u + "1;1;|;" +
                       "1;<;1;" + u + "gems;0;" + u + u + u + "1;1;|;" +
                       // Step 3: the purchase by slot and by order; coins' details
                       // are asked for (the store is idle), consume and restore wait.
                       "1;o-1;p1;1234;1;1;" + u + "0;|;" +
                       // Frame 4: coins confirmed, the consume goes out. Frame 5:
                       // consumed, the restore goes out. Frame 6: restored.
                       "1;<;1;" + u + "coins;1;" + u + u + u + "2;1;|;" +
                       "1;<;3;" + u + "gems;" + u + u + "1;" + u + "3;0;|;" +
                       "1;<;4;" + u + u + u + u + u + "1;1;0;|;" +
                       // Step 6.
                       "0;1;|;");
    EXPECT_EQ(store.asked, (std::vector<std::string>{"activate", "acquire gems p1 0", "details gems", "details coins",
                                                     "consume gems", "restore"}));
    ExpectInOrder(consoles, {"BILLING: Request deferred, store isn't available right now\n",
                             "BILLING(R): Error, product nothing does not exist\n",
                             "BILLING(R): Error, product -1 does not exist\n",
                             "Data structure with index does not exist.",
                             "BILLING: Request deferred, store isn't available right now\n",
                             "BILLING: Executing deferred request=1\n", "BILLING: Executing deferred request=3\n",
                             "BILLING: Request deferred, store isn't available right now\n",
                             "BILLING: Request deferred, store isn't available right now\n",
                             "BILLING: Executing deferred request=2\n",
                             "BILLING(R): Product gems has been consumed\n", "BILLING(R): Invalidating purchase 0\n",
                             "BILLING: Executing deferred request=4\n", "BILLING: FATAL ERROR Purchase data malformed (",
                             "BILLING: Activate request ignored; Store has already loaded\n"});
    // Receipts stay out of the log.
    EXPECT_EQ(consoles.find("secret-receipt"), std::string::npos);
}

TEST_F(IapGame, DeprecatedBuiltinsEndTheGameWithTheirError) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> calls = {
        {"iap_event_queue", {}}, {"iap_product_status", {"0"}}, {"iap_is_downloaded", {"0"}},
        {"iap_product_files", {"0", "0"}}, {"iap_files_purchased", {}}};
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        std::string call;
        for (auto a = args.rbegin(); a != args.rend(); ++a) call += Push(*a);
        call += "    call.i " + std::string(name) + " " + std::to_string(args.size()) + "\n    popz.v\n";
        // The error console prints on the standard output.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Start(Game(call)));
        const int ran = Frames(3);
        const std::string errors = testing::internal::GetCapturedStdout();
        Finish();
        g_ErrorTerminating = false;
        EXPECT_LT(ran, 3);
        EXPECT_NE(errors.find("ERROR!!! :: IAP routine has been deprecated"), std::string::npos) << errors;
    }
}

}  // namespace
