// The array value containers: Set and Clear with their triggers, the text
// forms, Int Array Get At over a real Int Array, the fixed-size container,
// and the stored forms across their version thresholds.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/arrays/ArrayValues.h"

namespace pf_data_test {
namespace {

// The tests fire pins by calling L2R_TriggerId directly, so the Set and Clear pins (inputs 2 and
// 3) need no source.
class ArrayValues : public ArrayTest {
protected:
    // A component with a value source (of the type) on input 0, an Int
    // source on input 1, and a probe on each output.
    template <class T> T* WithSources(short typeId, int valueType)
    {
        T* inst = Add<T>(typeId);
        m_value = NewSource(valueType);
        m_index = NewSource(Int);
        Wire(m_value, 0, inst, 0);
        Wire(m_index, 0, inst, 1);
        WatchOutputs(inst);
        return inst;
    }

    // Both stay null until WithSources runs; tests that wire their own sources leave them so.
    ValueSource* m_value = nullptr;
    ValueSource* m_index = nullptr;
};

TEST_F(ArrayValues, FloatArraySetGrowsWithZerosAndTriggersTheArrayAndChange)
{
    auto* array = WithSources<CInstFloatArray>(350, Float);
    m_value->m_float = 2.5f;
    m_index->m_int = 3;
    array->L2R_TriggerId(array->NextCallId(), 2);
    // Setting index 3 of an empty array makes the size 4, with zeros in elements 0 to 2.
    EXPECT_EQ(array->m_values, (std::vector<float>{0, 0, 0, 2.5f}));
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
    // Output 2 answers the element count. Output 0 holds the array and answers 0 when asked for an
    // int.
    EXPECT_EQ(array->R2L_GetInt(0, 2), 4);
    EXPECT_EQ(array->R2L_GetInt(0, 0), 0);
    // The answer points at the component's own vector, not at a copy, so a reader sees later
    // changes to it.
    EXPECT_EQ(array->R2L_GetFloatArray(0, 0), &array->m_values);
    // The value and the index are each pulled with a new stamp of their own.
    ASSERT_EQ(m_value->m_pullStamps.size(), 1u);
    ASSERT_EQ(m_index->m_pullStamps.size(), 1u);
    EXPECT_NE(m_value->m_pullStamps[0], m_index->m_pullStamps[0]);

    // An index below 0 or too large to grow to changes nothing.
    for (int index : {-1, INT_MAX, pf::data::kMaxArrayElements}) {
        // The bound itself is refused as an index because it would need one element more than the
        // bound. INT_MAX must be refused before 1 is added to it, which would overflow an int.
        m_probe->m_triggers.clear();
        m_index->m_int = index;
        array->L2R_TriggerId(array->NextCallId(), 2);
        EXPECT_EQ(array->m_values.size(), 4u) << index;
        EXPECT_TRUE(m_probe->m_triggers.empty()) << index;
    }
    // Triggers on the value and index pins do nothing.
    array->L2R_TriggerId(array->NextCallId(), 0);
    array->L2R_TriggerId(array->NextCallId(), 1);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

TEST_F(ArrayValues, StringArrayJoinsAndAnnouncesTheSizeOnSet)
{
    auto* array = WithSources<CInstStringArray>(338, String);
    // Each pull takes the next entry of the lists, so the first Set writes "a" at 0 and the second
    // "b" at 1.
    m_value->m_strings = {"a", "b"};
    m_index->m_ints = {0, 1};
    array->L2R_TriggerId(array->NextCallId(), 2);
    // Output 2, the size, fires here as well; Float Array's Set fires only 0 and 1.
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    array->L2R_TriggerId(array->NextCallId(), 2);
    EXPECT_EQ(ProbePins().size(), 6u);
    // The strings are joined with nothing between them, unlike the number arrays, which end each
    // element with a line break.
    EXPECT_EQ(array->R2L_GetString(0, 0, 0), "ab");
    EXPECT_EQ(array->R2L_GetStringArray(0, 0), &array->m_values);
}

TEST_F(ArrayValues, IntArrayTextAndClear)
{
    auto* array = WithSources<CInstIntArray>(336, Int);
    m_value->m_ints = {1, -2};
    m_index->m_ints = {0, 1};
    array->L2R_TriggerId(array->NextCallId(), 2);
    array->L2R_TriggerId(array->NextCallId(), 2);
    EXPECT_EQ(array->R2L_GetString(0, 0, 0), "1\r\n-2\r\n");
    EXPECT_EQ(array->R2L_GetIntArray(0, 0), &array->m_values);
    m_probe->m_triggers.clear();
    array->L2R_TriggerId(array->NextCallId(), 3);
    EXPECT_TRUE(array->m_values.empty());
    // Clear fires the array and the size but not output 1, which belongs to Set.
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 2}));
    // Float Array's text: "%f" lines.
    auto* floats = Add<CInstFloatArray>(350);
    floats->m_values = {1.5f, -2.0f};
    EXPECT_EQ(floats->R2L_GetString(0, 0, 0), "1.500000\r\n-2.000000\r\n");
}

