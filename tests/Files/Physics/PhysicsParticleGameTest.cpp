// Physics particles played by the real runner: games make particles and
// groups with the physics_particle_* builtins in a room's physics world,
// read them back through buffers, and draw them as sprites that reach the
// window as real pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Object/Instance.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Physics/PhysicsTestLog.h"

namespace {

using namespace gamerun;
using namespace gamescript;

const std::string kError = "    call.i t_error 0\n    popz.v\n";

// The items of a log, in order.
std::vector<std::string> Items(const std::string& log) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find(';', at);
        items.push_back(log.substr(at, end - at));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return items;
}

// A static box of half extents (hw, hh) pixels centred on its instance (a
// body is made for an instance with a sprite).
std::string StaticBox(const std::string& name, int hw, int hh) {
    const std::string w = std::to_string(hw), h = std::to_string(hh);
    return "[object " + name + "]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\nphysics_point = -" + w + " -" + h +
           "\nphysics_point = " + w + " -" + h + "\nphysics_point = " + w + " " + h + "\nphysics_point = -" + w + " " +
           h + "\n";
}

// A group begun at (x, y) with these flags, speeds and colour, alpha 1,
// strength 1 and category 0.
std::string Begin(const std::string& flags, const std::string& groupFlags, const std::string& x, const std::string& y,
                  const std::string& xSpeed = "0", const std::string& angularSpeed = "0",
                  const std::string& colour = "16777215") {
    return Do("physics_particle_group_begin",
              {flags, groupFlags, x, y, "0", xSpeed, "0", angularSpeed, colour, "1", "1", "0"});
}

struct Particle {
    float x, y, vx, vy;
};

class PhysicsParticleGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_error", physicstest::T_Error, 0, false);
        Function_Add("t_pixel", T_Pixel, 2, false);
    }

    // A 4 x 4 white frame with its origin in the middle, as sprite 0.
    std::string DotSprite() {
        uint32_t pixels[16];
        for (uint32_t& p : pixels) p = 0xFFFFFFFFu;
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels, 4, 4, &size, &stage);
        std::ofstream(Path("dot.png"), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
        return "[textures]\ntexture = " + Path("dot.png") +
               "\npage = 0 0 0 4 4 0 0 4 4 4 4\n[sprite spr_dot]\nsize = 4 4\norigin = 2 2\nframes = 0\n";
    }

    // A controller runs `create` once, `endStep` every frame and `draw`
    // and `gui` in its draw events, in a 320 x 240 room at speed 60 whose
    // physics world (0.1 metres a pixel) has this gravity, or none at all.
    bool Play(const std::string& create, const std::string& endStep, const std::string& gravity,
              const std::string& objects = "", const std::string& instances = "", const std::string& draw = "",
              const std::string& gui = "", bool physics = true) {
        const std::string game =
            "[header]\nversion = 15\nwindow = 320 240\nlast_instance_id = 100010\n[asm]\n.code c_create\n" + create +
            "    exit.i\n.code c_end\n" + endStep + "    exit.i\n.code c_draw\n" + draw + "    exit.i\n.code c_gui\n" +
            gui + "    exit.i\n" + DotSprite() +
            "[object obj_control]\nevent create 0 = c_create\nevent step 2 = c_end\nevent draw 0 = c_draw\n"
            "event draw 64 = c_gui\n" +
            objects + "[room room_one]\nsize = 320 240\nspeed = 60\ncolour = 0\nshow_colour = true\n" +
            (physics ? "physics = true 0 " + gravity + " 0.1\n" : "") + "instance = obj_control 0 0\n" + instances;
        return Start(game);
    }

    // Positions and velocities that the game wrote (mask 6) at the start of buffer 0.
    std::vector<Particle> Read() {
        const IBuffer* buffer = Buffer_Get(0);
        const int32_t count = g_CurrentRoom->physicsWorld->Particles().Count();
        std::vector<Particle> out(static_cast<size_t>(count));
        if (buffer && buffer->m_Size >= count * int32_t(sizeof(Particle)))
            std::memcpy(out.data(), buffer->GetDataPtr(), out.size() * sizeof(Particle));
        return out;
    }
    // The end step that writes them.
    const std::string kWriteBack = Do("physics_particle_get_data", {"global.b", "6"});
    const std::string kMakeBuffer = Keep("b", "buffer_create", {"65536", "1", "4"});
};

