// Variable lists: bucket order, removal inside a chain, copying, unset
// reads, and the saved form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

class VariableListTest : public testing::Test {
protected:
    void TearDown() override {
        g_GameOptions.unsetVariableError = false;
        Variable_FreeRunTimeNames();
        VariableList_FreeNodePool();
    }
    static void Set(CVariableList& list, int32_t id, double v, int32_t index = ARRAY_INDEX_NONE) {
        RValue value;
        RValue_InitReal(&value, v);
        list.SetById(id, index, &value);
    }
    static std::vector<int32_t> BucketIds(const CVariableList& list, int32_t bucket) {
        std::vector<int32_t> ids;
        for (CVariableListNode* n = list.Bucket(bucket); n; n = n->next) ids.push_back(n->key.val.v32);
        return ids;
    }
};

TEST_F(VariableListTest, IdsSharingABucketStayReachableAfterRemoval) {
    CVariableList list;
    Set(list, 3, 30);
    Set(list, 67, 670);
    Set(list, 131, 1310);
    EXPECT_EQ(BucketIds(list, 3), (std::vector<int32_t>{131, 67, 3}));  // newest first
    list.RemoveNode(list.FindById(67));  // inside the chain, not its head
    EXPECT_EQ(list.Count(), 2);
    ASSERT_NE(list.FindById(3), nullptr);
    ASSERT_NE(list.FindById(131), nullptr);
    EXPECT_EQ(list.FindById(67), nullptr);
    EXPECT_EQ(list.FindById(3)->value.val.real, 30);
    // The node went to the shared free list and is taken first.
    CVariableListNode* reused = CVariableList::AllocNodeById(9);
    list.LinkNode(reused);
    EXPECT_EQ(list.FindById(9), reused);
}

TEST_F(VariableListTest, CopyReversesEachBucketAndTakesReferences) {
    CVariableList source;
    Set(source, 3, 1);
    Set(source, 67, 2);
    RValue text;
    RValue_InitString(&text, "shared");
    source.SetById(5, ARRAY_INDEX_NONE, &text);
    RValue_Free(&text);
    CVariableList copy;
    Set(copy, 99, 9);  // cleared by the copy
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.FindById(99), nullptr);
    EXPECT_EQ(BucketIds(copy, 3), (std::vector<int32_t>{3, 67}));
    EXPECT_EQ(copy.FindById(5)->value.val.str, source.FindById(5)->value.val.str);
    EXPECT_EQ(source.FindById(5)->value.val.str->count, 2);
    // Iteration: bucket 0 to 63, each chain from its head.
    std::vector<int32_t> order;
    for (CVariableListIterator it(copy); it.Current(); it.Next()) order.push_back(it.Current()->key.val.v32);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 67, 5}));
}

TEST_F(VariableListTest, UnsetIdsReadAsZeroOrAsTheMarker) {
    CVariableList list;
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_TRUE(list.GetById(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val.real, 0);
    g_GameOptions.unsetVariableError = true;
    EXPECT_FALSE(list.GetById(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val.real, 12345678.9);
}

TEST_F(VariableListTest, SetWithAnIndexOnANewIdMakesAnArray) {
    CVariableList list;
    Set(list, 100002, 4.5, 3);
    CVariableListNode* node = list.FindById(100002);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->value.Kind(), VALUE_ARRAY);
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_TRUE(list.GetById(100002, 3, &out));
    EXPECT_EQ(out.val.real, 4.5);
    EXPECT_FALSE(list.GetById(100002, 7, &out));
    EXPECT_TRUE(g_ArrayIndexError.flag);
    RValue_Free(&out);
}

TEST_F(VariableListTest, SavedListLoadsByNameAndSkipsUnknownNames) {
    int32_t hp = Variable_FindOrAddInstanceName("hp");
    int32_t gone = Variable_FindOrAddInstanceName("gone");
    CVariableList list;
    Set(list, hp, 10);
    Set(list, gone, 20);
    RValue text;
    RValue_InitString(&text, "kept");
    list.SetById(hp + 64, ARRAY_INDEX_NONE, &text);  // no name: saved as unknown
    RValue_Free(&text);

    Buffer_Standard* buffer = MEM_NEW(Buffer_Standard, 64, buffer_grow, 1);
    list.Save(buffer);
    int32_t written = buffer->m_UsedSize;
    // The loading game knows "hp" only.
    Variable_FreeRunTimeNames();
    EXPECT_EQ(Variable_FindOrAddInstanceName("hp"), hp);
    buffer->Seek(0, 0);
    CVariableList loaded;
    EXPECT_TRUE(loaded.Load(buffer));
    EXPECT_EQ(buffer->m_Position, written);
    EXPECT_EQ(loaded.Count(), 1);
    ASSERT_NE(loaded.FindById(hp), nullptr);
    EXPECT_EQ(loaded.FindById(hp)->value.val.real, 10);

    // A record cut short fails without losing what was read.
    buffer->Resize(written - 3);
    buffer->Seek(0, 0);
    EXPECT_FALSE(loaded.Load(buffer));
    MEM_DELETE(buffer);
}

}  // namespace