TEST_F(ArrayValues, IntArrayGetAtReadsARealIntArray)
{
    // A real Int Array is the source here, so Get At's pull is checked against the component it is
    // meant to read from.
    auto* array = Add<CInstIntArray>(336);
    array->m_values = {5, 6, 7};
    auto* getAt = Add<CInstIntArrayGetAt>(337);
    ValueSource* index = NewSource(Int);
    Wire(array, 0, getAt, 0);
    Wire(index, 0, getAt, 1);
    TriggerProbe* probe = NewProbe(Trigger, nullptr, 2);
    Wire(getAt, 0, probe, 0);
    Wire(getAt, 1, probe, 1);

    struct Case {
        int index;
        int expected;
    };
    // The order matters: index -1 comes right after a hit that left 6, so an answer of 0 shows the
    // old value is not kept. Index 3 equals the size and is the first one past the end, and 2
    // shows that a valid index works again afterwards.
    for (const Case& c : {Case{1, 6}, Case{-1, 0}, Case{3, 0}, Case{2, 7}}) {
        probe->m_triggers.clear();
        index->m_int = c.index;
        // All four cases use stamp 77, so Get At must act on a stamp it has already seen. The
        // container tested below ignores repeats instead.
        getAt->L2R_TriggerId(77, 2);
        EXPECT_EQ(getAt->R2L_GetInt(0, 0), c.expected) << c.index;
        EXPECT_EQ(probe->Stamps(), (std::vector<int>{77, 77})) << c.index;
    }
    // Other pins do nothing; no array answers 0.
    probe->m_triggers.clear();
    getAt->L2R_TriggerId(78, 0);
    EXPECT_TRUE(probe->m_triggers.empty());
    auto* alone = Add<CInstIntArrayGetAt>(337);
    // A value is planted so that the 0 read below must come from the trigger and not from the
    // initial state.
    alone->m_value = 9;
    alone->L2R_TriggerId(79, 2);
    EXPECT_EQ(alone->R2L_GetInt(0, 0), 0);
}

TEST_F(ArrayValues, ContainerKeepsAnIndexPastTheEndUntilTheSizeGrows)
{
    auto* container = Add<CInstFloatArrayContainer>(87);
    ValueSource* size = NewSource(Int);
    ValueSource* index = NewSource(Int);
    ValueSource* value = NewSource(Float);
    Wire(size, 0, container, 0);
    Wire(index, 0, container, 1);
    Wire(value, 0, container, 2);
    TriggerProbe* probe = NewProbe();
    Wire(container, 0, probe, 0);

    size->m_int = 3;
    // Each input takes effect only when its own pin is triggered. The stamps rise from step to
    // step because a repeated one would be ignored.
    container->L2R_TriggerId(1, 0);
    EXPECT_EQ(container->m_elements, (std::vector<float>{0, 0, 0}));
    index->m_int = 5;
    container->L2R_TriggerId(2, 1);
    EXPECT_EQ(container->m_index, 5);
    value->m_float = 4.0f;
    // Index 5 lies outside the three elements, so the 4 is dropped without a trigger and the
    // output reads 0.
    container->L2R_TriggerId(3, 2);
    EXPECT_TRUE(probe->m_triggers.empty());
    EXPECT_EQ(container->R2L_GetFloat(0, 0), 0.0f);

    size->m_int = 6;
    container->L2R_TriggerId(4, 0);
    // Growing to six elements makes the kept index 5 valid without setting it again. The value has
    // to be triggered again, as the earlier one was not stored.
    container->L2R_TriggerId(5, 2);
    EXPECT_EQ(container->m_elements, (std::vector<float>{0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(container->R2L_GetFloat(0, 0), 4.0f);
    // Stamp 4 is absent: resizing alone fires nothing.
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{5}));
    // The same stamp again is ignored; a negative index selects 0.
    value->m_float = 8.0f;
    container->L2R_TriggerId(5, 2);
    EXPECT_EQ(container->m_elements[5], 4.0f);
    index->m_int = -3;
    container->L2R_TriggerId(6, 1);
    EXPECT_EQ(container->m_index, 0);
    // Choosing an index inside the array fires the output, since it now answers another element;
    // stamp 2, with its index past the end, fired nothing.
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{5, 6}));

    // Shrinking keeps the front; a size beyond the bound changes nothing; a
    // negative size empties the container.
    size->m_int = 2;
    container->L2R_TriggerId(7, 0);
    EXPECT_EQ(container->m_elements.size(), 2u);
    size->m_int = INT_MAX;
    container->L2R_TriggerId(8, 0);
    EXPECT_EQ(container->m_elements.size(), 2u);
    size->m_int = -1;
    container->L2R_TriggerId(9, 0);
    EXPECT_TRUE(container->m_elements.empty());
}

// ---------------------------------------------------------------------------
// Stored forms.

