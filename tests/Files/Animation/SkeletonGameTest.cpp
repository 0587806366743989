// Skeleton sprites in running games: the builtins read back what a
// skeleton plays and wears, skeletons reach the window as real pixels
// (through the room's draw and the draw builtins), and skeleton instances
// collide by their bounding polygons.
#include "Files/Animation/SkeletonGameFixture.h"

#include "Files/Graphics_API/GraphicsDevice.h"

namespace {

using namespace gamescript;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

TEST_F(SkeletonGame, BuiltinsReadBackWhatTheSkeletonPlaysAndWears) {
    std::string hero =
        Show("skeleton_animation_get") + ShowVar("builtin.image_number") +
        Show("skeleton_animation_get_duration", {Quote("spin")}) +
        Show("skeleton_animation_get_duration", {Quote("none")}) +
        // A new animation restarts the image index and sets the frame count.
        Set("builtin.image_index", "7") + Show("skeleton_animation_set", {Quote("swap")}) +
        Show("skeleton_animation_get") + ShowVar("builtin.image_index") + ShowVar("builtin.image_number") +
        Show("skeleton_animation_set_ext", {Quote("spin"), "1"}) + Show("skeleton_animation_get_ext", {"1"}) +
        Show("skeleton_animation_clear", {"1"}) + Show("skeleton_animation_get_ext", {"1"}) +
        Show("skeleton_animation_mix", {Quote("swap"), Quote("spin"), "0.5"}) +
        // Skins and attachments: an attachment of a skin that is not worn
        // is found all the same; a skin change dresses every slot anew.
        Show("skeleton_skin_get") + Show("skeleton_attachment_get", {Quote("body")}) +
        Show("skeleton_attachment_set", {Quote("body"), Quote("alt")}) +
        Show("skeleton_attachment_get", {Quote("body")}) + Show("skeleton_skin_set", {Quote("blue")}) +
        Show("skeleton_skin_get") + Show("skeleton_attachment_get", {Quote("body")}) +
        Show("skeleton_attachment_set", {Quote("body"), "99"}) + Show("skeleton_attachment_get", {Quote("body")}) +
        // Attachments made from a sprite fit any slot.
        Show("skeleton_attachment_create", {Quote("made"), "1", "0", "0", "0", "1", "1", "0"}) +
        Show("skeleton_attachment_set", {Quote("tool"), Quote("made")}) +
        Show("skeleton_attachment_get", {Quote("tool")}) +
        Show("skeleton_attachment_create", {Quote("bad"), "1", "-1", "0", "0", "1", "1", "0"}) +
        Show("skeleton_attachment_create", {Quote("shape"), "2", "0", "0", "0", "1", "1", "0"}) +
        Show("skeleton_collision_draw_set", {"1"}) +
        // Bones: the setup pose (a map reused for another bone shows that
        // bone), then the current pose after the arm takes the root's values.
        Keep("map", "ds_map_create") + Show("skeleton_bone_data_get", {Quote("arm"), "global.map"}) +
        Show("ds_map_find_value", {"global.map", Quote("angle")}) +
        Show("ds_map_find_value", {"global.map", Quote("parent")}) +
        Show("skeleton_bone_data_get", {Quote("root"), "global.map"}) +
        Show("ds_map_find_value", {"global.map", Quote("x")}) +
        Show("ds_map_exists", {"global.map", Quote("parent")}) +
        Show("skeleton_bone_data_get", {Quote("nobone"), "global.map"}) +
        Show("skeleton_bone_data_get", {Quote("arm"), "999"}) +
        Do("ds_map_replace", {"global.map", Quote("angle"), "0"}) +
        Show("skeleton_bone_state_set", {Quote("arm"), "global.map"}) +
        Keep("state", "ds_map_create") + Show("skeleton_bone_state_get", {Quote("hand"), "global.state"}) +
        Show("ds_map_find_value", {"global.state", Quote("worldX")}) +
        Show("ds_map_find_value", {"global.state", Quote("worldY")}) +
        Show("ds_map_find_value", {"global.state", Quote("worldAngle")}) +
        // The sprite's lists.
        Keep("list", "ds_list_create") + Do("skeleton_animation_list", {"0", "global.list"}) +
        Show("ds_list_size", {"global.list"}) + Show("ds_list_find_value", {"global.list", "6"}) +
        Do("skeleton_skin_list", {"0", "global.list"}) + Show("ds_list_find_value", {"global.list", "8"}) +
        Do("skeleton_slot_data", {"0", "global.list"}) + Show("ds_list_size", {"global.list"}) +
        Keep("slot", "ds_list_find_value", {"global.list", "11"}) +
        Show("ds_map_find_value", {"global.slot", Quote("bone")}) +
        Show("ds_map_find_value", {"global.slot", Quote("attachment")}) +
        Do("skeleton_slot_data", {"1", "global.list"}) + ShowVar("builtin.error_last") +
        Do("skeleton_skin_list", {"0", "77"}) + ShowVar("builtin.error_last") +
        // A skeleton read from files beside the game.
        Keep("added", "sprite_add", {Quote("hero.json"), "0", "0", "0", "0", "0"}) +
        Keep("files", "ds_list_create") + Do("skeleton_skin_list", {"global.added", "global.files"}) +
        Show("ds_list_find_value", {"global.files", "1"}) +
        Show("sprite_add", {Quote("missing.json"), "0", "0", "0", "0", "0"}) +
        // Reloaded in place: the instance's skeleton is made anew from it.
        Show("skeleton_animation_get") +
        Do("sprite_replace", {"0", Quote("hero.json"), "0", "0", "0", "0", "0"}) + Show("skeleton_animation_get");
    // Without a skeleton nothing changes, not even the image index.
    std::string plain = Set("builtin.image_index", "3") + Show("skeleton_animation_set", {Quote("spin")}) +
                        ShowVar("builtin.image_index") + Show("skeleton_animation_get") +
                        Show("skeleton_skin_set", {Quote("blue")}) +
                        Show("skeleton_animation_get_duration", {Quote("spin")}) +
                        Show("skeleton_animation_clear", {"0"}) +
                        Show("skeleton_bone_data_get", {Quote("arm"), "global.map"}) +
                        Show("skeleton_attachment_create", {Quote("x"), "1", "0", "0", "0", "1", "1", "0"});
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100001\n[asm]\n"
                      ".code hero_create\n" + hero + "    exit.i\n.code plain_create\n" + plain + "    exit.i\n" +
                      Sprites() +
                      "[object obj_hero]\nsprite = 0\nevent create 0 = hero_create\n"
                      "[object obj_plain]\nsprite = 1\nevent create 0 = plain_create\n"
                      "[room r]\nsize = 64 48\ninstance = obj_hero 10 10\ninstance = obj_plain 0 0\n"));
    std::string log = Take();
    // A report's code line reads "at NAME", or " at NAME (line N) - ..."
    // where the package's debug file gives the line.
    for (size_t at; (at = log.find("\n at ")) != std::string::npos;) log.erase(at + 1, 1);
    // Each report as [its message].
    for (size_t start; (start = log.find("#####")) != std::string::npos;) {
        size_t message = log.find("\n\n\n", start) + 3, end = log.find("#\n", log.find("\nat ", message)) + 2;
        log.replace(start, end - start, "[" + log.substr(message, log.find("\nat ", message) - message) + "]");
    }
    size_t at = log.find("spin;");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at),
              "spin;30;1;0;"
              "1;swap;0;30;"
              "1;spin;0;;1;"
              "default;red;1;alt;1;blue;red;1;;"
              "1;1;made;-1;1;1;"
              "1;30;root;1;0;0;0;0;"
              "1;1;20;0;45.00;"  // the world angle is read off the world matrix
              "7;order;blue;12;hand;(none);"
              "[skeleton_slot_map: Sprite is not a Skeleton];[Data structure with index does not exist.];"
              "blue;-1;swap;spin;"
              // The instance whose sprite is not a skeleton.
              "0;3;;-1;0;0;-1;-1;")
        << log;
}

