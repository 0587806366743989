// The containers' text forms as a game writes and reads them: the stored
// texts byte for byte, texts from elsewhere (lower case, a line end, another
// container's header, cut short), and the legacy value form.
#include <string>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamescript;

class DsTextFormGame : public gamerun::LoggedGameTest {
protected:
    std::string Play(const std::string& code) {
        EXPECT_TRUE(Start("[header]\nversion = 15\n[asm]\n.code forms_create\n" + code +
                          "    exit.i\n[object obj_forms]\nevent create 0 = forms_create\n"
                          "[room room_one]\ninstance = obj_forms 0 0\n"));
        Frames(1);
        return Take();
    }
};

std::string Q(const std::string& s) { return "\"" + s + "\""; }

TEST_F(DsTextFormGame, WrittenTextsAreTheStoredForms) {
    const std::string code =
        Keep("l", "ds_list_create") + Do("ds_list_add", {"global.l", "1"}) + Do("ds_list_add", {"global.l", Q("hi")}) +
        Show("ds_list_write", {"global.l"}) +
        Keep("s", "ds_stack_create") + Do("ds_stack_push", {"global.s", "2"}) + Show("ds_stack_write", {"global.s"}) +
        Keep("g", "ds_grid_create", {"2", "1"}) + Do("ds_grid_set", {"global.g", "0", "0", "1"}) +
        Do("ds_grid_set", {"global.g", "1", "0", "2"}) + Show("ds_grid_write", {"global.g"}) +
        Keep("p", "ds_priority_create") + Do("ds_priority_add", {"global.p", Q("x"), "5"}) +
        Show("ds_priority_write", {"global.p"}) +
        Keep("q", "ds_queue_create") + Do("ds_queue_enqueue", {"global.q", "7"}) + Show("ds_queue_write", {"global.q"});
    std::string queue = "C9000000" "01000000" "00000000" "10000000" "00000000" "0000000000001C40";
    for (int i = 0; i < 15; ++i) queue += "00000000" "0000000000000000";
    EXPECT_EQ(Play(code),
              "2D0100000200000000000000000000000000F03F01000000020000006869;"
              "6500000001000000000000000000000000000040;"
              "59020000020000000100000000000000000000000000F03F000000000000000000000040;"
              "F501000001000000000000000000000000001440010000000100000078;" +
                  queue + ";");
}

TEST_F(DsTextFormGame, ReadTextsRebuildOrLeaveTheContainer) {
    const std::string list = "2D0100000200000000000000000000000000F03F01000000020000006869";
    std::string lower = list;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string code =
        Keep("l", "ds_list_create") + Do("ds_list_add", {"global.l", Q("keep")}) +
        // Another container's text, and one cut short inside its last value.
        Do("ds_list_read", {"global.l", Q("6500000001000000000000000000000000000040")}) +
        Show("ds_list_size", {"global.l"}) + Show("ds_list_find_value", {"global.l", "0"}) +
        Do("ds_list_read", {"global.l", Q(list.substr(0, list.size() - 2))}) + Show("ds_list_size", {"global.l"}) +
        // Lower case reads as upper case does.
        Do("ds_list_read", {"global.l", Q(lower)}) + Show("ds_list_size", {"global.l"}) +
        Show("ds_list_find_value", {"global.l", "0"}) + Show("ds_list_find_value", {"global.l", "1"}) +
        // A trailing odd character is left out.
        Keep("s", "ds_stack_create") + Do("ds_stack_read", {"global.s", Q("6500000001000000000000000000000000000040F")}) +
        Show("ds_stack_top", {"global.s"}) +
        // A grid written and read back.
        Keep("g", "ds_grid_create", {"3", "2"}) + Do("ds_grid_set", {"global.g", "2", "1", Q("corner")}) +
        Keep("h", "ds_grid_create", {"1", "1"}) + Keep("t", "ds_grid_write", {"global.g"}) +
        Do("ds_grid_read", {"global.h", "global.t"}) + Show("ds_grid_width", {"global.h"}) +
        Show("ds_grid_get", {"global.h", "2", "1"}) +
        // The legacy form: every value carries a kind, a real and a text.
        Keep("o", "ds_list_create") +
        Do("ds_list_read", {"global.o", Q("2D01000002000000" "00000000" "0000000000000040" "00000000"
                                          "01000000" "0000000000000000" "02000000" "6162"),
                            "1"}) +
        Show("ds_list_find_value", {"global.o", "0"}) + Show("ds_list_find_value", {"global.o", "1"});
    EXPECT_EQ(Play(code), "1;keep;1;2;1;hi;2;3;corner;2;ab;");
}

}  // namespace