// Every particle builtin in a room without a physics world names itself,
// acts on nothing, and leaves -1 where it has a result.
TEST_F(PhysicsParticleGame, WithoutAWorldEveryBuiltinNamesItself) {
    struct Builtin {
        const char* name;
        int arguments;
        bool result;
    } builtins[] = {
        {"physics_particle_create", 8, true},          {"physics_particle_delete", 1, false},
        {"physics_particle_delete_region_circle", 3, false}, {"physics_particle_delete_region_box", 4, false},
        {"physics_particle_delete_region_poly", 1, false}, {"physics_particle_set_flags", 2, false},
        {"physics_particle_set_category_flags", 2, false}, {"physics_particle_set_group_flags", 2, false},
        {"physics_particle_get_group_flags", 1, true}, {"physics_particle_group_begin", 12, false},
        {"physics_particle_group_circle", 2, false},   {"physics_particle_group_box", 3, false},
        {"physics_particle_group_polygon", 1, false},  {"physics_particle_group_add_point", 3, false},
        {"physics_particle_group_end", 0, true},       {"physics_particle_group_join", 2, false},
        {"physics_particle_group_delete", 1, false},   {"physics_particle_group_count", 1, true},
        {"physics_particle_group_get_mass", 1, true},  {"physics_particle_group_get_inertia", 1, true},
        {"physics_particle_group_get_centre_x", 1, true}, {"physics_particle_group_get_centre_y", 1, true},
        {"physics_particle_group_get_vel_x", 1, true}, {"physics_particle_group_get_vel_y", 1, true},
        {"physics_particle_group_get_ang_vel", 1, true}, {"physics_particle_group_get_x", 1, true},
        {"physics_particle_group_get_y", 1, true},     {"physics_particle_group_get_angle", 1, true},
        {"physics_particle_count", 0, true},           {"physics_particle_get_data", 2, true},
        {"physics_particle_get_data_particle", 3, true}, {"physics_particle_group_get_data", 3, true},
        {"physics_particle_draw", 4, false},           {"physics_particle_draw_ext", 9, false},
        {"physics_particle_get_max_count", 0, true},   {"physics_particle_get_radius", 0, true},
        {"physics_particle_get_density", 0, true},     {"physics_particle_get_damping", 0, true},
        {"physics_particle_get_gravity_scale", 0, true}, {"physics_particle_set_max_count", 1, false},
        {"physics_particle_set_radius", 1, false},     {"physics_particle_set_density", 1, false},
        {"physics_particle_set_damping", 1, false},    {"physics_particle_set_gravity_scale", 1, false},
    };
    std::string create;
    std::string expected;
    for (const Builtin& b : builtins) {
        std::string code;
        for (int k = 0; k < b.arguments; ++k) code += Push("0");
        code += "    call.i " + std::string(b.name) + " " + std::to_string(b.arguments) + "\n";
        create += b.result ? code + PrintTop() : code + "    popz.v\n";
        create += kError;
        if (b.result) expected += "-1;";
        expected += "[" + std::string(b.name) + "() The current room does not have a physics world representation];";
    }
    ASSERT_TRUE(Play(create, "", "0", "", "", "", "", false));
    EXPECT_EQ(Take(), expected);
}