TEST_F(SkeletonGame, SkeletonsReachTheWindowAsPixels) {
    std::string gui = Do("t_pixel", {"32", "24"}) + Do("t_pixel", {"37", "24"}) +  // the instance: red body
                      Do("t_pixel", {"60", "24"}) +                                  // draw_skeleton_time: green
                      Do("t_pixel", {"93", "17"}) + Do("t_pixel", {"91", "17"}) +    // twice the size
                      Do("t_pixel", {"120", "24"}) +                                  // blended to black
                      Do("t_pixel", {"10", "40"}) +  // an alpha above 1 saturates, never wraps round
                      // The bounds' left edge at x = 50, in the draw colour.
                      Do("t_pixel", {"49", "44"}) + Do("t_pixel", {"50", "44"}) + Do("t_pixel", {"55", "44"});
    std::string paint =
        Do("draw_skeleton_time", {"0", Quote("swap"), Quote("default"), "0.6", "60", "24", "1", "1", "0",
                                  "16777215", "1"}) +
        Do("draw_skeleton", {"0", Quote("spin"), Quote("default"), "0", "100", "24", "2", "2", "0", "16777215", "1"}) +
        Do("draw_skeleton", {"0", Quote("spin"), Quote("default"), "0", "120", "24", "1", "1", "0", "16711680", "1"}) +
        Do("draw_skeleton", {"0", Quote("spin"), Quote("default"), "0", "10", "40", "1", "1", "0", "16777215", "1.5"}) +
        Do("draw_set_colour", {"16777215"}) +
        Show("draw_skeleton_collision", {"0", Quote("spin"), "0", "60", "40", "1", "1", "0", "255"});
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 128 48\n[asm]\n"
                      ".code hero_update\n" + Do("t_log", {Quote("update")}) + "    exit.i\n"
                      ".code painter_draw\n" + paint + "    exit.i\n"
                      ".code painter_gui\n" + gui + "    exit.i\n" + Sprites() +
                      "[object obj_hero]\nsprite = 0\nevent other 58 = hero_update\n"
                      "[object obj_painter]\nevent draw 0 = painter_draw\nevent draw 64 = painter_gui\n"
                      "[room r]\nsize = 128 48\ncolour = 0\nshow_colour = true\n"
                      "instance = obj_hero 32 24\ninstance = obj_painter 0 0\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Take();
    Frames(1);
    std::string log = Take();
    EXPECT_NE(log.find("update;"), std::string::npos) << "the room's draw runs the Animation Update event";
    std::string pixels = log.substr(log.find("-1;"));
    EXPECT_EQ(pixels.substr(0, 59), "-1;update;ff0000;000000;00ff00;ff0000;000000;000000;ff0000;") << log;
    // A one-pixel line lands on one of the two columns beside its edge.
    std::string edge = pixels.substr(59);
    EXPECT_TRUE(edge == "ffffff;000000;000000;" || edge == "000000;ffffff;000000;") << edge;
}

