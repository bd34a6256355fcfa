// The memory buffer components over real blocks: Mem Create as the source of
// the others, a reader probe that re-reads on every trigger, the order of a
// replacement, splitting, picking, bytes, and min/max reduction.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/arrays/ArrayValues.h"
#include "components/data/arrays/MemBuffers.h"

namespace pf_data_test {
namespace {

// Wires Mem components into small graphs and checks the blocks they hand on. A test sets the value
// sources, calls L2R_TriggerId on the pin that makes a component act, then pulls results through
// the R2L_ methods, so sources must be wired and set before the trigger. Reader probes register
// themselves on a block and log what they take and what is dropped, which shows the order of
// announcement and destruction. Split parts and picked blocks depend on a source block's life, so
// several tests destroy that source and check that nothing downstream keeps a pointer to it.
class MemBuffers : public MemTest {
protected:
    // A Mem Create with an Int source on its size, made to hold `bytes`.
    CInstMemCreate* Creator(int bytes)
    {
        // Pin 0 carries the size and a trigger on pin 1 builds the block. The size has to be wired
        // before that trigger, which reads it.
        auto* create = Add<CInstMemCreate>(344);
        ValueSource* size = NewSource(Int);
        size->m_int = bytes;
        Wire(size, 0, create, 0);
        create->L2R_TriggerId(create->NextCallId(), 1);
        return create;
    }
    // Copies floats to the start of a block. A failed ASSERT leaves only this helper, not the
    // calling test.
    static void Fill(CMemBlock* block, const std::vector<float>& values)
    {
        ASSERT_NE(block, nullptr);
        // Compares in bytes, since m_size counts bytes: six floats need a block of at least 24.
        // Without it the copy could run past the block.
        ASSERT_GE(size_t(block->m_size), values.size() * sizeof(float));
        std::memcpy(block->m_pData, values.data(), values.size() * sizeof(float));
    }
};

TEST_F(MemBuffers, MemCreateAnnouncesTheNewBlockBeforeTheOldOneDies)
{
    auto* create = Add<CInstMemCreate>(344);
    ValueSource* size = NewSource(Int);
    Wire(size, 0, create, 0);
    ReaderProbe* reader = NewReader(create);
    TriggerProbe* probe = NewProbe();
    Wire(create, 0, probe, 0);

    // A size of 0 gives no block but still passes the trigger on. The reader finds null where it
    // already held null and logs nothing, which is why its log later begins with "take 16".
    size->m_int = 0;
    create->L2R_TriggerId(5, 1);
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{5}));
    EXPECT_EQ(create->R2L_GetMem(0, 0), nullptr);

    size->m_int = 16;
    create->L2R_TriggerId(6, 1);
    CMemBlock* first = create->R2L_GetMem(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_size, 16);
    EXPECT_EQ(first->m_channels, 0);
    // An address below 2^31 (2147483648) fits a positive 32-bit int, which the Mem to Integer test
    // relies on.
    EXPECT_LT(reinterpret_cast<uintptr_t>(first->m_pData), uintptr_t(1) << 31);
    // Marks the first block with non-zero bytes, so the zeros expected in its replacement cannot
    // be leftovers copied from it.
    std::memset(first->m_pData, 0x5A, 16);

    size->m_int = 32;
    create->L2R_TriggerId(7, 1);
    CMemBlock* second = create->R2L_GetMem(0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reader->m_block, second);
    // The reader took the new block while the old one lived; it had left the
    // old one, so the old one's death told it nothing.
    EXPECT_EQ(reader->m_log, (std::vector<std::string>{"take 16", "take 32"}));
    // All 32 bytes must be zero, including the first 16, which held 0x5A in the block before.
    const auto* bytes = reinterpret_cast<const unsigned char*>(second->m_pData);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    // A reader still holding the old block is told after the announcement.
    ReaderProbe* late = NewReader(create);
    // Reads once by hand to take the 32-byte block; clearing m_rereads then makes the probe ignore
    // the coming announcement, so it still holds the block when that block dies.
    late->L2R_TriggerId(0, 0);
    late->m_rereads = false;
    // A trigger on pin 2 discards the block. The re-reading probe moves to null and logs "take 0",
    // while the frozen one hears of it only through its drop routine.
    create->L2R_TriggerId(8, 2);
    EXPECT_EQ(create->R2L_GetMem(0, 0), nullptr);
    EXPECT_EQ(late->m_log, (std::vector<std::string>{"take 32", "drop 32"}));
    EXPECT_EQ(reader->m_log.back(), "take 0");
    // One trigger per action, whether the block was absent (5), created (6), replaced (7) or
    // discarded (8).
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{5, 6, 7, 8}));

    // Above the cap: no block.
    size->m_int = INT_MAX;
    create->L2R_TriggerId(9, 1);
    EXPECT_EQ(create->R2L_GetMem(0, 0), nullptr);
}

