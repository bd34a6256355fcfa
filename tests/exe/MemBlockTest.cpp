/*
 * Checks which readers hear of a CMemBlock's death and in which order one block replaces another.
 * Fake readers go into a block's m_readers list; deleting the block asks the type query for a
 * reader's type id and calls the drop routine registered for that id, which logs reader and block
 * address in g_told. The fixture installs query and routines before a test and removes them
 * afterwards, and the tests compare the log with the list they filled. The last tests turn to the
 * creator's side, where pf::OwnedMem holds buffer and block together and pf::ReplaceMemBlock swaps
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/MemBlock.h"
#include "platform/lowmem/LowArena.h"

namespace {

// Stands in for a component: the type query reads its type id (0: no
// symbol), the drop routines log who was told about which block.
struct FakeReader {
    int typeId;
};

// Blocks are logged by address: they are gone when the test looks.
std::vector<std::pair<FakeReader*, uintptr_t>> g_told;

// Call it while the block still lives: the number stays comparable after the delete, the pointer
// does not.
uintptr_t AddressOf(const CMemBlock* block)
{
    return reinterpret_cast<uintptr_t>(block);
}

// A FakeReader is no CInstBase. The cast merely carries its address through the reader list, so
// nothing but TypeOf and Drop, which cast it back, may look behind the pointer.
CInstBase* AsReader(FakeReader& fake)
{
    return reinterpret_cast<CInstBase*>(&fake);
}

// Dereferences without a null check, so a null reader in a list has to be passed over before the
// query is asked.
int TypeOf(const CInstBase* reader)
{
    return reinterpret_cast<const FakeReader*>(reader)->typeId;
}

void Drop(CInstBase* reader, CMemBlock* block)
{
    g_told.emplace_back(reinterpret_cast<FakeReader*>(reader), AddressOf(block));
}

class MemBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is a global and would otherwise still hold the entries of the test before.
        g_told.clear();
        pf::SetMemReaderTypeQuery(&TypeOf);
        for (int id : pf::kMemReaderTypeIds)
            pf::RegisterMemDropRoutine(id, &Drop);
    }
    void TearDown() override
    {
        // Query and routines are set through free functions, not held by the fixture, so they
        // would stay in force for later tests.
        pf::SetMemReaderTypeQuery(nullptr);
        for (int id : pf::kMemReaderTypeIds)
            pf::RegisterMemDropRoutine(id, nullptr);
    }
};

} // namespace

TEST_F(MemBlockTest, AReaderOfType608IsToldOnceWithTheBlock)
{
    float data[4] = {};
    FakeReader reader{608};
    // The buffer is a stack array, which the block must not free when it dies.
    auto* block = new CMemBlock(data, sizeof data, 1);
    block->m_readers.push_back(AsReader(reader));
    const uintptr_t address = AddressOf(block);
    delete block;
    // An assertion that stops the test, because the next lines index the first entry.
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].first, &reader);
    EXPECT_EQ(g_told[0].second, address);
    EXPECT_EQ(data[0], 0.0f);   // the buffer belongs to the creator
}

// Of six list entries three are told: 451, 362 and 451 again. Type 500 has no routine, type 0 and
// the null pointer have no symbol, and a reader listed twice is told twice.
TEST_F(MemBlockTest, OnlyRegisteredTypesWithASymbolAreToldInListOrder)
{
    FakeReader wave{451};
    FakeReader unregistered{500};
    FakeReader noSymbol{0};
    FakeReader memArray{362};
    auto* block = new CMemBlock(nullptr, 0, 0);
    block->m_readers = {AsReader(wave), AsReader(unregistered), AsReader(noSymbol), nullptr, AsReader(memArray),
                        AsReader(wave)};
    const uintptr_t address = AddressOf(block);
    delete block;
    const std::vector<std::pair<FakeReader*, uintptr_t>> expected = {
        {&wave, address}, {&memArray, address}, {&wave, address}};
    EXPECT_EQ(g_told, expected);
}

TEST_F(MemBlockTest, TheWaveAndMemArrayReadersAreTheTypesTold)
{
    // The second list holds mostly direct neighbours of the first, such as 341 and 343 around 342,
    // so a range check in place of exact ids would show.
    const int told[] = {342, 349, 379, 451, 362, 363, 377, 452, 608};
    const int notTold[] = {341, 343, 350, 364, 378, 450, 453, 607, 609};
    std::vector<FakeReader> readers;
    for (int id : told)
        readers.push_back({id});
    for (int id : notTold)
        readers.push_back({id});
    auto* block = new CMemBlock(nullptr, 0, 0);
    // The addresses are taken only now that the vector is complete; a push_back after this could
    // move the readers and leave the block with dangling pointers.
    for (FakeReader& reader : readers)
        block->m_readers.push_back(AsReader(reader));
    delete block;
    std::vector<int> toldIds;
    for (const auto& entry : g_told)
        toldIds.push_back(entry.first->typeId);
    EXPECT_EQ(toldIds, std::vector<int>(std::begin(told), std::end(told)));
}

TEST_F(MemBlockTest, NobodyIsToldWithoutTheTypeQuery)
{
    // Undoes the query from SetUp while the drop routines stay registered, so the silence comes
    // from the missing query alone.
    pf::SetMemReaderTypeQuery(nullptr);
    FakeReader reader{608};
    auto* block = new CMemBlock(nullptr, 0, 0);
    block->m_readers.push_back(AsReader(reader));
    delete block;
    EXPECT_TRUE(g_told.empty());
}

TEST_F(MemBlockTest, ADropRoutineMayDestroyOtherBlocks)
{
    // As Mem to MemArray does: the source's death destroys the blocks made
    // from it, whose readers are told in turn.
    static CMemBlock* s_derived = nullptr;
    FakeReader splitter{362};
    FakeReader waveReader{608};
    // Takes the place of Drop for type 362 during this test; the next SetUp registers Drop again.
    // The block pointer is static, so the lambda can use it without a capture.
    pf::RegisterMemDropRoutine(362, [](CInstBase* reader, CMemBlock* block) {
        // Logged before the nested delete, which puts the source ahead of the derived block in
        // g_told.
        Drop(reader, block);
        // Runs while the source is still being deleted, and tells waveReader through the ordinary
        // Drop before it returns.
        delete s_derived;
        s_derived = nullptr;
    });
    s_derived = new CMemBlock(nullptr, 0, 0);
    const uintptr_t derived = AddressOf(s_derived);
    s_derived->m_readers.push_back(AsReader(waveReader));
    auto* source = new CMemBlock(nullptr, 0, 0);
    source->m_readers.push_back(AsReader(splitter));
    const uintptr_t address = AddressOf(source);
    delete source;
    const std::vector<std::pair<FakeReader*, uintptr_t>> expected = {{&splitter, address}, {&waveReader, derived}};
    EXPECT_EQ(g_told, expected);
}

TEST_F(MemBlockTest, TheWaveWritersMemGetAtAndMipmapAreToldButNotOthers)
{
    FakeReader writeStereo{345};
    FakeReader write{355};
    FakeReader getAt{346};
    FakeReader mipmap{448};
    FakeReader other{500};
    auto* block = new CMemBlock(nullptr, 0, 0);
    block->m_readers = {AsReader(writeStereo), AsReader(write), AsReader(other), AsReader(getAt),
                        AsReader(mipmap)};
    delete block;
    std::vector<int> toldIds;
    for (const auto& entry : g_told)
        toldIds.push_back(entry.first->typeId);
    // Type 500 stood between 355 and 346; it drops out and the others keep their list order.
    EXPECT_EQ(toldIds, (std::vector<int>{345, 355, 346, 448}));
}

// ---------------------------------------------------------------------------
// The creator's side: low, zeroed buffers and the order of a replacement.

TEST(MemBufferTest, BuffersAreZeroedLowMemoryUpToTheCap)
{
    // Both ends of the valid range are tried, and 2^40, which does not fit in 32 bits.
    for (int64_t refused : {int64_t(0), int64_t(-1), int64_t(pf::kMaxMemBlockBytes) + 1, int64_t(1) << 40})
        EXPECT_FALSE(pf::NewMemBuffer(refused)) << refused;
    pf::LowBuffer buffer = pf::NewMemBuffer(16);
    ASSERT_TRUE(buffer);
    // Below 2^31 an address also fits a signed 32-bit integer without turning negative.
    EXPECT_LT(reinterpret_cast<uintptr_t>(buffer.Get()), uintptr_t(1) << 31);
    const auto* bytes = buffer.As<unsigned char>();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(MemBlockTest, AReplacementAnnouncesTheNewBlockBeforeTheOldOneDies)
{
    FakeReader reader{346};
    pf::OwnedMem current(pf::NewMemBuffer(16));
    CMemBlock* old = current.AddBlock(current.Data(), 16, 0);
    old->m_readers.push_back(AsReader(reader));
    const uintptr_t oldAddress = AddressOf(old);

    pf::OwnedMem next(pf::NewMemBuffer(32));
    CMemBlock* fresh = next.AddBlock(next.Data(), 32, 0);
    // Counted while both buffers live, so a drop by exactly one afterwards means that one went and
    // the other stayed.
    const size_t liveBefore = pf::LowArena::Instance().GetStats().liveBlocks;
    bool announced = false;
    pf::ReplaceMemBlock(current, std::move(next), [&] {
        announced = true;
        EXPECT_EQ(current.Block(), fresh); // pulls answer the new block
        EXPECT_TRUE(g_told.empty());       // the old one still lives
    });
    // Without this flag a callback that was never called would skip the checks inside it
    // unnoticed.
    EXPECT_TRUE(announced);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].second, oldAddress);
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBlocks, liveBefore - 1); // the old buffer
    EXPECT_EQ(current.Bytes(), 32u);

    // Replacing by nothing leaves none; destruction releases the rest.
    pf::ReplaceMemBlock(current, pf::OwnedMem(), nullptr);
    EXPECT_TRUE(current.Empty());
    EXPECT_EQ(current.Block(), nullptr);
}