// Through the room's draw: the mesh square is red, yellow where the
// additive slot lies over it; the IK arm's hand stands where the arm
// reaches its goal, and nothing where the arm would be unconstrained.
TEST_F(SkeletonGame, AMeshAnIkChainAndAnAdditiveSlotReachTheWindow) {
    std::string gui = Do("t_pixel", {"28", "24"}) + Do("t_pixel", {"36", "24"}) + Do("t_pixel", {"82", "19"}) +
                      Do("t_pixel", {"97", "24"});
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 128 48\n[asm]\n"
                      ".code painter_gui\n" + gui + "    exit.i\n" + Sprites(skeletontexts::kRig) +
                      "[object obj_rig]\nsprite = 0\n"
                      "[object obj_painter]\nevent draw 64 = painter_gui\n"
                      "[room r]\nsize = 128 48\ncolour = 0\nshow_colour = true\n"
                      "instance = obj_rig 32 24\ninstance = obj_painter 0 0\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Take();
    Frames(1);
    EXPECT_EQ(Take(), "ff0000;ffff00;00ff00;000000;");
}

// Bounding polygons decide: the hero's triangle covers the lower left of
// its box, so the block there collides and the block at the upper right
// (inside the box) does not; a rectangle wholly inside the triangle
// crosses no edge.
TEST_F(SkeletonGame, InstancesCollideByTheirBoundingPolygons) {
    std::string probe = Show("collision_point", {"95", "105", "0", "1", "0"}) +
                        Show("collision_point", {"105", "95", "0", "1", "0"}) +
                        Show("collision_rectangle", {"93", "104", "95", "106", "0", "1", "0"}) +
                        Show("collision_rectangle", {"80", "104", "95", "106", "0", "1", "0"}) +
                        Show("collision_line", {"80", "105", "95", "105", "0", "1", "0"}) +
                        Show("collision_circle", {"95", "105", "2", "0", "1", "0"});
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100001\n[asm]\n"
                      ".code hero_hit_low\n" + Do("t_log", {Quote("low")}) + "    exit.i\n"
                      ".code hero_hit_high\n" + Do("t_log", {Quote("high")}) + "    exit.i\n"
                      ".code probe_step\n" + probe + "    exit.i\n" + Sprites() +
                      "[object obj_hero]\nsprite = 0\nevent collision 1 = hero_hit_low\n"
                      "event collision 2 = hero_hit_high\n"
                      "[object obj_low]\nsprite = 1\n[object obj_high]\nsprite = 1\n"
                      "[object obj_probe]\nevent step 0 = probe_step\n"
                      "[room r]\nsize = 200 200\ninstance = obj_hero 100 100 id = 100001\n"
                      "instance = obj_low 96 104\ninstance = obj_high 104 92\ninstance = obj_probe 0 0\n"));
    Take();
    Frames(1);
    EXPECT_EQ(Take(), "100001;-4;-4;100001;100001;100001;low;");
}

}  // namespace
