// Events end to end: objects with event rows written into a package, their
// events performed on instances, inherited up the parents, matched through
// the other object's ancestors for collisions, nested to the limit, held
// back while a room change is pending; timeline moments; the per-event
// object lists and collision pairs; display names.
#include <gmock/gmock.h>

#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventNames.h"
#include "Files/Object/EventPerform.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/timeline/TimeLineTable.h"
#include "support/WorldFixture.h"

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using worldtest::Log;
using worldtest::WorldTest;

// Each event's code logs "tag:event_object/event_type/event_number;".
std::string Tagged(const std::string& name, const std::string& tag) {
    // The name becomes the label that an event row refers to. The code pushes the tag as the one
    // argument of t_event, then drops the result so the value stack is level again at the exit.
    return ".code " + name + "\n    push.s \"" + tag + "\"\n    conv.s.v\n    call.i t_event 1\n    popz.v\n    exit.i\n";
}

// Objects are numbered from 0 in the order they stand here: obj_base is 0, obj_leaf 2, obj_p 3,
// obj_q 4, obj_hitter 5, up to obj_relative at 12. The collision subtypes, the logged owners and
// the expected lists all use these numbers, so a new object belongs at the end.
const char* const kObjects = R"(
[header]
version = 16
[object obj_base]
event step 0 = base_step
event create 0 = base_create
event other 4 = base_other
event alarm 12 = base_step
event keyboard 200 = base_step
[object obj_mid]
parent = obj_base
[object obj_leaf]
parent = obj_mid
event step 0 = leaf_step
[object obj_p]
[object obj_q]
parent = obj_p
[object obj_hitter]
event collision 3 = hit_p
[object obj_hitter2]
event collision 3 = hit_p2
event collision 4 = hit_q2
[object obj_recurse]
event other 10 = recurse
[object obj_hitter_child]
parent = obj_hitter
[object obj_self]
event collision 9 = hit_p
[object obj_x]
event collision 11 = hit_p
[object obj_y]
event collision 10 = hit_p
[object obj_relative]
event step 0 = relative
[timeline tl_main]
moment = 5 moment
[asm]
.code leaf_step
    push.s "leaf"
    conv.s.v
    call.i t_event 1
    popz.v
    call.i t_inherited 0
    popz.v
    push.s "back"
    conv.s.v
    call.i t_event 1
    popz.v
    exit.i
.code recurse
    push.s "r"
    conv.s.v
    call.i t_log 1
    popz.v
    push.e 10
    conv.i.v
    push.e 7
    conv.i.v
    call.i t_perform 2
    popz.v
    exit.i
.code relative
    call.i t_relative 0
    popz.v
    exit.i
)";

// The text above ends inside its asm section, so the code blocks appended here land in that
// section. Only bodies that do more than log their tag are written out by hand there.
std::string Game() {
    std::string g = kObjects;
    for (const char* tag : {"base_step", "base_create", "base_other", "hit_p", "hit_p2", "hit_q2", "moment"})
        g += Tagged(tag, tag);
    return g;
}

// These stand in for the room state. -1 means that no change is pending.
int32_t g_PendingRoom = -1;
bool g_RoomPersistent = false;
// The lambdas capture nothing, so they convert to plain function pointers and read the two globals
// anew at each call. A test can therefore change the answers midway without setting the queries
// again.
const EventRoomQueries kRoomQueries = {[] { return g_PendingRoom; }, [] { return g_RoomPersistent; }};