TEST_F(MemBuffers, MemCreateStoresItsBytes)
{
    // The component's own data is a 32-bit byte count followed by that many bytes: 5, then 1 to 5.
    const Bytes own = Bytes().I32(5).U8(1).U8(2).U8(3).U8(4).U8(5);
    auto* loaded = LoadRecord<CInstMemCreate>(344, own, 94);
    ASSERT_NE(loaded, nullptr);
    CMemBlock* block = loaded->R2L_GetMem(0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_size, 5);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block->m_pData)[4], 5);
    // Saving must give back the entry it was loaded from, byte for byte.
    EXPECT_EQ(SavedEntry(loaded), EntryOf(344, own).Data());
    ExpectEveryCutRefused(344, own, 94);
    // A count of 0 is a valid record: the component loads and simply has no block.
    auto* none = LoadRecord<CInstMemCreate>(344, Bytes().I32(0), 94);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->R2L_GetMem(0, 0), nullptr);
    // Empties the message record first, so the message expected below must come from the load that
    // follows.
    pf::MessageService::Instance().ClearRecord();
    // The count claims 1073741824 bytes but one follows. The load must fail as a whole and report
    // it, not return a component with a partial block.
    EXPECT_EQ(LoadRecord<CInstMemCreate>(344, Bytes().I32(1 << 30).U8(1), 94), nullptr);
    EXPECT_FALSE(Messages().empty());
}

TEST_F(MemBuffers, MemToIntegerAnswersTheLowAddressAndSize)
{
    CInstMemCreate* create = Creator(24);
    auto* toInt = Add<CInstMemToInteger>(341);
    Wire(create, 0, toInt, 0);
    TriggerProbe* probe = NewProbe(Trigger, nullptr, 2);
    Wire(toInt, 0, probe, 0);
    Wire(toInt, 1, probe, 1);
    toInt->L2R_TriggerId(3, 0);
    // Output 0 is the data address as an int and output 1 the size in bytes. The cast keeps the
    // value because Mem Create's blocks lie below 2^31.
    EXPECT_EQ(toInt->R2L_GetInt(0, 0), int(reinterpret_cast<uintptr_t>(create->R2L_GetMem(0, 0)->m_pData)));
    EXPECT_GT(toInt->R2L_GetInt(0, 0), 0);
    EXPECT_EQ(toInt->R2L_GetInt(0, 1), 24);
    // One incoming trigger reaches both outputs under the same stamp.
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{3, 3}));
    // No block: nothing changes, nothing is sent.
    create->L2R_TriggerId(4, 2);
    // The discard has already announced itself over the wire, so this is a second look at a null
    // block. The size stays 24 although the block it described is gone.
    toInt->L2R_TriggerId(5, 0);
    EXPECT_EQ(toInt->R2L_GetInt(0, 1), 24);
    EXPECT_EQ(probe->m_triggers.size(), 2u);
}

TEST_F(MemBuffers, ArraysToMem)
{
    auto* floats = Add<CInstFloatArray>(350);
    auto* toMem = Add<CInstArrayToMem>(457);
    Wire(floats, 0, toMem, 0);
    ReaderProbe* reader = NewReader(toMem);
    floats->m_values = {1.5f, -2.0f};
    toMem->L2R_TriggerId(6, 0);
    CMemBlock* block = toMem->R2L_GetMem(0, 0);
    ASSERT_NE(block, nullptr);
    // Two floats of 4 bytes make 8. The block is marked as one channel, unlike Mem Create's
    // blocks, which carry 0.
    EXPECT_EQ(block->m_size, 8);
    EXPECT_EQ(block->m_channels, 1);
    EXPECT_EQ(block->m_pData[1], -2.0f);
    EXPECT_EQ(reader->m_block, block);
    // An empty array keeps the block and sends nothing.
    floats->m_values.clear();
    reader->m_log.clear();
    toMem->L2R_TriggerId(7, 0);
    EXPECT_EQ(toMem->R2L_GetMem(0, 0), block);
    EXPECT_TRUE(reader->m_log.empty());
    EXPECT_EQ(toMem->GetTypeName().std(), "Float Array to Mem");

    // The same class serves ids 457 and 458; the id decides whether it reads a float or an int
    // array.
    auto* ints = Add<CInstIntArray>(336);
    auto* intToMem = Add<CInstArrayToMem>(458);
    Wire(ints, 0, intToMem, 0);
    ints->m_values = {3, -4};
    // Loading alone builds the block, with no trigger sent. The ints are converted to floats, so
    // -4 is read back as -4.0f rather than as its bit pattern.
    intToMem->OnAfterLoad();
    ASSERT_NE(intToMem->R2L_GetMem(0, 0), nullptr);
    EXPECT_EQ(intToMem->R2L_GetMem(0, 0)->m_pData[1], -4.0f);
    EXPECT_EQ(intToMem->GetTypeName().std(), "Int Array to Mem");
    EXPECT_EQ(intToMem->GetHelpText().std(),
        "Converts an Int Array to a Mem which can be then read at sampling rate");
}