// The data of three particles in the buffer's layout, decoded by Python's
// struct: flags, position, velocity, colour as alpha-red-green-blue and
// category, from the buffer's position, which is left where it was.
TEST_F(PhysicsParticleGame, ParticleDataIsWrittenInItsLayoutFromTheBuffersPosition) {
    if (std::system("/usr/bin/python3 -c 'pass' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string create =
        Keep("b", "buffer_create", {"128", "0", "1"}) + Keep("c", "buffer_create", {"64", "0", "1"}) +
        // Red (in the low byte) at half alpha, green at full, blue with an
        // alpha of 2 held to full.
        Show("physics_particle_create", {"0", "10", "20", "30", "-40", "255", "0.5", "3"}) +
        Show("physics_particle_create", {"4", "50.5", "60.25", "0", "0", "65280", "1", "0"}) +
        Show("physics_particle_create", {"64", "70", "80", "1.5", "2", "16711680", "2", "-5"}) +
        Show("physics_particle_count") + Do("buffer_seek", {"global.b", "0", "16"}) +
        Show("physics_particle_get_data", {"global.b", "31"}) + Show("buffer_tell", {"global.b"}) +
        // Past the last particle, a bad group, a bad buffer: nothing written.
        Do("physics_particle_get_data_particle", {"3", "global.c", "2"}) +
        Do("physics_particle_group_get_data", {"0", "global.c", "2"}) +
        Do("physics_particle_get_data_particle", {"1", "global.c", "2"}) + Show("buffer_tell", {"global.c"}) +
        Do("physics_particle_get_data", {"99", "2"}) + kError;
    ASSERT_TRUE(Play(create, "", "0"));
    EXPECT_EQ(Take(), "0;1;2;3;-1;16;0;[Illegal Buffer Index];");
    const IBuffer* b = Buffer_Get(0);
    const IBuffer* c = Buffer_Get(1);
    ASSERT_TRUE(b && c);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(b->GetDataPtr()[k], 0) << k;
    std::ofstream(Path("data.bin"), std::ios::binary).write(reinterpret_cast<const char*>(b->GetDataPtr()), 128);
    const std::string script =
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "for k in range(3):\n"
        "    f, x, y, vx, vy, c, cat = struct.unpack_from('<I2f2fIi', d, 16 + 28 * k)\n"
        "    print(f, '%.3f %.3f %.3f %.3f' % (x, y, vx, vy), '%08x' % c, cat)\n"
        "print(d[16 + 84:] == bytes(128 - 100))\n";
    const ProgramOutcome decoded = RunProgram({"/usr/bin/python3", "-c", script, Path("data.bin")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_EQ(decoded.output,
              "0 10.000 20.000 30.000 -40.000 7fff0000 3\n"
              "4 50.500 60.250 0.000 0.000 ff00ff00 0\n"
              "64 70.000 80.000 1.500 2.000 ff0000ff -5\n"
              "True\n");
    // Only the one particle's position went into the second buffer, at 0.
    float xy[2];
    std::memcpy(xy, c->GetDataPtr(), sizeof xy);
    EXPECT_NEAR(xy[0], 50.5f, 1e-4f);
    EXPECT_NEAR(xy[1], 60.25f, 1e-4f);
    for (int k = 8; k < 64; ++k) EXPECT_EQ(c->GetDataPtr()[k], 0) << k;
}

// A lone particle falls as the world steps it (velocity, then position, by
// gravity over 1/60 s a frame), then lands and rests on a static floor
// whose top is at y = 195, one radius (5 pixels) above it.
TEST_F(PhysicsParticleGame, AParticleFallsUnderGravityAndRestsOnTheFloor) {
    const std::string create = kMakeBuffer + Do("physics_particle_set_radius", {"5"}) +
                               Show("physics_particle_get_radius") +
                               Do("physics_particle_create", {"0", "100", "50", "0", "0", "255", "1", "0"});
    ASSERT_TRUE(Play(create, kWriteBack, "10", StaticBox("obj_floor", 100, 5), "instance = obj_floor 100 200\n"));
    EXPECT_EQ(Take(), "5;");
    double v = 0, y = 5.0;  // metres
    for (int frame = 1; frame <= 60; ++frame) {
        Frames(1);
        v += 10.0 / 60.0;
        y += v / 60.0;
        const std::vector<Particle> p = Read();
        ASSERT_EQ(p.size(), 1u);
        ASSERT_NEAR(p[0].y, y * 10, 0.02) << "frame " << frame;
        ASSERT_NEAR(p[0].vy, v * 10, 0.02) << "frame " << frame;
        EXPECT_NEAR(p[0].x, 100.0f, 1e-4f);
    }
    Frames(120);
    const std::vector<Particle> p = Read();
    EXPECT_NEAR(p[0].y, 190, 0.5);
    EXPECT_NEAR(p[0].vy, 0, 0.5);
}

// Water let go just above the floor of an open box settles inside it: no
// particle leaves or is thrown up, and after five seconds it is nearly still.
TEST_F(PhysicsParticleGame, WaterSettlesInABoxWithoutEscaping) {
    const std::string create = kMakeBuffer + Do("physics_particle_set_radius", {"3"}) + Begin("0", "0", "160", "190") +
                               Do("physics_particle_group_box", {"90", "15", "0"}) +
                               Show("physics_particle_group_end") + Show("physics_particle_count");
    const std::string objects =
        StaticBox("obj_floor", 110, 10) + StaticBox("obj_wall", 10, 80);
    // Inside: x from 60 to 260, y above 210.
    const std::string instances =
        "instance = obj_floor 160 220\ninstance = obj_wall 50 140\ninstance = obj_wall 270 140\n";
    ASSERT_TRUE(Play(create, kWriteBack, "10", objects, instances));
    const std::vector<std::string> made = Items(Take());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], "0");
    const int count = std::stoi(made[1]);
    ASSERT_GT(count, 100);
    Frames(300);
    const std::vector<Particle> p = Read();
    ASSERT_EQ(int(p.size()), count);
    float top = 210, fastest = 0;
    for (const Particle& q : p) {
        ASSERT_GT(q.x, 60);
        ASSERT_LT(q.x, 260);
        ASSERT_LT(q.y, 210);
        top = std::min(top, q.y);
        fastest = std::max(fastest, std::hypot(q.vx, q.vy));
    }
    EXPECT_GT(top, 170);
    EXPECT_LT(fastest, 10);
}

// A rigid group moves and turns as one: its particles keep their
// distances, and the group's readings follow its speed and spin. A water
// group made the same way spreads under the same spin.
TEST_F(PhysicsParticleGame, ARigidGroupMovesAsOne) {
    const std::string create = kMakeBuffer + Do("physics_particle_set_radius", {"4"}) +
                               Begin("0", "2", "100", "120", "60", "90") +
                               Do("physics_particle_group_box", {"30", "10", "0"}) + Keep("g", "physics_particle_group_end") +
                               Show("physics_particle_get_group_flags", {"global.g"});
    const std::string end = kWriteBack + Show("physics_particle_group_get_x", {"global.g"}) +
                            Show("physics_particle_group_get_angle", {"global.g"}) +
                            Show("physics_particle_group_get_vel_x", {"global.g"}) +
                            Show("physics_particle_group_get_ang_vel", {"global.g"}) +
                            Show("physics_particle_group_get_centre_x", {"global.g"});
    ASSERT_TRUE(Play(create, end, "0"));
    EXPECT_EQ(Take(), "2;");
    Frames(1);
    Take();
    const std::vector<Particle> before = Read();
    Frames(60);
    std::vector<std::string> last;
    for (const std::string& item : Items(Take())) last.push_back(item);
    ASSERT_GE(last.size(), 5u);
    last.erase(last.begin(), last.end() - 5);
    // 61 steps of 1/60 s: 61 pixels, 91.5 degrees.
    EXPECT_NEAR(std::stod(last[0]), 100 + 61, 0.5);
    EXPECT_NEAR(std::stod(last[1]), 91.5, 0.5);
    EXPECT_NEAR(std::stod(last[2]), 60, 0.5);
    EXPECT_NEAR(std::stod(last[3]), 90, 0.5);
    const std::vector<Particle> after = Read();
    double meanX = 0;
    for (const Particle& q : after) meanX += q.x;
    EXPECT_NEAR(std::stod(last[4]), meanX / double(after.size()), 0.01);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GT(after.size(), 10u);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_NEAR(std::hypot(after[i].x - after[0].x, after[i].y - after[0].y),
                    std::hypot(before[i].x - before[0].x, before[i].y - before[0].y), 0.01)
            << i;
}

// Water thrown at a dynamic box pushes it along and does not pass through it.
TEST_F(PhysicsParticleGame, ParticlesPushADynamicBody) {
    const std::string create = kMakeBuffer + Do("physics_particle_set_radius", {"3"}) + Begin("0", "0", "100", "120", "120") +
                               Do("physics_particle_group_box", {"20", "15", "0"}) +
                               Do("physics_particle_group_end");
    const std::string objects =
        "[object obj_crate]\nsprite = 0\nphysics = 1 0.5 0 0 0 0 0.2 false true false\n"
        "physics_point = -10 -20\nphysics_point = 10 -20\nphysics_point = 10 20\nphysics_point = -10 20\n";
    ASSERT_TRUE(Play(create, kWriteBack, "0", objects, "instance = obj_crate 180 120\n"));
    Frames(90);
    CInstance* crate = nullptr;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next)
        if (i->physicsObject) crate = i;
    ASSERT_NE(crate, nullptr);
    EXPECT_GT(crate->i_x, 190);
    // No particle inside the crate (20 x 40, turned by its image angle).
    const double a = crate->i_imageangle * M_PI / 180;
    for (const Particle& q : Read()) {
        const double dx = q.x - crate->i_x, dy = q.y - crate->i_y;
        const double lx = dx * std::cos(a) - dy * std::sin(a), ly = dx * std::sin(a) + dy * std::cos(a);
        EXPECT_FALSE(std::fabs(lx) < 9 && std::fabs(ly) < 19) << q.x << "," << q.y;
    }
}

// Group numbers are the first free slots of a table that grows 0, 1, 3, 6;
// the group readings take their number truncated, the count rounded; a
// join leaves the merged slot free; groups deleted or emptied free theirs.
TEST_F(PhysicsParticleGame, GroupNumbersTablesAndJoins) {
    const std::string create =
        Do("physics_particle_set_radius", {"4"}) + Begin("0", "0", "60", "60") +
        Do("physics_particle_group_box", {"20", "20", "0"}) + Show("physics_particle_group_end") +
        Show("physics_particle_group_end") + Show("physics_particle_group_count", {"0"}) +
        Show("physics_particle_group_count", {"1"}) + Do("physics_particle_group_delete", {"0"}) +
        Show("physics_particle_group_count", {"0"}) + Begin("0", "0", "200", "60") +
        Do("physics_particle_group_circle", {"10", "0"}) + Show("physics_particle_group_end") +
        Show("physics_particle_group_end") +
        // Truncated: group 0, the circle; rounded: group 1, the box.
        Show("physics_particle_group_get_mass", {"0.9"}) + Show("physics_particle_group_get_mass", {"0"}) +
        Show("physics_particle_group_count", {"0.9"}) + Show("physics_particle_group_count", {"1"}) +
        // Half width 0 is one pixel.
        Begin("0", "0", "60", "200") + Do("physics_particle_group_box", {"0", "20", "0"}) +
        Keep("thin", "physics_particle_group_end") + Show("physics_particle_group_count", {"global.thin"}) +
        Do("physics_particle_group_box", {"1", "20", "0"}) + Keep("one", "physics_particle_group_end") +
        Show("physics_particle_group_count", {"global.one"}) +
        // Joined with itself: nothing; 2 into 1: 1 holds both, 2 is free.
        Show("physics_particle_group_count", {"2"}) + Do("physics_particle_group_join", {"1", "1"}) +
        Show("physics_particle_group_count", {"1"}) + Do("physics_particle_group_join", {"1", "2"}) +
        Show("physics_particle_group_count", {"1"}) + Show("physics_particle_group_count", {"2"});
    ASSERT_TRUE(Play(create, "", "0"));
    const std::vector<std::string> seen = Items(Take());
    ASSERT_EQ(seen.size(), 17u);
    const int box = std::stoi(seen[2]), circle = std::stoi(seen[13]);
    EXPECT_GT(box, 10);
    EXPECT_GT(circle, 3);
    EXPECT_NE(box, circle);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 7),
              (std::vector<std::string>{"0", "1", seen[2], seen[2], "0", "0", "2"}));
    EXPECT_EQ(seen[7], seen[8]);  // the mass of 0.9 is that of group 0, the circle
    EXPECT_EQ(seen[9], seen[10]);  // the count of 0.9 is that of group 1, the box
    EXPECT_EQ(seen[10], seen[2]);
    EXPECT_GT(std::stoi(seen[11]), 0);
    EXPECT_EQ(seen[11], seen[12]) << "a zero half width makes the column of one pixel";
    EXPECT_EQ(seen[14], seen[2]);
    EXPECT_EQ(std::stoi(seen[15]), box + circle);
    EXPECT_EQ(seen[16], "0");
    CPhysicsWorld* world = g_CurrentRoom->physicsWorld;
    // Groups 0 to 4 were made (3 and 4 the thin boxes): six slots.
    EXPECT_EQ(world->GroupTableLength(), 6);

    // A group whose particles are all deleted goes at the next step and
    // its number is free again.
    world->DestroyParticlesInBox(60, 200, 10, 30);
    Frames(1);
    EXPECT_EQ(world->ReadGroup(3, ParticleGroupReading::Count), 0);
    EXPECT_EQ(world->ReadGroup(4, ParticleGroupReading::Count), 0);
    EXPECT_EQ(world->EndParticleGroup(), 2);
    EXPECT_EQ(world->EndParticleGroup(), 3);
}