class Events : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The three event globals are read while the event's code runs, so the log shows what the
        // perform had set at that moment.
        Function_Add("t_event", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
            Log() += std::string(RValue_GetString(&a[0])) + ":" + std::to_string(g_EventObject) + "/" +
                     std::to_string(g_EventType) + "/" + std::to_string(g_EventNumber) + ";";
            RValue_InitReal(&r, 0);
        }, 1, false);
        // What event_inherited does: the running event of the parent of the
        // object that owns the running code.
        Function_Add("t_inherited", [](RValue& r, CInstance* self, CInstance* other, int, RValue*) {
            // The search starts above the owner of the code, not above the instance's own object.
            // For an obj_leaf instance running base code the owner is 0, and starting from the
            // instance's object instead would find that same base code again.
            const CObject* owner = ObjectTable_Find(g_EventObject);
            RValue_InitReal(&r, owner ? Event_PerformObject(self, other, owner->parentIndex, g_EventType, g_EventNumber)
                                      : false);
        }, 0, false);
        // Passes on the self and other of the running event, which lets the code of obj_recurse
        // perform its own event again on the same instance.
        Function_Add("t_perform", [](RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
            RValue_InitReal(&r, Event_Perform(self, other, int32_t(a[0].val.real), int32_t(a[1].val.real)));
        }, 2, false);
        Function_Add("t_relative", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
            Log() += g_ArgumentRelative ? "relative;" : "absolute;";
            RValue_InitReal(&r, 0);
        }, 0, false);
        ASSERT_TRUE(LoadGame(Game())) << Loader_Error();
        ASSERT_TRUE(PrepareGame());
        // A test may leave these changed: the pending room test ends with room 3 pending and the
        // room persistent.
        g_PendingRoom = -1;
        g_RoomPersistent = false;
        Event_SetRoomQueries(&kRoomQueries);
        // Drops whatever loading reported, so that Report() shows only what the test itself
        // caused.
        ResetErrors();
    }
    void TearDown() override {
        // Each perform must take back the level it added, on refused and failed paths too. A level
        // left over would shorten the nesting left to the tests that follow.
        EXPECT_EQ(g_EventRecursionDepth, 0);
        Event_SetRoomQueries(nullptr);
        ObjectEventLists_Free();
        WorldTest::TearDown();
    }
    // Gives an empty string when there is no error or the error has no text, so the matchers never
    // see a null pointer.
    std::string Report() const { return g_LastError && g_LastError->text ? g_LastError->text : ""; }
};

TEST_F(Events, AnInstanceRunsItsObjectsOrItsNearestAncestorsEvent) {
    CInstance* mid = Spawn("obj_mid");
    CInstance* leaf = Spawn("obj_leaf");
    CInstance* base = Spawn("obj_base");
    // Three different values that no event here uses, so a global left unrestored or swapped with
    // another shows up in the checks at the end.
    g_EventObject = 42;
    g_EventType = 43;
    g_EventNumber = 44;
    // The child without a step event runs the grandparent's, which owns the code.
    EXPECT_TRUE(Event_Perform(mid, mid, EVENT_STEP, 0));
    EXPECT_EQ(Log(), "base_step:0/3/0;");
    // Inherited: up from the owner of the running code, then back.
    Log().clear();
    EXPECT_TRUE(Event_Perform(leaf, leaf, EVENT_STEP, 0));
    // The leaf code runs as owner 2. Its inherited call starts at parent 1, which has no step
    // event, and finds the one of object 0. "back" logs owner 2 again, so the nested perform
    // restored the outer event before returning.
    EXPECT_EQ(Log(), "leaf:2/3/0;base_step:0/3/0;back:2/3/0;");
    // No such event anywhere up the chain.
    Log().clear();
    EXPECT_FALSE(Event_Perform(base, base, EVENT_STEP, 1));
    // A null self is refused even though the other instance is valid and has the event.
    EXPECT_FALSE(Event_Perform(nullptr, base, EVENT_STEP, 0));
    EXPECT_EQ(Log(), "");
    // The running event is restored after every perform.
    EXPECT_EQ(g_EventObject, 42);
    EXPECT_EQ(g_EventType, 43);
    EXPECT_EQ(g_EventNumber, 44);
    g_EventObject = -1;
}

