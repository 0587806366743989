// The room's and the objects' instance lists in random worlds, played in
// process: a controller creates instances of four objects (two of them
// descendants of a third), changes their depths and objects, destroys,
// deactivates and activates them, and between the changes asks
// instance_number, instance_exists and instance_find for every n, and walks
// `with` over each object. Every instance logs its end-step and draw
// events, so the log also holds the order in which the lists step and draw
// them. A model written from the rules of the lists (placement by a walk
// from the head, the object lists in arrival order, the change lists
// applied at the end of the stage, the destroyed removed before drawing)
// predicts the whole log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/Files/Function/WorldGameFixture.h"

namespace {

using namespace worldgame;

// The objects: 0 the controller, 1 a, 2 b (a's child), 3 c (b's child), 4 d.
constexpr int kObjects = 5;
constexpr int kParent[kObjects] = {-1, -1, 1, 2, -1};
constexpr float kDepth[kObjects] = {0, 5, 0, 5, -3};
constexpr int kFirstId = 100002;  // the controller is placed as 100001

struct ModelInstance {
    int id;
    int object;
    int previous = -1;  // the object whose lists still hold it after a change
    float depth, recorded = 0;
    bool marked = false, deactivated = false;
    bool live() const { return !marked && !deactivated; }
};

// The lists as the rules give them, walked and searched the plain way.
class WorldModel {
public:
    WorldModel() {
        m_instances[kFirstId - 1] = ModelInstance{kFirstId - 1, 0, -1, kDepth[0]};
        Place(kFirstId - 1);
        Join(kFirstId - 1, 0);
    }

    std::map<int, ModelInstance> m_instances;  // by id; removed ones are erased
    std::vector<int> m_active, m_deactivated;
    std::vector<int> m_own[kObjects], m_all[kObjects];
    std::vector<int> m_objectChanged, m_depthChanged, m_activationChanged;
    int m_lastId = kFirstId - 1;

    ModelInstance* Live(int id) {
        auto found = m_instances.find(id);
        return found != m_instances.end() && found->second.live() ? &found->second : nullptr;
    }

    int Create(int object) {
        const int id = ++m_lastId;
        m_instances[id] = ModelInstance{id, object, -1, kDepth[object]};
        Place(id);
        Join(id, object);
        return id;
    }
    void SetDepth(int id, float depth) {
        ModelInstance* i = Live(id);
        if (!i || i->depth == depth) return;
        i->depth = depth;
        AddUnique(m_depthChanged, id);
    }
    void Destroy(int id) {
        if (ModelInstance* i = Live(id)) i->marked = true;
    }
    void Deactivate(int id) {
        if (ModelInstance* i = Live(id)) {
            AddUnique(m_activationChanged, id);
            i->deactivated = true;
        }
    }
    void Activate(int id) {
        auto found = m_instances.find(id);
        if (found == m_instances.end() || found->second.marked || !found->second.deactivated) return;
        AddUnique(m_activationChanged, id);
        found->second.deactivated = false;
    }
    void Change(int id, int object) {
        ModelInstance* i = Live(id);
        if (!i || i->object == object) return;
        AddUnique(m_objectChanged, id);
        if (i->previous < 0) i->previous = i->object;
        i->object = object;
        i->depth = kDepth[object];
        AddUnique(m_depthChanged, id);
    }

    int Number(int object) {
        if (object == -3) return int(std::count_if(m_active.begin(), m_active.end(), [&](int id) { return Get(id).live(); }));
        int n = int(std::count_if(m_all[object].begin(), m_all[object].end(), [&](int id) { return Get(id).live(); }));
        for (int id : m_objectChanged)
            if (Get(id).live() && Get(id).object == object) ++n;
        return n;
    }
    int Find(int object, int n) {
        for (int id : object == -3 ? m_active : m_all[object])
            if (Get(id).live() && n-- == 0) return id;
        return -4;
    }
    bool Exists(int object) {
        for (int id : m_all[object])
            if (Get(id).live()) return true;
        for (int id : m_activationChanged)
            if (Get(id).live() && Descends(Get(id).object, object)) return true;
        return false;
    }
    // What `with (object)` gathers, in order.
    std::vector<int> With(int object) {
        std::vector<int> out;
        for (int id : m_all[object])
            if (Get(id).live()) out.push_back(id);
        for (const std::vector<int>* changed : {&m_objectChanged, &m_activationChanged})
            for (int id : *changed)
                if (Get(id).live() && Get(id).object == object && std::find(out.begin(), out.end(), id) == out.end())
                    out.push_back(id);
        return out;
    }