// Flags by particle and by category, and the three region deletions; a
// polygon of fewer than three points is refused through the assertion
// report. Deleted particles leave at the next step.
TEST_F(PhysicsParticleGame, FlagsAndRegionDeletions) {
    std::string create = kMakeBuffer;
    for (int k = 0; k < 6; ++k)
        create += Do("physics_particle_create",
                     {"0", std::to_string(20 + 40 * k), "100", "0", "0", "0", "1", std::to_string(k % 2 + 1)});
    create += Do("physics_particle_set_category_flags", {"2", "64"}) + Do("physics_particle_set_flags", {"0", "32.9"}) +
              Do("physics_particle_set_flags", {"6", "4"}) + Do("physics_particle_get_data", {"global.b", "1"});
    ASSERT_TRUE(Play(create, "", "0"));
    uint32_t flags[6];
    std::memcpy(flags, Buffer_Get(0)->GetDataPtr(), sizeof flags);
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 6), (std::vector<uint32_t>{32, 64, 0, 64, 0, 64}));
    CPhysicsWorld* world = g_CurrentRoom->physicsWorld;
    world->SetCategoryFlags(0, 128);
    EXPECT_EQ(world->Particles().Flags()[0], 128u);
    EXPECT_EQ(world->Particles().Flags()[5], 128u);

    // x = 20, 60, 100, 140, 180, 220.
    EXPECT_EQ(world->DestroyParticlesInCircle(20, 100, 5), 1);
    EXPECT_EQ(world->DestroyParticlesInBox(80, 100, 25, 5), 2);
    const float triangle[] = {130, 90, 150, 90, 140, 110, 0};  // the seventh value is ignored
    EXPECT_EQ(world->DestroyParticlesInPolygon(triangle, 3), 1);
    world->DestroyParticle(9);
    EXPECT_EQ(world->Particles().Count(), 6);
    Frames(1);
    EXPECT_EQ(world->Particles().Count(), 2);
    Take();
}