TEST_F(Events, CollisionEventsMatchThroughTheOtherObjectsAncestors) {
    struct Case {
        int32_t object, other;
        CEvent* expected;
        int32_t owner;
    } cases[] = {
        {5, 3, ObjectTable_Find(5)->GetEvent(EVENT_COLLISION, 3), 5},
        // obj_q's parent is obj_p: the event for obj_p is found.
        {5, 4, ObjectTable_Find(5)->GetEvent(EVENT_COLLISION, 3), 5},
        // An own event for the child object itself takes precedence.
        {6, 4, ObjectTable_Find(6)->GetEvent(EVENT_COLLISION, 4), 6},
        {6, 3, ObjectTable_Find(6)->GetEvent(EVENT_COLLISION, 3), 6},
        // Inherited from the parent, and through the other's ancestors.
        {8, 4, ObjectTable_Find(5)->GetEvent(EVENT_COLLISION, 3), 5},
        {5, 0, nullptr, 5},
        {3, 4, nullptr, 3},
    };
    // The owner starts at -99 so that a lookup that leaves it unwritten is noticed. A lookup that
    // finds nothing still writes it, with the object it was asked about: 5 against 0 gives null
    // and owner 5.
    for (const Case& c : cases) {
        int32_t owner = -99;
        EXPECT_EQ(Event_Find(c.object, EVENT_COLLISION, c.other, &owner), c.expected) << c.object << " " << c.other;
        EXPECT_EQ(owner, c.owner) << c.object << " " << c.other;
    }
    // Without this, a missing event row would make the first case compare null with null and pass.
    ASSERT_NE(cases[0].expected, nullptr);
    CInstance* hitter = Spawn("obj_hitter");
    CInstance* q = Spawn("obj_q");
    // The row is for object 3 but the log shows number 4: the running event keeps the subtype that
    // was asked for, not the one that matched.
    EXPECT_TRUE(PerformEvent(hitter, q, 5, EVENT_COLLISION, 4));
    EXPECT_EQ(Log(), "hit_p:5/4/4;");
}

TEST_F(Events, NestingRunsThirtyTwoDeepAndRefusesTheNext) {
    CInstance* r = Spawn("obj_recurse");
    // The host lives on this stack frame, so it has to be taken off again before the test returns.
    ScriptErrorHost host = {};
    host.describeLocation = Event_DescribeLocation;
    ScriptError_SetHost(&host);
    // The outermost perform found and ran its code, so it returns true although the innermost one
    // was refused.
    EXPECT_TRUE(Event_Perform(r, r, EVENT_OTHER, 10));
    ScriptError_SetHost(nullptr);
    std::string expected;
    for (int i = 0; i < EVENT_MAX_NESTING; ++i) expected += "r;";
    // Each level logs once before it performs the next, so an exact match shows that the refused
    // level ran no code.
    EXPECT_EQ(Log(), expected);
    EXPECT_THAT(Report(), HasSubstr("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"));
    // The report names the event that was running.
    EXPECT_THAT(Report(), HasSubstr("of Other Event: User Defined 0\nfor object obj_recurse:"));
    EXPECT_EQ(g_EventRecursionDepth, 0);
}

TEST_F(Events, BadEventArgumentsFindNothing) {
    CInstance* base = Spawn("obj_base");
    EXPECT_FALSE(Event_Perform(base, base, 12, 0));
    EXPECT_THAT(Report(), HasSubstr("Invalid event argument"));
    // Clears the first report, or the second check could pass on its text.
    ResetErrors();
    EXPECT_FALSE(Event_Perform(base, base, EVENT_STEP, -1));
    EXPECT_THAT(Report(), HasSubstr("Invalid event argument"));
    // An object index that does not exist finds nothing, and the owner pointer may be null.
    EXPECT_EQ(Event_Find(99, EVENT_STEP, 0, nullptr), nullptr);
    EXPECT_EQ(Log(), "");
}

