// Room tests over packages written by the package writer: the world
// fixture, plus rooms made by a test that are deleted before the fixture
// empties the instance table.
#pragma once

#include <string>
#include <vector>

#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "support/WorldFixture.h"

namespace roomtest {

class RoomTest : public worldtest::WorldTest {
protected:
    void TearDown() override {
        Layer_RemoveAll();
        for (CRoom* room : m_rooms) MEM_DELETE(room);
        m_rooms.clear();
        Room_FreeAll();
        Room_SetBackgroundSizer(nullptr);
        WorldTest::TearDown();
    }

    // A room for play, made as room entry makes it.
    CRoom* Enter(int32_t index, bool createInstances = true) {
        CRoom* room = MEM_NEW(CRoom);
        room->CopyFrom(Room_Data(index), createInstances);
        m_rooms.push_back(room);
        return room;
    }
    CRoom* Keep(CRoom* room) {
        m_rooms.push_back(room);
        return room;
    }

    static int32_t CodeIndex(const char* name) {
        for (int32_t k = 0; k < g_CodePackage.entryCount; ++k)
            if (g_CodePackage.entries[k].name && std::string(g_CodePackage.entries[k].name) == name) return k;
        return -1;
    }

    // Loads a description that must fail, and gives the loader's message.
    std::string LoadError(const std::string& text) {
        EXPECT_FALSE(LoadGame(text));
        return Loader_Error();
    }

    std::vector<CRoom*> m_rooms;
};

}  // namespace roomtest