TEST_F(ArrayValues, StoredArraysAreReadFromTheirFirstVersionOn)
{
    // The last version that stores nothing for the type, and the bytes stored from the next one
    // on: a count, then the elements. For type 350 version 76 has no data and 77 is the first with
    // it.
    struct Case {
        short typeId;
        WORD before;
        Bytes own;
    };
    const Case cases[] = {
        {350, 76, Bytes().I32(2).F32(1.5f).F32(-3)},
        {336, 88, Bytes().I32(2).I32(4).I32(-5)},
        {338, 69, Bytes().I32(2).Str("ab").Str("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId);
        // Before: nothing of its own is stored.
        CInstBase* old = LoadRecord<CInstBase>(c.typeId, Bytes(), c.before);
        ASSERT_NE(old, nullptr);
        // Output 2 is the size for all three types, so one loop can check them through CInstBase.
        EXPECT_EQ(old->R2L_GetInt(0, 2), 0);
        // The first version with data and the current one share a layout, so the same bytes must
        // load under both and be saved back unchanged.
        for (WORD version : {WORD(c.before + 1), pf::kSchematicFormatVersion}) {
            CInstBase* loaded = LoadRecord<CInstBase>(c.typeId, c.own, version);
            ASSERT_NE(loaded, nullptr) << version;
            EXPECT_EQ(loaded->R2L_GetInt(0, 2), 2) << version;
            const std::vector<BYTE> saved = SavedEntry(loaded);
            const std::vector<BYTE> expected = EntryOf(c.typeId, c.own).Data();
            EXPECT_EQ(saved, expected) << version;
        }
        ExpectEveryCutRefused(c.typeId, c.own, pf::kSchematicFormatVersion);
    }
    // The loop compared only sizes and saved bytes; here the elements themselves are checked at
    // the first version that has them.
    auto* floats = LoadRecord<CInstFloatArray>(350, Bytes().I32(2).F32(1.5f).F32(-3), 77);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats->m_values, (std::vector<float>{1.5f, -3}));
    auto* strings = LoadRecord<CInstStringArray>(338, Bytes().I32(2).Str("ab").Str(""), 70);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->m_values, (std::vector<CString>{"ab", ""}));
}

TEST_F(ArrayValues, AVersion80FileSkipsTheIntArrayButReadsTheFloatArray)
{
    // 80 lies between the two thresholds: Float Array is stored from 77, Int Array only from 89.
    // Reading an int count here would take bytes that belong to whatever follows.
    auto* ints = LoadRecord<CInstIntArray>(336, Bytes(), 80);
    ASSERT_NE(ints, nullptr);
    EXPECT_TRUE(ints->m_values.empty());
    auto* floats = LoadRecord<CInstFloatArray>(350, Bytes().I32(1).F32(2), 80);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats->m_values, (std::vector<float>{2}));
    // A stored count of 0 or less reads nothing more.
    auto* none = LoadRecord<CInstIntArray>(336, Bytes().I32(-4), 94);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_values.empty());
}

TEST_F(ArrayValues, ACountBeyondTheRecordIsRefusedWithAMessage)
{
    for (short typeId : {short(350), short(336), short(338), short(87)}) {
        // Cleared for each type, so a message left by the one before cannot satisfy the check
        // below.
        pf::MessageService::Instance().ClearRecord();
        // The count claims 2147483647 elements while only four bytes follow it. The load must
        // answer null and not an array cut short.
        EXPECT_EQ(LoadRecord<CInstBase>(typeId, Bytes().I32(0x7fffffff).I32(1), 94), nullptr) << typeId;
        EXPECT_FALSE(Messages().empty()) << typeId;
    }
}

TEST_F(ArrayValues, GetAtStoresItsValueFromVersion94)
{
    auto* old = LoadRecord<CInstIntArrayGetAt>(337, Bytes(), 93);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->m_recomputeAfterLoad);
    // A version 93 record holds no value, so the flag asks for a recompute after loading. The
    // planted 4 shows that OnAfterLoad really does it: with no array linked the result is 0, and
    // the flag is cleared.
    old->m_value = 4;
    old->OnAfterLoad();
    EXPECT_EQ(old->m_value, 0);
    EXPECT_FALSE(old->m_recomputeAfterLoad);

    auto* loaded = LoadRecord<CInstIntArrayGetAt>(337, Bytes().I32(-12), 94);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_value, -12);
    // A stored value is taken as it is, so there is nothing to recompute.
    EXPECT_FALSE(loaded->m_recomputeAfterLoad);
    EXPECT_EQ(SavedEntry(loaded), EntryOf(337, Bytes().I32(-12)).Data());
    ExpectEveryCutRefused(337, Bytes().I32(-12), 94);

    auto* container = LoadRecord<CInstFloatArrayContainer>(87, Bytes().I32(2).F32(1).F32(2), 94);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->m_elements, (std::vector<float>{1, 2}));
    EXPECT_EQ(SavedEntry(container), EntryOf(87, Bytes().I32(2).F32(1).F32(2)).Data());
    ExpectEveryCutRefused(87, Bytes().I32(2).F32(1).F32(2), 94);
}

} // namespace
} // namespace pf_data_test