TEST_F(Events, PendingRoomChangeHoldsEventsBack) {
    CInstance* plain = Spawn("obj_base");
    CInstance* kept = Spawn("obj_base");
    kept->i_persistent = true;
    // The same create event is held back for the plain instance and runs for the persistent one. A
    // persistent room lets the plain instance's event 4 of type other through as well, but a step
    // event waits in both cases.
    struct Case {
        CInstance* self;
        bool roomPersistent;
        int32_t type, subtype;
        bool runs;
    } cases[] = {
        {plain, false, EVENT_CREATE, 0, false},
        {kept, false, EVENT_CREATE, 0, true},
        {kept, false, EVENT_OTHER, 4, true},
        {kept, false, EVENT_ALARM, 12, true},
        {kept, false, EVENT_STEP, 0, false},
        {plain, true, EVENT_OTHER, 4, true},
        {plain, true, EVENT_STEP, 0, false},
    };
    g_PendingRoom = 3;
    for (const Case& c : cases) {
        Log().clear();
        g_RoomPersistent = c.roomPersistent;
        EXPECT_EQ(Event_Perform(c.self, c.self, c.type, c.subtype), c.runs) << c.type;
        // Object 0 is obj_base itself, so both calls reach the same event and must give the same
        // answer. The log check after them covers both.
        EXPECT_EQ(Event_PerformObject(c.self, c.self, 0, c.type, c.subtype), c.runs) << c.type;
        EXPECT_EQ(!Log().empty(), c.runs) << c.type;
    }
    // Performing on every instance does nothing at all while a change is pending.
    Log().clear();
    // The last case left the room persistent, and there this same event ran when performed singly.
    // The silence is therefore the doing of the walk over all instances.
    Event_PerformAll(EVENT_OTHER, 4);
    EXPECT_EQ(Log(), "");
    // A moment does not run either.
    EXPECT_FALSE(Event_PerformTimelineMoment(kept, kept, 0, 0));
    EXPECT_EQ(Log(), "");
}

TEST_F(Events, PerformAllWalksTheActiveInstances) {
    Spawn("obj_base");
    CInstance* gone = Spawn("obj_mid");
    Spawn("obj_leaf");
    Spawn("obj_p");  // no step event
    // Unmarked, this obj_mid would add one more base_step to the log.
    Instance_SetMarked(gone, true);
    Event_PerformAll(EVENT_STEP, 0);
    EXPECT_EQ(Log(), "base_step:0/3/0;leaf:2/3/0;base_step:0/3/0;back:2/3/0;");
}

TEST_F(Events, TimelineMomentsRunWithTheTimelineAndTheMomentsTime) {
    CInstance* i = Spawn("obj_base");
    g_EventType = EVENT_STEP;
    EXPECT_TRUE(Event_PerformTimelineMoment(i, i, 0, 0));
    // While a moment runs the event object is the timeline's index, the type is 100000 and the
    // number is the moment's time, 5, not its position 0.
    EXPECT_EQ(Log(), "moment:0/100000/5;");
    // The timeline has one moment and the package one timeline, so position 1 and timeline 1 both
    // find nothing.
    EXPECT_FALSE(Event_PerformTimelineMoment(i, i, 0, 1));
    EXPECT_FALSE(Event_PerformTimelineMoment(i, i, 1, 0));
    EXPECT_EQ(g_EventType, EVENT_STEP);
    EXPECT_EQ(g_EventRecursionDepth, 0);
}

TEST_F(Events, ActionsOfAnEventStartAbsolute) {
    CInstance* i = Spawn("obj_relative");
    // Set before the perform to show both halves: the event's code sees the flag cleared, and the
    // caller gets its own value back.
    g_ArgumentRelative = true;
    EXPECT_TRUE(Event_Perform(i, i, EVENT_STEP, 0));
    EXPECT_EQ(Log(), "absolute;");
    EXPECT_TRUE(g_ArgumentRelative);
    g_ArgumentRelative = false;
}

// A list holds only the pointer; its length is kept in the separate counts table under the same
// type and subtype.
std::vector<int32_t> Listed(int32_t type, int32_t subtype) {
    const EventObjectList& list = g_EventObjectLists[type][subtype];
    return std::vector<int32_t>(list.objects, list.objects + g_EventObjectCounts[type][subtype]);
}