    // The end of a stage: object changes, depths, then activation.
    void EndStage() {
        for (int id : m_objectChanged) {
            ModelInstance& i = Get(id);
            if (i.previous >= 0) Leave(id, i.previous);
            i.previous = -1;
            Join(id, i.object);
            if (!i.deactivated && Erase(m_active, id)) Place(id);
        }
        m_objectChanged.clear();
        std::vector<int> moving;
        for (int id : m_depthChanged)
            if (!Get(id).deactivated && Erase(m_active, id)) moving.push_back(id);
        for (int id : moving) Place(id);
        m_depthChanged.clear();
        if (!m_activationChanged.empty()) {
            for (int id : std::vector<int>(m_deactivated))
                if (!Get(id).deactivated) {
                    Erase(m_deactivated, id);
                    Place(id);
                    Join(id, Get(id).object);
                }
            for (int id : std::vector<int>(m_active))
                if (Get(id).deactivated) {
                    Erase(m_active, id);
                    m_deactivated.push_back(id);
                    Leave(id, Get(id).object);
                }
        }
        m_activationChanged.clear();
    }

    // The end-step events (objects 1 to 4 have one), then the destroyed
    // leave before the draw events, drawn deepest first.
    std::string EndStepAndDraw() {
        std::string log;
        for (int object = 1; object < kObjects; ++object)
            for (int id : m_own[object])
                if (Get(id).live()) log += "e" + std::to_string(id) + ";";
        for (int id : std::vector<int>(m_active))
            if (Get(id).marked) {
                Erase(m_active, id);
                Leave(id, Get(id).object);
                if (Get(id).previous >= 0) Leave(id, Get(id).previous);
                m_instances.erase(id);
            }
        for (auto it = m_active.rbegin(); it != m_active.rend(); ++it)
            if (Get(*it).object != 0) log += "d" + std::to_string(*it) + ";";
        return log;
    }

private:
    ModelInstance& Get(int id) { return m_instances.at(id); }
    static void AddUnique(std::vector<int>& list, int id) {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    static bool Erase(std::vector<int>& list, int id) {
        auto found = std::find(list.begin(), list.end(), id);
        if (found == list.end()) return false;
        list.erase(found);
        return true;
    }
    static bool Descends(int object, int ancestor) {
        for (int o = object; o >= 0; o = kParent[o])
            if (o == ancestor) return true;
        return false;
    }
    // Before the first member of greater recorded depth.
    void Place(int id) {
        ModelInstance& i = Get(id);
        auto at = m_active.begin();
        while (at != m_active.end() && !(double(Get(*at).recorded) > double(i.depth))) ++at;
        m_active.insert(at, id);
        i.recorded = i.depth;
    }
    void Join(int id, int object) {
        m_own[object].push_back(id);
        for (int o = object; o >= 0; o = kParent[o]) m_all[o].push_back(id);
    }
    void Leave(int id, int object) {
        Erase(m_own[object], id);
        for (int o = object; o >= 0; o = kParent[o]) Erase(m_all[o], id);
    }
};

// A random world's controller code, frame by frame, and the log the model
// expects of it.
class Script {
public:
    explicit Script(uint32_t seed) : m_seed(seed) {}

    std::string m_code;
    std::string m_expected;

    void Frame(int frame, int operations) {
        const std::string skip = "frame" + std::to_string(frame) + "_skip";
        m_code += "    push.v global.frame\n" + Push(std::to_string(frame)) + "    set.v.v eq\n    bf " + skip + "\n";
        for (int k = 0; k < operations; ++k) Operation();
        m_code += skip + ":\n";
        m_model.EndStage();
        m_expected += m_model.EndStepAndDraw();
    }

private:
    uint32_t Next(uint32_t n) {
        m_seed = m_seed * 1103515245u + 12345u;
        return (m_seed >> 16) % n;
    }
    // An instance of objects 1 to 4 (never the controller), by id; 0 when none.
    int Pick(bool wantDeactivated) {
        std::vector<int> ids;
        for (const auto& [id, i] : m_model.m_instances)
            if (i.object != 0 && !i.marked && i.deactivated == wantDeactivated) ids.push_back(id);
        return ids.empty() ? 0 : ids[Next(uint32_t(ids.size()))];
    }
    std::string WithId(int id, const std::string& body) {
        const std::string tag = "w" + std::to_string(m_labels++);
        return "    push.i " + std::to_string(id) + "\n    pushenv " + tag + "_done\n" + tag + "_body:\n" + body + tag +
               "_done:\n    popenv " + tag + "_body\n";
    }
    void Log(const std::string& value) { m_expected += value + ";"; }