// The polygon deletion builtin reads its points from a ds_list (a seventh
// value is left over), refuses fewer than three points through the
// library's assertion report, and names a missing list.
TEST_F(PhysicsParticleGame, RegionDeletionByAListOfPoints) {
    std::string create;
    for (int k = 0; k < 3; ++k)
        create += Do("physics_particle_create", {"0", std::to_string(100 + 40 * k), "100", "0", "0", "0", "1", "0"});
    create += Keep("l", "ds_list_create");
    for (const char* v : {"130", "90", "150", "90", "140", "110", "999"}) create += Do("ds_list_add", {"global.l", v});
    create += Do("physics_particle_delete_region_poly", {"global.l"}) + kError + Keep("s", "ds_list_create") +
              Do("ds_list_add", {"global.s", "0"}) + Do("ds_list_add", {"global.s", "0"}) +
              Do("ds_list_add", {"global.s", "300"}) + Do("ds_list_add", {"global.s", "300"}) +
              Do("physics_particle_delete_region_poly", {"global.s"}) + kError +
              Do("physics_particle_delete_region_poly", {"77"}) + kError;
    ASSERT_TRUE(Play(create, "", "0"));
    EXPECT_EQ(Take(), "[-];[3 <= count && count <= b2_maxPolygonVertices ];[Data structure with index does not exist.];");
    Frames(1);
    ASSERT_EQ(g_CurrentRoom->physicsWorld->Particles().Count(), 2);
    EXPECT_NEAR(g_CurrentRoom->physicsWorld->Particles().Positions()[1].x, 18.0f, 1e-5f);
}