TEST_F(MemBuffers, MinMaxOverGroups)
{
    auto* floats = Add<CInstFloatArray>(350);
    auto* toMem = Add<CInstArrayToMem>(457);
    Wire(floats, 0, toMem, 0);
    floats->m_values = {1, -1, 2, 0, 5, 3, -4, 0, 7, 6};
    toMem->L2R_TriggerId(1, 0);
    auto* minMax = Add<CInstMemToFloatArrayMinMax>(347);
    ValueSource* step = NewSource(Int);
    Wire(toMem, 0, minMax, 0);
    Wire(step, 0, minMax, 1);
    TriggerProbe* probe = NewProbe(Trigger, nullptr, 5);
    for (int i = 0; i < 5; ++i)
        Wire(minMax, i, probe, i);
    // Ten mono values in steps of 4 give the groups {1, -1, 2, 0}, {5, 3, -4, 0} and the short
    // rest {7, 6}. The rest counts as a group, hence three results.
    step->m_int = 4;
    minMax->L2R_TriggerId(2, 1);
    EXPECT_EQ(*minMax->R2L_GetFloatArray(0, 0), (std::vector<float>{-1, -4, 6}));
    EXPECT_EQ(*minMax->R2L_GetFloatArray(0, 1), (std::vector<float>{2, 5, 7}));
    // With one channel, outputs 2 and 3 repeat the minima and maxima of outputs 0 and 1.
    EXPECT_EQ(*minMax->R2L_GetFloatArray(0, 2), *minMax->R2L_GetFloatArray(0, 0));
    EXPECT_EQ(*minMax->R2L_GetFloatArray(0, 3), *minMax->R2L_GetFloatArray(0, 1));
    EXPECT_EQ(minMax->R2L_GetInt(0, 4), 3);
    EXPECT_EQ(probe->m_triggers.size(), 5u);

    // Stereo frames, and a step larger than the count.
    CInstMemCreate* create = Creator(24);
    // Mem Create's channel mark of 0 is read as interleaved stereo: the frames are (1, 10), (-2,
    // 20) and (3, -30). The left side spans -2 to 3 and the right -30 to 20, all in one group
    // because 100 exceeds the three frames.
    Fill(create->R2L_GetMem(0, 0), {1, 10, -2, 20, 3, -30});
    auto* stereo = Add<CInstMemToFloatArrayMinMax>(347);
    ValueSource* big = NewSource(Int);
    big->m_int = 100;
    Wire(create, 0, stereo, 0);
    Wire(big, 0, stereo, 1);
    stereo->L2R_TriggerId(3, 0);
    EXPECT_EQ(*stereo->R2L_GetFloatArray(0, 0), (std::vector<float>{-2}));
    EXPECT_EQ(*stereo->R2L_GetFloatArray(0, 1), (std::vector<float>{3}));
    EXPECT_EQ(*stereo->R2L_GetFloatArray(0, 2), (std::vector<float>{-30}));
    EXPECT_EQ(*stereo->R2L_GetFloatArray(0, 3), (std::vector<float>{20}));

    // A block smaller than one stereo sample: empty arrays, 0 samples, all
    // five triggers.
    CInstMemCreate* tiny = Creator(4);
    // Four bytes are one float, half of an 8-byte stereo frame, so no whole frame can be read.
    auto* empty = Add<CInstMemToFloatArrayMinMax>(347);
    Wire(tiny, 0, empty, 0);
    Wire(big, 0, empty, 1);
    TriggerProbe* emptyProbe = NewProbe(Trigger, nullptr, 5);
    for (int i = 0; i < 5; ++i)
        Wire(empty, i, emptyProbe, i);
    empty->L2R_TriggerId(4, 0);
    for (short pin = 0; pin < 4; ++pin)
        EXPECT_TRUE(empty->R2L_GetFloatArray(0, pin)->empty());
    EXPECT_EQ(empty->R2L_GetInt(0, 4), 0);
    EXPECT_EQ(emptyProbe->m_triggers.size(), 5u);
}