    void Operation() {
        const uint32_t what = Next(100);
        const int object = 1 + int(Next(4));
        if (what < 30 || m_model.m_instances.size() < 4) {
            m_code += Do("instance_create", {std::to_string(Next(300)), std::to_string(Next(300)), std::to_string(object)});
            m_model.Create(object);
        } else if (what < 45) {
            const float depths[] = {-3, 0, 2, 5, 7.5f};
            const float d = depths[Next(5)];
            char text[32];
            std::snprintf(text, sizeof text, "%g", double(d));
            if (int id = Pick(false)) {
                m_code += WithId(id, Set("builtin.depth", text));
                m_model.SetDepth(id, d);
            }
        } else if (what < 53) {
            if (int id = Pick(false)) {
                m_code += WithId(id, Do("instance_destroy"));
                m_model.Destroy(id);
            }
        } else if (what < 62) {
            if (int id = Pick(false)) {
                m_code += Do("instance_deactivate_object", {std::to_string(id)});
                m_model.Deactivate(id);
            }
        } else if (what < 70) {
            if (int id = Pick(true)) {
                m_code += Do("instance_activate_object", {std::to_string(id)});
                m_model.Activate(id);
            }
        } else if (what < 80) {
            if (int id = Pick(false)) {
                m_code += WithId(id, Do("instance_change", {std::to_string(object), "0"}));
                m_model.Change(id, object);
            }
        } else {
            Queries(what < 90 ? -3 : object);
        }
    }

    void Queries(int object) {
        const std::string objectText = std::to_string(object);
        m_code += Show("instance_number", {objectText});
        Log(std::to_string(m_model.Number(object)));
        const int live = object == -3 ? m_model.Number(-3) : int(m_model.m_instances.size());
        for (int n = 0; n <= live + 1; ++n) {
            m_code += Show("instance_find", {objectText, std::to_string(n)});
            Log(std::to_string(m_model.Find(object, n)));
        }
        if (object < 0) return;
        m_code += Show("instance_exists", {objectText});
        Log(m_model.Exists(object) ? "1" : "0");
        m_code += WithId(object, Do("t_log", {"\"w\"", "builtin.id"}));
        // A with of three targets or more runs them from the last gathered.
        std::vector<int> targets = m_model.With(object);
        if (targets.size() >= 3) std::reverse(targets.begin(), targets.end());
        for (int id : targets) Log("w" + std::to_string(id));
    }

    uint32_t m_seed;
    int m_labels = 0;
    WorldModel m_model;
};

class InstanceListsGame : public WorldGameTest {};

TEST_F(InstanceListsGame, RandomWorldsStepDrawAndFindAsTheListsRulesSay) {
    constexpr int kFrames = 12;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        Script script(seed);
        for (int frame = 0; frame < kFrames; ++frame) script.Frame(frame, 14);
        const std::string logId = Do("t_log", {"\"e\"", "builtin.id"});
        std::string game =
            "[header]\nversion = 15\nlast_instance_id = 100000\n[asm]\n.code ctl_create\n" + Set("global.frame", "0") +
            "    exit.i\n.code ctl_step\n" + script.m_code + "    push.v global.frame\n" + Push("1") +
            "    add.v.v\n    pop.v.v global.frame\n    exit.i\n" +
            ".code end_step\n" + logId + "    exit.i\n.code draw\n" + Do("t_log", {"\"d\"", "builtin.id"}) +
            "    exit.i\n"
            "[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\n"
            "[object obj_a]\ndepth = 5\nevent step 2 = end_step\nevent draw 0 = draw\n"
            "[object obj_b]\nparent = obj_a\n"
            "[object obj_c]\nparent = obj_b\ndepth = 5\n"
            "[object obj_d]\ndepth = -3\nevent step 2 = end_step\nevent draw 0 = draw\n"
            "[room room_one]\ninstance = obj_ctl 0 0\n";
        ASSERT_TRUE(Start(game)) << "seed " << seed;
        ASSERT_EQ(Frames(kFrames), kFrames);
        EXPECT_EQ(Take(), script.m_expected) << "seed " << seed;
        Finish();
    }
}

}  // namespace