TEST_F(Events, ListsHoldEveryObjectThatRespondsInIndexOrder) {
    ObjectEventLists_Build();
    ObjectEventLists_Build();  // a rebuild starts the counts again
    // Objects 1 and 2 are here through their ancestors as well as 0 and 12 by their own rows.
    // Object 2 has an own row and an inherited one but is listed once.
    EXPECT_THAT(Listed(EVENT_STEP, 0), ElementsAreArray({0, 1, 2, 12}));
    EXPECT_THAT(Listed(EVENT_CREATE, 0), ElementsAreArray({0, 1, 2}));
    EXPECT_THAT(Listed(EVENT_OTHER, 4), ElementsAreArray({0, 1, 2}));
    EXPECT_THAT(Listed(EVENT_OTHER, 10), ElementsAreArray({7}));
    EXPECT_THAT(Listed(EVENT_ALARM, 12), ElementsAreArray({0, 1, 2}));  // alarms are built to 12
    EXPECT_EQ(g_EventObjectCounts[EVENT_KEYBOARD][200], 0);             // keyboard only to 128
    EXPECT_EQ(g_EventObjectCounts[EVENT_COLLISION][3], 0);              // collisions go by pairs

    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t k = 0; k < g_CollisionPairs.count; ++k)
        pairs.emplace_back(g_CollisionPairs.pairs[k].first, g_CollisionPairs.pairs[k].second);
    // Through ancestors on both sides; an object with itself; a mutual pair once.
    std::vector<std::pair<int32_t, int32_t>> expected = {{5, 3}, {5, 4}, {6, 3}, {6, 4}, {8, 3},
                                                         {8, 4}, {9, 9}, {10, 11}};
    // The order is checked too, by first and then second index. Object 5 names 3 and so also gets
    // its child 4, and object 8 inherits both pairs from 5. Objects 10 and 11 name each other and
    // give the one pair 10, 11.
    EXPECT_EQ(pairs, expected);
}

TEST_F(Events, NoObjectRespondsOnlyWhereTheListsKnow) {
    // Passes are left out on this answer: it may say "none" only for a type
    // and subtype the lists were built for.
    ObjectEventLists_Free();
    EXPECT_FALSE(ObjectEventLists_NoneRespond(EVENT_STEP, 5));  // not built yet
    ObjectEventLists_Build();
    // False has two meanings here: some object responds, or the lists cannot tell. Alarm 11 is
    // within the built range and empty, so it gives true, while alarm 13 lies beyond the range and
    // gives false.
    struct Case {
        int32_t type, subtype;
        bool none;
    } cases[] = {
        {EVENT_STEP, 0, false},       {EVENT_STEP, 5, true},        {EVENT_OTHER, 10, false},
        {EVENT_ALARM, 12, false},     {EVENT_ALARM, 11, true},      {EVENT_ALARM, 13, false},
        {EVENT_KEYBOARD, 200, false}, {EVENT_COLLISION, 3, false},  {EVENT_CREATE, 1, false},
        {EVENT_DRAW, 0, true},        {EVENT_DRAW, 73, false},      {-1, 0, false},
        {OBJECT_EVENT_ROWS, 0, false}, {EVENT_STEP, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectEventLists_NoneRespond(c.type, c.subtype), c.none) << c.type << "/" << c.subtype;
    ObjectEventLists_Free();
    // The same question gave true while the lists were built, so the answer must not rest on
    // counts left from before the free.
    EXPECT_FALSE(ObjectEventLists_NoneRespond(EVENT_STEP, 5));
}

// Runs without the world fixture, since the names are asked for with no package loaded.
TEST(EventNames, LongAndKeyNames) {
    // User events count from subtype 10, so 13 reads as User Defined 3. The leading space of the
    // step names is part of the expected text.
    struct Case {
        int32_t type, subtype;
        const char* longName;
    } cases[] = {
        {EVENT_CREATE, 0, "Create Event"},
        {EVENT_ALARM, 3, "Alarm Event for alarm 3"},
        {EVENT_STEP, 1, " Step Event1"},
        {EVENT_STEP, 0, " Step Event0"},
        {EVENT_KEYBOARD, 65, "Keyboard Event for A-key Key"},
        {EVENT_KEYPRESS, 100, "Key Press Event for Keypad-4 Key"},
        {EVENT_KEYRELEASE, 113, "Key Release Event for F2 Key"},
        {EVENT_KEYBOARD, 2, "Keyboard Event for <unknown> Key"},
        {EVENT_KEYBOARD, 37, "Keyboard Event for <Left> Key"},
        {EVENT_MOUSE, 60, "Mouse Event for Mouse Wheel Up"},
        {EVENT_MOUSE, 12, "Mouse Event for <unknown>"},
        {EVENT_OTHER, 13, "Other Event: User Defined 3"},
        {EVENT_OTHER, 62, "Async Event: HTTP"},
        {EVENT_DRAW, 0, "Draw Event"},
        {EVENT_COLLISION, 9999, " Step Event<undefined>"},
        {11, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.subtype), c.longName);
}

}  // namespace