TEST_F(MemBuffers, SplitIntoParts)
{
    CInstMemCreate* create = Creator(1000);
    auto* split = Add<CInstMemToMemArray>(362);
    ValueSource* size = NewSource(Int);
    Wire(create, 0, split, 0);
    Wire(size, 0, split, 1);
    TriggerProbe* probe = NewProbe();
    Wire(split, 0, probe, 0);
    // The part size counts floats, not bytes or stereo frames. 1000 bytes are 250 floats, giving
    // two parts of 100 floats (400 bytes); the last 50 floats belong to no part.
    size->m_int = 100;
    split->L2R_TriggerId(1, 1);
    CMemBlockArray* parts = split->R2L_GetMemArray(0, 0);
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->size(), 2u);
    const float* data = create->R2L_GetMem(0, 0)->m_pData;
    // Parts point straight into the source's memory and copy nothing, so they must not outlive it.
    EXPECT_EQ((*parts)[0]->m_pData, data);
    EXPECT_EQ((*parts)[1]->m_pData, data + 100);
    EXPECT_EQ((*parts)[1]->m_size, 400);
    EXPECT_EQ(split->R2L_GetString(0, 0, 0).std(),
        "n waves=2\r\nindex\tsize in bytes\r\n0\t\t400\t\r\n1\t\t400\t\r\n");

    // Size 0: none, still sent.
    size->m_int = 0;
    split->L2R_TriggerId(2, 1);
    EXPECT_EQ(split->R2L_GetMemArray(0, 0), nullptr);
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{1, 2}));

    // Picking: GetAt at each pull, Mem Get At on Get.
    size->m_int = 100;
    // Splits again, because the run with size 0 left no parts to pick from.
    split->L2R_TriggerId(3, 1);
    auto* getAt = Add<CInstMemArrayGetAt>(361);
    ValueSource* index = NewSource(Int);
    Wire(split, 0, getAt, 0);
    Wire(index, 0, getAt, 1);
    index->m_int = 1;
    EXPECT_EQ(getAt->R2L_GetMem(4, 0), (*split->R2L_GetMemArray(0, 0))[1]);
    // Two parts have indices 0 and 1, so 2 is just past the end and answers null. No trigger is
    // needed, as this component reads its index at every pull.
    index->m_int = 2;
    EXPECT_EQ(getAt->R2L_GetMem(5, 0), nullptr);
    auto* memGetAt = Add<CInstMemGetAt>(346);
    Wire(split, 0, memGetAt, 0);
    Wire(index, 0, memGetAt, 1);
    ReaderProbe* partReader = NewReader(memGetAt);
    index->m_int = 0;
    // This component picks on a trigger at pin 2 and keeps its choice, so the index must be set
    // beforehand.
    memGetAt->L2R_TriggerId(6, 2);
    CMemBlock* part = memGetAt->R2L_GetMem(0, 0);
    ASSERT_NE(part, nullptr);
    // Makes the probe a registered reader of the part itself, so the part's death has someone to
    // tell.
    partReader->L2R_TriggerId(0, 0);
    EXPECT_EQ(partReader->m_block, part);

    // The source dies: the parts die with it, their readers are told, and
    // Mem Get At hands on nothing.
    create->L2R_TriggerId(7, 2);
    EXPECT_EQ(split->m_source, nullptr);
    EXPECT_EQ(split->R2L_GetMemArray(0, 0), nullptr);
    EXPECT_EQ(partReader->m_log.back(), "drop 400");
    EXPECT_EQ(memGetAt->R2L_GetMem(0, 0), nullptr);
}

