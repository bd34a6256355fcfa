/*
 * Checks a byte writer for machine code in its three modes: growing its own storage, only
 * counting, or filling a caller's buffer of fixed capacity. One sample sequence goes through each
 * mode, so a counting pass can be trusted to measure what a later pass writes. After an overflow
 * the position goes on advancing while the bytes are dropped, until Reset. Patches may change only
 * what has already been put.
 */
#include "platform/lowmem/CodeSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/lowmem/LowMem.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts of 1, 2, 3, 4 and 1 bytes, so their ends lie at 1, 3, 6, 10 and 11. The capacity test
// relies on these ends.
void PutSample(pf::CodeSink& sink)
{
    sink.Put8(0x55);
    sink.Put16(0xEF8B);
    sink.PutBytes("\x0F\x28\x85", 3);
    sink.Put32(0x12345678);
    sink.Put8(0xC3);
}

// Multi-byte values are little-endian: 0xEF8B becomes 8B EF.
const Bytes kSample = {0x55, 0x8B, 0xEF, 0x0F, 0x28, 0x85, 0x78, 0x56, 0x34, 0x12, 0xC3};

TEST(CodeSinkTest, TheThreeModesAgreeOnBytesAndLength)
{
    pf::CodeSink growable = pf::CodeSink::Growable();
    PutSample(growable);
    EXPECT_EQ(growable.Bytes(), kSample);
    EXPECT_EQ(growable.Position(), kSample.size());
    EXPECT_FALSE(growable.Overflowed());

    pf::CodeSink counting = pf::CodeSink::Counting();
    PutSample(counting);
    EXPECT_TRUE(counting.IsCounting());
    EXPECT_EQ(counting.Position(), kSample.size());
    // A counting sink has no storage, so there is nothing to point to.
    EXPECT_EQ(counting.Data(), nullptr);
    EXPECT_FALSE(counting.Overflowed());

    pf::LowBuffer code(64, true);
    // Written through the buffer's writable address, which for executable memory differs from the
    // one it runs at.
    pf::CodeSink bounded(code.Writable<uint8_t>(), code.Size());
    PutSample(bounded);
    EXPECT_EQ(Bytes(bounded.Data(), bounded.Data() + bounded.Position()), kSample);
    EXPECT_FALSE(bounded.Overflowed());
}

TEST(CodeSinkTest, BoundedSinkNeverWritesPastItsCapacity)
{
    // Capacities that end inside each put of the sample, and exactly at its end.
    for (size_t capacity = 0; capacity <= kSample.size(); ++capacity) {
        uint8_t buffer[32];
        // 0xEE does not occur in the sample, so any byte the sink touched can be told from the
        // filler.
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        pf::CodeSink sink(buffer, capacity);
        PutSample(sink);
        EXPECT_EQ(sink.Overflowed(), capacity < kSample.size()) << capacity;
        EXPECT_EQ(sink.Position(), kSample.size()) << "the position measures the need";
        for (size_t i = capacity; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " capacity " << capacity;
        // The puts that fit are written whole, the first that does not fit
        // and everything after it not at all.
        size_t written = 0;
        // With capacity 8 the puts ending at 1, 3 and 6 fit but the one ending at 10 does not, so
        // 6 bytes are written and bytes 6 and 7 keep the filler.
        for (size_t end : {1, 3, 6, 10, 11})
            if (end <= capacity)
                written = end;
        EXPECT_TRUE(std::equal(buffer, buffer + written, kSample.begin())) << capacity;
        for (size_t i = written; i < capacity; ++i)
            EXPECT_EQ(buffer[i], 0xEE) << "byte " << i << " capacity " << capacity;
    }
}

TEST(CodeSinkTest, AWriteThatDoesNotFitIsDroppedWholeAndLaterWritesToo)
{
    uint8_t buffer[8] = {};
    pf::CodeSink sink(buffer, 6);
    sink.Put32(0x11111111);
    sink.Put32(0x22222222); // would cross the end
    sink.Put8(0x33);        // would fit, but the sink has already overflowed
    EXPECT_TRUE(sink.Overflowed());
    // 4 + 4 + 1: dropped writes count as well.
    EXPECT_EQ(sink.Position(), 9u);
    // Bytes 4 and 5 are within the capacity of 6, so a partly written second value would show
    // here.
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], 0);
    // Clears both the position and the overflow state, so the buffer can be filled again from its
    // start.
    sink.Reset();
    EXPECT_FALSE(sink.Overflowed());
    EXPECT_EQ(sink.Position(), 0u);
    sink.Put8(0x44);
    EXPECT_EQ(buffer[0], 0x44);
}

TEST(CodeSinkTest, PatchesRewriteWrittenBytesOnly)
{
    uint8_t buffer[16] = {};
    pf::CodeSink sink(buffer, 10);
    sink.Put8(0xC3); // placeholder of byte 0, written last
    sink.Put8(0x0F);
    sink.Put8(0x85);
    sink.Put32(0);
    // Replaces the four zero bytes at 3..6 with F0 FF FF FF and leaves the position at 7.
    sink.Patch32(3, 0xFFFFFFF0u);
    sink.Patch8(0, 0x55);
    EXPECT_FALSE(sink.Overflowed());
    const Bytes expected = {0x55, 0x0F, 0x85, 0xF0, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(buffer, buffer + 7), expected);

    // Would cover bytes 4..7, but only 0..6 are written; the capacity of 10 does not help.
    sink.Patch32(4, 1); // runs past the written bytes
    EXPECT_TRUE(sink.Overflowed());
    EXPECT_EQ(buffer[7], 0);

    pf::CodeSink growable = pf::CodeSink::Growable();
    growable.Put32(0);
    growable.Patch8(3, 0x80);
    EXPECT_EQ(growable.Bytes(), (Bytes{0, 0, 0, 0x80}));
    // Offset 4 is one past the end: a patch does not make a growable sink grow.
    growable.Patch8(4, 1);
    EXPECT_TRUE(growable.Overflowed());

    pf::CodeSink counting = pf::CodeSink::Counting();
    counting.Put32(0);
    counting.Patch32(0, 5);
    EXPECT_FALSE(counting.Overflowed()) << "a sizing pass may patch what it only measured";
}

TEST(CodeSinkTest, ANullBufferIsABoundedSinkOfNoRoom)
{
    pf::CodeSink sink(nullptr, 100);
    sink.Put8(1);
    EXPECT_TRUE(sink.Overflowed());
    // The stated capacity of 100 is ignored when there is no buffer.
    EXPECT_EQ(sink.Capacity(), 0u);
}

} // namespace
