// An event whose code deletes the object that holds the event: the code
// runs on to its end, the event record goes once it has returned, the
// walk over the object's instances stops there, and the game plays on
// with the object's instances left without events.
#include "Files/Object/EventLists.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Run/EventDispatch.h"
#include "support/BlockRoom.h"
#include "support/GameRunFixture.h"
#include "support/WorldFixture.h"

namespace {

// Assembler lines that log text.
std::string LogLines(const std::string& text) {
    return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i t_log 1\n    popz.v\n";
}
// Code that logs text, then runs more lines.
std::string LogCode(const std::string& name, const std::string& text, const std::string& more = "") {
    return ".code " + name + "\n" + LogLines(text) + more + "    exit.i\n";
}
// Lines that call a builtin with integer arguments and drop its result.
std::string Call(const std::string& function, std::initializer_list<int> args) {
    std::string lines;
    for (auto a = std::rbegin(args); a != std::rend(args); ++a)
        lines += "    push.e " + std::to_string(*a) + "\n    conv.i.v\n";
    return lines + "    call.i " + function + " " + std::to_string(args.size()) + "\n    popz.v\n";
}

constexpr int kObjA = 0;
constexpr int kEventOther = 7, kUserEvent0 = 10;

// obj_a (two placed instances) deletes itself in its step event, directly
// or from a user event the step performs; obj_b steps on beside it.
std::string SelfDeletingGame(bool fromNestedEvent) {
    std::string deleting = fromNestedEvent ? Call("event_perform", {kEventOther, kUserEvent0})
                                           : Call("object_delete", {kObjA});
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n" +
           LogCode("a_step", "a_step", deleting + LogLines("a_after")) +
           LogCode("a_user", "a_user", Call("object_delete", {kObjA})) + LogCode("b_step", "b_step") +
           "[object obj_a]\nevent step 0 = a_step\nevent other 10 = a_user\n"
           "[object obj_b]\nevent step 0 = b_step\n"
           "[room room_one]\nspeed = 60\ninstance = obj_a 0 0\ninstance = obj_a 8 8\ninstance = obj_b 0 0\n";
}

using SelfDeletingGameRun = gamerun::GameRunTest;

TEST_F(SelfDeletingGameRun, AnEventThatDeletesItsOwnObjectRunsToItsEndAndTheGamePlaysOn) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "deleted from a nested event" : "deleted by the step itself");
        ASSERT_TRUE(Start(SelfDeletingGame(nested)));
        Take();
        ASSERT_EQ(Frames(1), 1);
        // The first instance's step finishes; the second has no object left.
        EXPECT_EQ(Take(), nested ? "a_step;a_user;a_after;b_step;" : "a_step;a_after;b_step;");
        EXPECT_FALSE(Object_Exists(kObjA));
        int32_t orphans = 0;
        for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) {
            if (i->i_objindex != kObjA) continue;
            ++orphans;
            EXPECT_EQ(i->object, nullptr);
        }
        EXPECT_EQ(orphans, 2);
        ASSERT_EQ(Frames(2), 2);
        EXPECT_EQ(Take(), "b_step;b_step;");
        Finish();
    }
}

// Collisions: obj_hit's event with obj_wall deletes obj_hit; its second
// instance, over the same wall, is not visited through the freed list.
std::string CollisionGame() {
    return "[header]\nversion = 16\n[asm]\n" + LogCode("hit", "hit", Call("t_delete_object", {0}) + LogLines("after")) +
           "[object obj_hit]\nsprite = 0\nevent collision 1 = hit\n[object obj_wall]\nsprite = 0\n";
}

void DeleteObject(RValue& r, CInstance*, CInstance*, int, RValue* args) {
    Object_Delete(QBGetInt32(args, 0));
    RValue_InitReal(&r, 0);
}

class EventSelfDelete : public worldtest::WorldTest {
protected:
    void TearDown() override {
        if (m_room) BlockRoom_Leave(m_room);
        ObjectEventLists_Free();
        WorldTest::TearDown();
    }
    CRoom* m_room = nullptr;
};

TEST_F(EventSelfDelete, ACollisionEventThatDeletesItsObjectEndsThatPairsWalk) {
    Function_Add("t_delete_object", DeleteObject, 1, false);
    ASSERT_TRUE(LoadGame(CollisionGame())) << Loader_Error();
    m_room = BlockRoom_Enter();
    for (int32_t object : {0, 0, 1}) m_room->CreateInstance(2, 2, object);
    ObjectEventLists_Build();
    HandleCollision();
    EXPECT_EQ(worldtest::Log(), "hit;after;");
    EXPECT_FALSE(Object_Exists(0));
    HandleCollision();
    EXPECT_EQ(worldtest::Log(), "hit;after;");
}

}  // namespace