TEST_F(MemBuffers, ASourceThatDiesUntoldTakesThePartsWithIt)
{
    MemSource* source = NewMemSource();
    source->Make(std::vector<float>(50, 1.0f));
    auto* split = Add<CInstMemToMemArray>(362);
    ValueSource* size = NewSource(Int);
    size->m_int = 10;
    Wire(source, 0, split, 0);
    Wire(size, 0, split, 1);
    split->L2R_TriggerId(1, 0);
    ASSERT_NE(split->R2L_GetMemArray(0, 0), nullptr);
    EXPECT_EQ(split->R2L_GetMemArray(0, 0)->size(), 5u);
    // The splitter registers on the source block exactly once. That entry is how it learns of a
    // death no trigger announces.
    ASSERT_EQ(source->m_block->m_readers.size(), 1u);
    auto* getAt = Add<CInstMemGetAt>(346);
    ValueSource* index = NewSource(Int);
    // Index 4 is the last of five parts, each 10 floats or 40 bytes, which gives the later "drop
    // 40".
    index->m_int = 4;
    Wire(split, 0, getAt, 0);
    Wire(index, 0, getAt, 1);
    getAt->L2R_TriggerId(2, 2);
    ReaderProbe* reader = NewReader(getAt);
    reader->L2R_TriggerId(0, 0);
    ASSERT_NE(reader->m_block, nullptr);

    TriggerProbe* probe = NewProbe();
    Wire(split, 0, probe, 0);
    // Destroying the block sets off the chain: the splitter is told and drops its parts, and the
    // part's death in turn reaches the picker and the reader. No trigger is sent on the way.
    source->m_block.reset();
    EXPECT_EQ(split->m_source, nullptr);
    EXPECT_EQ(split->R2L_GetMemArray(0, 0), nullptr);
    EXPECT_EQ(getAt->R2L_GetMem(0, 0), nullptr);
    EXPECT_EQ(reader->m_block, nullptr);
    EXPECT_EQ(reader->m_log.back(), "drop 40");
    EXPECT_TRUE(probe->m_triggers.empty());

    // Unlinked, the splitter leaves its source and drops its parts.
    source->Make(std::vector<float>(20, 1.0f));
    split->L2R_TriggerId(3, 0);
    ASSERT_NE(split->R2L_GetMemArray(0, 0), nullptr);
    // The source block is still alive here, so the splitter must remove itself from the reader
    // list; otherwise the block would later notify a reader that had left.
    split->UnlinkAll();
    EXPECT_TRUE(source->m_block->m_readers.empty());
    EXPECT_EQ(split->R2L_GetMemArray(0, 0), nullptr);
    // Relinking rebuilds the parts without a separate trigger, 20 floats in tens making two, and
    // registers the splitter once, not twice.
    split->RelinkAll();
    EXPECT_EQ(split->R2L_GetMemArray(0, 0)->size(), 2u);
    EXPECT_EQ(source->m_block->m_readers.size(), 1u);
}

TEST_F(MemBuffers, BytesInsideTheBlockOnly)
{
    auto* read = Add<CInstReadB>(378);
    ValueSource* readIndex = NewSource(Int);
    Wire(readIndex, 0, read, 1);
    // With no block linked, the read answers 99.
    EXPECT_EQ(read->R2L_GetInt(0, 0), 99);

    CInstMemCreate* create = Creator(8);
    Wire(create, 0, read, 0);
    auto* write = Add<CInstWriteB>(380);
    ValueSource* writeIndex = NewSource(Int);
    ValueSource* byte = NewSource(Int);
    Wire(create, 0, write, 0);
    Wire(writeIndex, 0, write, 1);
    Wire(byte, 0, write, 2);
    struct Case {
        int index;
        int value;
        int read;
    };
    // Only the low 8 bits are stored: 0x1FF is 511 and reads back as 255. Index 7 is the last byte
    // of 8; -1, 8 and INT_MAX lie outside, so the read gives 99.
    const Case cases[] = {{0, 0x1FF, 255}, {7, 3, 3}, {-1, 5, 99}, {8, 5, 99}, {INT_MAX, 5, 99}};
    for (const Case& c : cases) {
        writeIndex->m_int = c.index;
        byte->m_int = c.value;
        write->L2R_TriggerId(1, 3);
        readIndex->m_int = c.index;
        EXPECT_EQ(read->R2L_GetInt(0, 0), c.read) << c.index;
    }
    EXPECT_EQ(read->R2L_GetInt(0, 1), 99);
    TriggerProbe* probe = NewProbe();
    Wire(read, 0, probe, 0);
    read->L2R_TriggerId(12, 2);
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{12}));
}

} // namespace
} // namespace pf_data_test