// Particles drawn as the dot sprite reach the window in their own colours;
// the extended draw scales, turns and colours every quad alike; a type mask
// of 0 draws only particles without flags; a frame outside the sprite
// draws nothing.
TEST_F(PhysicsParticleGame, ParticlesAreDrawnAsSprites) {
    const std::string create =
        Do("physics_particle_create", {"0", "40", "40", "0", "0", "255", "1", "0"}) +
        Do("physics_particle_create", {"0", "80", "40", "0", "0", "65280", "1", "0"}) +
        Do("physics_particle_create", {"64", "120", "40", "0", "0", "16711680", "1", "7"}) +
        Do("physics_particle_create", {"128", "160", "40", "0", "0", "16777215", "1", "9"}) +
        Do("physics_particle_create", {"256", "200", "40", "0", "0", "16777215", "1", "8"});
    // Particles without flags match every type mask: the extended draws
    // pick theirs by category.
    const std::string draw =
        Do("physics_particle_draw", {"0", "0", "0", "0"}) +
        Do("physics_particle_draw_ext", {"64", "7", "0", "0", "3", "3", "0", "16776960", "1"}) +
        Do("physics_particle_draw", {"128", "9", "0", "1"}) + Do("physics_particle_draw", {"128", "9", "0", "-1"}) +
        Do("physics_particle_draw_ext", {"256", "8", "0", "0", "3", "3", "45", "16776960", "1"});
    std::string gui;
    for (auto [x, y] : {std::pair{40, 40}, {41, 41}, {43, 40}, {80, 40}, {120, 40}, {125, 45}, {127, 40}, {160, 40},
                        {200, 40}, {205, 45}, {200, 46}})
        gui += Do("t_pixel", {std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(Play(create, "", "0", "", "", draw, gui));
    Frames(1);
    EXPECT_EQ(Take(),
              // Red 4 x 4 about (40, 40), green, no blue dot, a cyan 12 x 12
              // square about (120, 40), nothing at (160, 40), and a cyan
              // diamond about (200, 40).
              "ff0000;ff0000;000000;00ff00;00ffff;00ffff;000000;000000;00ffff;000000;00ffff;");
}

}  // namespace
