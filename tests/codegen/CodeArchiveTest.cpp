/*
 * Checks how a compiled code block is written to an archive and read back, byte by byte, across
 * file versions and with damaged input. Helpers turn hex text into bytes, run a block's Store and
 * Load over memory files, and flatten a block to text so that two blocks can be compared. A
 * hand-written writer lays records out as older versions did, which lets the one current reader be
 * tested on them. Stored code holds absolute table addresses, so the tests install a table source
 * before they assemble or load code that uses tables, and check that Load patches the listed sites
 * with the addresses now in force.
 */
#include "codegen/languages/CodeArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/StagedTestSupport.h"
#include "codegen/languages/Var.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "support/TestEnv.h"

using namespace staged_test;

namespace {

using Bytes = std::vector<BYTE>;

Bytes StoreBytes(const CCode& block)
{
    // The archive is closed before the file's data is taken, because a CArchive may hold written
    // bytes in its own buffer until then. The bytes are copied out since their memory goes with
    // the local file.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    block.Store(ar);
    ar.Close();
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Loads bytes into block; gives Load's answer and the bytes left unread.
bool LoadBytes(Bytes bytes, CCode& block, int version, ULONGLONG* left = nullptr)
{
    // The memory file works directly on the buffer of the by-value parameter, which therefore has
    // to outlive both the file and the archive.
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    const bool rebound = block.Load(ar, version);
    // Reached only when Load returns. If it throws, the caller's variable keeps its old value, so
    // tests start it at 1 to tell a real 0 from one never written.
    if (left)
        *left = ar.BytesLeft();
    return rebound;
}

// Reads by position: two digits, then one separator that is skipped unread. "01 05" gives the
// bytes 1 and 5 with or without a trailing space, but pieces that are joined need exactly one
// space between them or the pairs shift.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(BYTE(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    return Hex(bytes.data(), int(bytes.size()));
}

// Everything a record carries, as text.
std::string Describe(const CCode& block)
{
    // Table sites, types, offsets and site words are appended to Dump's text, so a difference in
    // one of them shows in a comparison whatever Dump itself prints.
    std::string text = block.Dump().GetString();
    const auto list = [&text](const char* title, const CWordArray& words) {
        text += title;
        for (WORD w : words)
            text += " " + std::to_string(w);
        text += "\n";
    };
    list("stage kinds", block.m_stageTableKinds);
    list("stage offsets", block.m_stageTableOffsets);
    list("init kinds", block.m_initTableKinds);
    list("init offsets", block.m_initTableOffsets);
    for (const auto& var : block.m_vars) {
        text += std::to_string(var->m_type) + " offset " + std::to_string(var->m_offset);
        for (int i = 0; i < var->GetRefCount(); ++i)
            text += " word " + std::to_string(var->GetRefWord(i));
        text += "\n";
    }
    return text;
}

// A block with every part the record holds.
const char* const kFullText
    = "streamin in0; polyboolin gate; streamout out0; monoout level;"
      "float gain=0.75; float noise[3]=rand(-1,1); float steps[2]=0.5; int table=-7;"
      "stage 0; movaps xmm0,gain; add eax,triangle;"
      "stage 1; movaps xmm0,in0; mulps xmm0,gain; movaps out0,xmm0; fld level[2]; add eax,sine;"
      "mov [eax],sawtooth; stage 2; fsin; stage 3; fcos;";

// The float-only block of the records before typed variables.
const char* const kFloatText
    = "streamin in0; streamout out0;"
      "stage 0; movaps xmm0,gain; add eax,triangle;"
      "stage 1; movaps xmm0,in0; mulps xmm0,gain; movaps out0,xmm0; fld level[2]; add eax,sine;";

// Offsets start at 4176, a multiple of 16, and stay multiples of 16. A variable of 48 data bytes
// moves the next one by 48; one of 4 bytes divides to 0, is raised to 1, and still takes 16.
std::unique_ptr<CCode> Assembled(const char* text)
{
    SAssembly assembly = AssembleText(text);
    std::unique_ptr<CCode> block = std::move(assembly.block);
    // Bind as an owner would, so that offsets are on file too.
    int32_t offset = 4176;
    for (const auto& var : block->m_vars) {
        block->BindVar(var->m_name, offset);
        offset += 16 * std::max(1, var->GetDataSize() / 16);
    }
    return block;
}

// Writes block in the layout of file version v, as programs of that version
// wrote it.
Bytes StoreAsVersion(const CCode& block, int v)
{
    // Spells the layout out by hand instead of calling Store, so the reader is checked against a
    // second description of the format. It does not ask CanStore either, which lets tests write
    // records that a block would not be stored as.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << BYTE(block.m_inNames.size());
    for (size_t i = 0; i < block.m_inNames.size(); ++i)
        ar << BYTE(block.m_inTypes[i]) << block.m_inNames[i];
    ar << BYTE(block.m_outNames.size());
    for (size_t i = 0; i < block.m_outNames.size(); ++i)
        ar << BYTE(block.m_outTypes[i]) << block.m_outNames[i];
    ar << WORD(block.m_vars.size());
    for (const auto& var : block.m_vars) {
        // Without the type byte a reader can only take the record for a float, so blocks written
        // for such versions must hold float variables alone; kFloatText serves that purpose.
        if (v >= kCodeVersionTypedVars)
            ar << BYTE(var->m_type);
        ar << var->m_name;
        if (var->m_type == kVarFloat)
            ar << static_cast<const CVarFloat&>(*var).m_value;
        if (var->m_type == kVarInt)
            ar << static_cast<const CVarInt&>(*var).m_value;
        if (var->m_type == kVarArray)
            ar << static_cast<const CVarArray&>(*var).m_count;
        ar << var->m_offset << WORD(var->GetRefCount());
        for (int i = 0; i < var->GetRefCount(); ++i) {
            if (v >= kCodeVersionSiteOffsets32) {
                ar << var->GetRefOffset(i);
            } else {
                // Older layouts keep a site offset in two signed bytes: -2 becomes FE FF. Offsets
                // outside -32768 to 32767 do not survive this.
                ar << int16_t(var->GetRefOffset(i));
            }
            ar << BYTE(var->GetRefStage(i)) << BYTE(var->GetRefWord(i));
        }
        if (var->m_type == kVarArray && v >= kCodeVersionArrayInit) {
            const auto& array = static_cast<const CVarArray&>(*var);
            ar << BYTE(array.m_initMode);
            // The mode byte decides what follows: one float for mode 1, the low and then the high
            // bound for mode 2, and nothing for other modes. The reader has to branch the same way
            // or it loses step with the record.
            if (array.m_initMode == 1)
                ar << array.m_initValue;
            if (array.m_initMode == 2)
                ar << array.m_randLo << array.m_randHi;
        }
    }
    // Layouts without initialisation code begin with stage 1, so they carry three size-and-code
    // pairs instead of four.
    for (int stage = v >= kCodeVersionInitCode ? 0 : 1; stage < 4; ++stage) {
        ar << uint32_t(block.StageSize(stage));
        ar.Write(block.StageCode(stage), UINT(block.StageSize(stage)));
    }
    // The count is one byte and the offset two, so a list can hold at most 255 sites and offsets
    // up to 65,535.
    const auto sites = [&ar](const CWordArray& kinds, const CWordArray& offsets) {
        ar << BYTE(kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i)
            ar << BYTE(kinds[i]) << WORD(offsets[i]);
    };
    // Stage sites come before initialisation sites, and each list appears only from its own
    // version on. An empty list still costs its count byte.
    if (v >= kCodeVersionStageTableSites)
        sites(block.m_stageTableKinds, block.m_stageTableOffsets);
    if (v >= kCodeVersionInitTableSites)
        sites(block.m_initTableKinds, block.m_initTableOffsets);
    ar.Close();
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

} // namespace

// ---------------------------------------------------------------------------
// The record, byte for byte
// ---------------------------------------------------------------------------
TEST(CodeArchiveTest, EmptyBlockTakesTwentyTwoBytes)
{
    // The 22 bytes are two port counts of 1, a variable count of 2, four stage sizes of 4 and two
    // site counts of 1. A default-constructed block must give the same size.
    CCode block(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(ToHex(StoreBytes(block)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    CCode bare;
    EXPECT_EQ(StoreBytes(bare).size(), 22u);
}

TEST(CodeArchiveTest, FloatVariableRecord)
{
    CCode block(nullptr, 0, 0, 0, 0);
    block.m_vars.push_back(std::make_unique<CVarFloat>("x", 1.0f));
    block.m_vars[0]->m_offset = 32;
    block.m_vars[0]->AddRef(5, 0, 1);
    const Bytes bytes = StoreBytes(block);
    // The first four bytes, the port and variable counts, are skipped. The 19 left are type 01,
    // name length and "x", the value 1.0, the offset 32, a site count of 1, the site offset 5 in
    // four bytes, stage 0 and word 1.
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 4, bytes.begin() + 23)),
        "01 01 78 00 00 80 3F 20 00 00 00 01 00 05 00 00 00 01 00");

    // Read with version 38 the site offset is the two bytes 05 00, and the
    // record is out of step from there on.
    Bytes record(bytes.begin() + 5, bytes.begin() + 23);
    // This copy starts one byte later, after the type byte, because a variable's own Read begins
    // at its name.
    CMemFile file(record.data(), UINT(record.size()));
    CArchive ar(&file, CArchive::load);
    CVarFloat var("load", 0.0f);
    var.Read(ar, 38);
    EXPECT_EQ(var.m_name, "x");
    EXPECT_EQ(var.m_value, 1.0f);
    EXPECT_EQ(var.m_offset, 32);
    ASSERT_EQ(var.GetRefCount(), 1);
    EXPECT_EQ(var.GetRefOffset(0), 5);
    EXPECT_EQ(var.GetRefStage(0), 0);
    // Version 38 takes 05 00 as the offset and the upper two zero bytes as stage and word. The
    // real stage and word, 00 01, are the two bytes left over.
    EXPECT_EQ(ar.BytesLeft(), 2u);
}

TEST(CodeArchiveTest, ArrayFillIsStoredFromVersion38)
{
    CCode block(nullptr, 0, 0, 0, 0);
    auto array = std::make_unique<CVarArray>("a", 4);
    array->m_initMode = CVarArray::kInitRand;
    array->m_randLo = 0.0f;
    array->m_randHi = 1.0f;
    block.m_vars.push_back(std::move(array));

    // The current version must bring the random range back; the text of the variable shows both
    // mode and bounds.
    CCode current(nullptr, 0, 0, 0, 0);
    LoadBytes(StoreBytes(block), current, kCodeFileVersion);
    EXPECT_EQ(current.m_vars[0]->GetString(), "a[4]=rand(0.000000,1.000000)\r\n");

    CCode old(nullptr, 0, 0, 0, 0);
    ULONGLONG left = 1;
    LoadBytes(StoreAsVersion(block, 37), old, 37, &left);
    EXPECT_EQ(left, 0u);
    // A version 37 record says nothing about the fill, so the loaded array keeps what its
    // constructor gave it: zero mode and both bounds 1. The size is in the older record too and
    // still arrives as 4.
    const auto& loaded = static_cast<const CVarArray&>(*old.m_vars[0]);
    EXPECT_EQ(loaded.m_initMode, CVarArray::kInitZero);
    EXPECT_EQ(loaded.m_randLo, 1.0f);
    EXPECT_EQ(loaded.m_randHi, 1.0f);
    EXPECT_EQ(loaded.m_count, 4);
}

TEST(CodeArchiveTest, EveryVersionThresholdReadsItsLayout)
{
    // The same table source is in force while storing and while loading, so re-binding a site
    // writes back the address that was there and the code can be compared directly.
    CScopedTables tables;
    // Neighbouring numbers stand on either side of layout changes: 35 reads untyped variables, 37
    // has no array fill and 38 still has two-byte site offsets.
    const int versions[] = {25, 26, 35, 36, 37, 38, 39, 91, 92, kCodeFileVersion};
    for (int v : versions) {
        SCOPED_TRACE(v);
        std::unique_ptr<CCode> source = Assembled(v < kCodeVersionTypedVars ? kFloatText : kFullText);
        CCode loaded(nullptr, 0, 0, 0, 0);
        ULONGLONG left = 1;
        // Only the current version goes through the real Store; the older ones come from the
        // hand-written layout.
        const Bytes bytes = v == kCodeFileVersion ? StoreBytes(*source) : StoreAsVersion(*source, v);
        EXPECT_TRUE(LoadBytes(bytes, loaded, v, &left));
        EXPECT_EQ(left, 0u);

        // What older layouts lack stays as the fresh block had it.
        if (v < kCodeVersionInitCode) {
            // The source block is cut down to what the older record could carry, so that it
            // describes the same thing as the loaded block.
            source->m_sizeInit = 0;
        }
        if (v < kCodeVersionArrayInit) {
            for (const auto& var : source->m_vars) {
                if (var->m_type != kVarArray)
                    continue;
                auto& array = static_cast<CVarArray&>(*var);
                array.m_initMode = CVarArray::kInitZero;
                array.m_randLo = array.m_randHi = 1.0f;
                array.m_initValue = 0.0f;
            }
        }
        if (v < kCodeVersionStageTableSites) {
            source->m_stageTableKinds.clear();
            source->m_stageTableOffsets.clear();
        }
        if (v < kCodeVersionInitTableSites) {
            source->m_initTableKinds.clear();
            source->m_initTableOffsets.clear();
        }
        EXPECT_EQ(Describe(loaded), Describe(*source));
        if (v >= kCodeVersionTypedVars) {
            const auto& array = static_cast<const CVarArray&>(*loaded.FindVar("steps"));
            // The fill value is checked on the field itself, independent of what the described
            // text contains.
            EXPECT_EQ(array.m_initValue, v >= kCodeVersionArrayInit ? 0.5f : 0.0f);
        }
    }
}

TEST(CodeArchiveTest, VersionsBelow36ReadUntypedFloatRecords)
{
    // One input, no outputs, two variables without type bytes, stage code.
    const Bytes bytes = FromHex("01 05 02 69 6E 00 02 00 "
                                "01 61 00 00 00 3F FF FF FF FF 01 00 FE FF 02 03 "
                                "01 62 00 00 80 BF 10 00 00 00 00 00 "
                                "02 00 00 00 D9 FE 00 00 00 00 00 00 00 00 00 ");
    // The bytes above are an input of type 5 named "in", no outputs, then "a" with 0.5, offset -1
    // and one site, and "b" with -1.0, offset 16 and no sites. Stage 1 is D9 FE, stages 2 and 3
    // are empty, and the last byte is an empty stage site list. There is no initialisation code
    // and no list of its sites.
    CCode block(nullptr, 0, 0, 0, 0);
    ULONGLONG left = 1;
    EXPECT_TRUE(LoadBytes(bytes, block, 35, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(block.m_inNames, (CStringArray{"in"}));
    ASSERT_EQ(block.m_vars.size(), 2u);
    // The text shows a site as stage, dot, offset, so FE FF in stage 2 reads "2.-2". The word 3
    // does not appear in it and is checked by itself.
    EXPECT_EQ(block.m_vars[0]->GetString(), "a=0.500000\r\n  2.-2,\r\n");
    EXPECT_EQ(block.m_vars[0]->GetRefWord(0), 3);
    EXPECT_EQ(block.m_vars[0]->m_offset, -1);
    EXPECT_EQ(block.m_vars[1]->GetString(), "b=-1.000000\r\n");
    EXPECT_EQ(StageHex(block, 1), "D9 FE");
}

TEST(CodeArchiveTest, VersionsBelow37KeepTheBlocksInitCode)
{
    // The constructor only provides room for two bytes of initialisation code; the used length has
    // to be set by hand once they are filled in.
    CCode block(nullptr, 2, 0, 0, 0);
    block.m_pCodeInit[0] = 0xD9;
    block.m_pCodeInit[1] = 0xE8;
    block.m_sizeInit = 2;
    CCode empty(nullptr, 0, 0, 0, 0);
    LoadBytes(StoreAsVersion(empty, 36), block, 36);
    EXPECT_EQ(StageHex(block, 0), "D9 E8");
    // A current record states a length of 0 for the initialisation code, which replaces the old
    // bytes, whereas the version 36 record does not mention it and leaves them.
    LoadBytes(StoreBytes(empty), block, kCodeFileVersion);
    EXPECT_EQ(block.m_sizeInit, 0);
}

TEST(CodeArchiveTest, UnknownVariableTypeConsumesOnlyItsByte)
{
    const Bytes bytes = FromHex("00 00 02 00 09 01 01 78 00 00 80 3F 20 00 00 00 00 00 "
                                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");
    // The count says two variables. Type 09 yields none, and the reader goes on with the very next
    // byte as the type of "x"; had it skipped more or less, bytes would be left over or run out.
    CCode block(nullptr, 0, 0, 0, 0);
    ULONGLONG left = 1;
    LoadBytes(bytes, block, kCodeFileVersion, &left);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(block.m_vars.size(), 1u);
    EXPECT_EQ(block.m_vars[0]->GetString(), "x=1.000000\r\n");
}

// ---------------------------------------------------------------------------
// Table sites
// ---------------------------------------------------------------------------
namespace {

// The table source is a plain function without a context argument, so the tables of the running
// test are reached through globals.
float* g_tableA = nullptr;
float* g_tableB = nullptr;
uint32_t TablesA(int kind)
{
    // Sine gets the start of the table and other kinds the float after it, so the four bytes'
    // difference shows which kind was asked for.
    return kind == kTableSine ? pf::Low32(g_tableA) : pf::Low32(g_tableA + 1);
}
uint32_t TablesB(int kind)
{
    return kind == kTableSine ? pf::Low32(g_tableB) : pf::Low32(g_tableB + 1);
}
uint32_t NoTables(int)
{
    // Address 0 stands for a table that does not exist; Load then cannot re-bind a site and gives
    // false.
    return 0;
}

} // namespace

TEST(CodeArchiveTest, LoadedCodeAddressesThisRunsTables)
{
    // Table addresses are written into 32-bit operands of the code, so the tables have to lie in
    // low memory.
    pf::LowBuffer tableA(64 * sizeof(float));
    pf::LowBuffer tableB(64 * sizeof(float));
    g_tableA = tableA.As<float>();
    g_tableB = tableB.As<float>();
    for (int i = 0; i < 64; ++i) {
        g_tableA[i] = float(i);
        // Table B is the negative of A: the sign of a value read later tells which table the code
        // used.
        g_tableB[i] = float(-i);
    }
    Bytes bytes;
    {
        // The block is assembled and stored with table A in force, so the bytes on file contain
        // A's addresses when they are loaded under B.
        CScopedTables tables(&TablesA);
        std::unique_ptr<CCode> block = Assembled(
            "stage 0; mov eax,sawtooth; stage 1; int idx=3; mov eax,idx[0]; shl eax,2; add eax,sine;"
            "fld [eax]; fstp out0[0];");
        bytes = StoreBytes(*block);
        // A copy made for another instance stores the same record, table
        // sites included.
        EXPECT_EQ(ToHex(StoreBytes(*block->Clone(nullptr))), ToHex(bytes));
    }
    CScopedTables tables(&TablesB);
    CCode loaded(nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(LoadBytes(bytes, loaded, kCodeFileVersion));
    uint32_t address = 0;
    // The address follows the single opcode byte of "mov eax,sawtooth" at the start of the
    // initialisation code.
    std::memcpy(&address, loaded.m_pCodeInit + 1, 4);
    EXPECT_EQ(address, pf::Low32(g_tableB + 1));

    // The loaded code runs on table B.
    pf::LowBuffer data(8192);
    loaded.BindVar("idx", 4176);
    loaded.BindVar("out0", 4192);
    // Puts the initial value 3 into idx at the offset just bound; the code reads its table index
    // from there.
    loaded.FindVar("idx")->InitData(data.As<BYTE>() + 4176);
    // Three bytes more than the section: the two-byte "mov ebp,edi" in front and the one-byte
    // return behind it.
    pf::LowBuffer code(size_t(loaded.m_size1) + 3, true);
    BYTE* bytesOut = code.Writable<BYTE>();
    bytesOut[0] = 0x8B;
    bytesOut[1] = 0xEF;
    std::memcpy(bytesOut + 2, loaded.m_pCode1, size_t(loaded.m_size1));
    bytesOut[2 + loaded.m_size1] = 0xC3;
    pf_test::CallSectionDefined(code.Get(), data, 0);
    // Index 3 shifted left by 2 is byte 12, the fourth float. Table B holds -3 there and table A
    // 3.
    EXPECT_EQ(*reinterpret_cast<float*>(data.As<BYTE>() + 4192), -3.0f);
    g_tableA = g_tableB = nullptr;
}

TEST(CodeArchiveTest, SitesThatCannotBeReboundAreSkippedAndReported)
{
    CScopedTables tables;
    struct SCase {
        const char* sites; // the stage table sites of a record with 8 bytes of stage-1 code
        bool rebound;
        const char* code;
    };
    // A site is a count, a kind and an offset with its low byte first. Four bytes are patched, so
    // with 8 bytes of code 4 is the last offset that fits. Kind 1 writes the address 0x01020304,
    // which appears as 04 03 02 01.
    const SCase cases[] = {
        {"01 01 02 00", true, "90 90 04 03 02 01 90 90"},
        {"01 02 04 00", true, "90 90 90 90 0D 0C 0B 0A"},
        {"01 03 05 00", false, "90 90 90 90 90 90 90 90"}, // four bytes past the code
        {"01 01 00 80", false, "90 90 90 90 90 90 90 90"}, // -32768
        {"01 00 00 00", false, "90 90 90 90 90 90 90 90"}, // kind 0: no table
        {"01 07 00 00", false, "90 90 90 90 90 90 90 90"},
        {"00", true, "90 90 90 90 90 90 90 90"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.sites);
        const Bytes bytes = FromHex(std::string("00 00 00 00 00 00 00 00 08 00 00 00 90 90 90 90 90 90 90 90 "
                                                "00 00 00 00 00 00 00 00 ")
            + c.sites + " 00 ");
        CCode block(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(LoadBytes(bytes, block, kCodeFileVersion), c.rebound);
        // A site that is skipped leaves the code as it was stored, and the rest of the record is
        // still loaded.
        EXPECT_EQ(StageHex(block, 1), c.code);
    }
    // Without tables nothing can be re-bound.
    CScopedTables none(&NoTables);
    // Kind 1 at offset 0 fits the four bytes of code exactly, so only the zero table address can
    // make Load give false.
    CCode block(nullptr, 0, 0, 0, 0);
    EXPECT_FALSE(LoadBytes(FromHex("00 00 00 00 00 00 00 00 04 00 00 00 90 90 90 90 00 00 00 00 00 00 00 00 "
                                   "01 01 00 00 00 "),
        block, kCodeFileVersion));
}

// A block whose int holds this run's address of a table is never stored as
// code: the owner keeps its text, and the block it rebuilds in a later run
// reads that run's table.
TEST(CodeArchiveTest, AnIntInitialisedFromATableIsRebuiltInTheNextRun)
{
    pf::LowBuffer tableA(64 * sizeof(float));
    pf::LowBuffer tableB(64 * sizeof(float));
    g_tableA = tableA.As<float>();
    g_tableB = tableB.As<float>();
    g_tableA[1] = 10.0f;
    g_tableB[1] = -20.0f;
    const char* const text = "int saw=sawtooth; mov eax,saw[0]; fld [eax]; fstp out0[2];";
    {
        CScopedTables runA(&TablesA);
        const std::unique_ptr<CCode> block = Assembled(text);
        EXPECT_EQ(
            static_cast<const CVarInt&>(*block->FindVar("saw")).m_value, int32_t(pf::Low32(g_tableA + 1)));
        // The address sits in the variable's value, not in the code, where no table site could
        // re-bind it. The clone must refuse as well, while an int with an ordinary number does not
        // stop a block from being stored.
        EXPECT_FALSE(block->CanStore());
        EXPECT_FALSE(block->Clone(nullptr)->CanStore());
        EXPECT_TRUE(Assembled("int saw=1; mov eax,saw[0];")->CanStore());
    }
    CScopedTables runB(&TablesB);
    // The program text is assembled afresh while table B is installed, so saw receives B's address
    // and the code reads -20 instead of the 10 in table A.
    CBoundRun rebuilt(text);
    rebuilt.Run();
    EXPECT_EQ(rebuilt.Lanes("out0")[2], -20.0f);
    g_tableA = g_tableB = nullptr;
}

// The record keeps one list of stage sites and the reader writes them into
// the stage-1 code. A site whose four bytes also lie within the stage-2 or
// stage-3 code may be one of theirs (as blocks were stored before they were
// kept from the record): Load gives false, and the owner rebuilds the block.
TEST(CodeArchiveTest, AStageSiteThatMayBelongToStageTwoOrThreeAsksForARebuild)
{
    CScopedTables tables;
    const auto code = [](int size) {
        // The size is written as a single digit after a zero, so this works for sizes 0 to 9 only.
        std::string hex = "0" + std::to_string(size) + " 00 00 00 ";
        for (int i = 0; i < size; ++i)
            hex += "90 ";
        return hex;
    };
    struct SCase {
        int size2;
        int size3;
        const char* site; // kind 1 at this offset
        bool rebound;
    };
    // A site at 2 covers bytes 2 to 5: five bytes of stage 2 cannot hold it, six can. A site at 4
    // needs eight bytes, so sizes 3 and 7 leave it to stage 1 alone.
    const SCase cases[] = {
        {0, 0, "02 00", true},
        {5, 0, "02 00", true},
        {6, 0, "02 00", false},
        {0, 8, "04 00", false},
        {3, 7, "04 00", true},
        {0, 9, "04 00", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size2 << " " << c.size3 << " " << c.site);
        const Bytes bytes = FromHex("00 00 00 00 00 00 00 00 " + code(8) + code(c.size2) + code(c.size3)
            + "01 01 " + c.site + " 00 ");
        CCode block(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(LoadBytes(bytes, block, kCodeFileVersion), c.rebound);
    }

    // A block with a site in stage 2, in the record such a block used to get.
    std::unique_ptr<CCode> block = Assembled("fsin; stage 2; fcos; add eax,sine; stage 3; fsin;");
    EXPECT_FALSE(block->CanStore());
    CCode loaded(nullptr, 0, 0, 0, 0);
    EXPECT_FALSE(LoadBytes(StoreAsVersion(*block, kCodeFileVersion), loaded, kCodeFileVersion));
}

TEST(CodeArchiveTest, OnlyRepresentableBlocksCanBeStored)
{
    CScopedTables tables;
    EXPECT_TRUE(Assembled(kFullText)->CanStore());

    // The reader writes every stage site into the stage-1 code.
    EXPECT_FALSE(Assembled("stage 2; add eax,sine;")->CanStore());
    EXPECT_FALSE(Assembled("fsin; stage 3; mov [eax],sawtooth;")->CanStore());

    // Eight bytes each, recording nothing ("t" does not exist).
    const auto code = [](int statements, const char* tail) {
        std::string text = "stage 0;";
        for (int i = 0; i < statements; ++i)
            text += "movaps xmm2,t[eax];";
        return Assembled((text + tail).c_str());
    };
    // 4095 statements take 32,760 bytes and the jump 6, and one opcode byte precedes the address:
    // 32,767, the largest signed 16-bit offset. At 65,537 the offset does not even fit the list's
    // 16-bit entries, so the site is counted as unlisted instead.
    EXPECT_TRUE(code(4095, "jnz -6; add eax,sine;")->CanStore());  // site at 32,767
    EXPECT_FALSE(code(4096, "add eax,sine;")->CanStore());         // 32,769
    std::unique_ptr<CCode> unlisted = code(8192, "add eax,sine;"); // 65,537
    EXPECT_EQ(unlisted->m_unlistedTableSites, 1);
    EXPECT_TRUE(unlisted->m_initTableKinds.empty());
    EXPECT_FALSE(unlisted->CanStore());

    CCode ports(nullptr, 0, 0, 0, 0);
    // The port count is one byte on file, so 256 inputs are one too many and 255 are accepted.
    // Names and types are parallel lists and must grow and shrink together.
    for (int i = 0; i < 256; ++i) {
        ports.m_inNames.push_back("in");
        ports.m_inTypes.push_back(39);
    }
    EXPECT_FALSE(ports.CanStore());
    ports.m_inNames.pop_back();
    ports.m_inTypes.pop_back();
    EXPECT_TRUE(ports.CanStore());
    ports.m_vars.push_back(std::make_unique<CVarFloat>("odd", 0.0f));
    // Forces a type that the record has no layout for; the block must then refuse to be stored.
    ports.m_vars.back()->m_type = 7;
    EXPECT_FALSE(ports.CanStore());
}

// ---------------------------------------------------------------------------
// Damaged records
// ---------------------------------------------------------------------------
TEST(CodeArchiveTest, EveryTruncationFailsAndLeavesTheBlockUnchanged)
{
    CScopedTables tables;
    const Bytes full = StoreBytes(*Assembled(kFullText));
    // The target already has a variable and code of its own, so a load that changed it before
    // reaching the end of the record would show up in the description.
    std::unique_ptr<CCode> target = Assembled("float kept=1; fsin;");
    const std::string before = Describe(*target);
    for (size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(
            LoadBytes(Bytes(full.begin(), full.begin() + std::ptrdiff_t(size)), *target, kCodeFileVersion),
            CArchiveException);
        ASSERT_EQ(Describe(*target), before);
    }
    // After all the failed loads the same block must still accept the whole record.
    ULONGLONG left = 1;
    EXPECT_TRUE(LoadBytes(full, *target, kCodeFileVersion, &left));
    EXPECT_EQ(left, 0u);
}

TEST(CodeArchiveTest, HostileCountsAndSizesFailBeforeAllocating)
{
    const char* const records[] = {
        "FF",                                                                // 255 inputs, no bytes
        "01 05 FF FF FF FF FF",                                              // a name of 4 GiB
        "00 00 FF FF 01",                                                    // 65,535 variables
        "00 00 01 00 01 01 78 00 00 80 3F 00 00 00 00 FF FF",                // 65,535 sites
        "00 00 01 00 02 01 61 FF FF FF 7F 00 00 00 00 00 00 00",             // array of 2^31 - 1
        "00 00 01 00 02 01 61 FF FF FF FF 00 00 00 00 00 00 00",             // array of -1
        "00 00 00 00 FF FF FF FF",                                           // init code of 4 GiB
        "00 00 00 00 00 00 00 00 10 00 00 00 90 90",                         // 16 bytes of code, 2 there
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF 01", // 255 sites
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        CCode block(nullptr, 0, 0, 0, 0);
        // The test expects an archive exception for each record, not an allocation failure, and
        // the block must have gained no variables.
        EXPECT_THROW(
            LoadBytes(FromHex(std::string(record) + " "), block, kCodeFileVersion), CArchiveException);
        EXPECT_TRUE(block.m_vars.empty());
    }
}

namespace {

// A record without ports and variables whose stage 1 declares `size` bytes;
// the code itself follows as `present` bytes of 0x90.
Bytes RecordWithStage1(uint32_t size, uint32_t present)
{
    Bytes bytes = FromHex("00 00 00 00 00 00 00 00 "); // ports, variables, no init code
    // Writes the size low byte first: 80000 is 0x13880 and becomes 80 38 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(BYTE(size >> shift));
    bytes.insert(bytes.end(), present, 0x90);
    return bytes;
}

} // namespace

TEST(CodeArchiveTest, AStageBeyondTheLargestCodeBufferIsRefused)
{
    struct Case {
        uint32_t size;
        bool loads;
    };
    // The declared bytes are present in both cases, so what refuses 80001 is the limit and not a
    // record that ends early.
    const Case cases[] = {{80000, true}, {80001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes bytes = RecordWithStage1(c.size, c.size);
        bytes.resize(bytes.size() + 8 + 2, 0); // stages 2 and 3 empty, no table sites
        CCode block(nullptr, 0, 0, 0, 0);
        if (c.loads) {
            EXPECT_TRUE(LoadBytes(bytes, block, kCodeFileVersion));
            ASSERT_EQ(block.StageSize(1), 80000);
            EXPECT_EQ(block.StageCode(1)[79999], 0x90);
        } else {
            EXPECT_THROW(LoadBytes(bytes, block, kCodeFileVersion), CArchiveException);
            EXPECT_EQ(block.StageSize(1), 0);
        }
    }
}

TEST(CodeArchiveLargeInput, AGigabyteStageOnFileIsRefusedWithoutAllocatingIt)
{
    // The stage's bytes are really there: a sparse file of 1 GiB after the
    // record's head.
    const uint32_t kGiB = 1u << 30;
    const std::string path = pf_test::ScratchDir("code-archive") + "/huge-stage.bin";
    const Bytes head = RecordWithStage1(kGiB, 0);
    pf_test::WriteFileBytes(path, head.data(), head.size());
    // Extending the file gives zero bytes without writing them. The extra 10 are the empty sizes
    // of stages 2 and 3 and the two site counts, so the record is complete and only the stage's
    // size can be refused.
    ASSERT_EQ(::truncate(path.c_str(), off_t(head.size()) + off_t(kGiB) + 10), 0);

    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CCode block(nullptr, 0, 0, 0, 0);
    EXPECT_THROW(block.Load(ar, kCodeFileVersion), CArchiveException);
    ar.Abort();
    // Peak memory may grow by 64 MiB, a sixteenth of the stage, which a buffer of the declared
    // size would far exceed once filled.
    EXPECT_LT(pf_test::PeakMemoryBytes(), peakBefore + (uint64_t(64) << 20));
    EXPECT_EQ(block.StageSize(1), 0);
}

TEST(CodeArchiveTest, RandomRecordsLoadOrFailCleanly)
{
    CScopedTables tables;
    const Bytes seed = StoreBytes(*Assembled(kFullText));
    const int versions[] = {20, 25, 26, 35, 36, 37, 38, 39, 91, 92, kCodeFileVersion};
    // A fixed seed makes the same edits come up in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    int loaded = 0;
    int stored = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes = seed;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size. That is a valid place to insert and a no-op for
            // resizing, but the two cases that change a byte must check for it.
            const size_t at = random() % (bytes.size() + 1);
            switch (random() % 4) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = BYTE(random());
                break;
            case 1:
                if (at < bytes.size())
                    bytes[at] ^= BYTE(1u << (random() % 8));
                break;
            case 2:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), BYTE(random()));
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        // Every tenth round drops the edited record and uses 0 to 63 random bytes instead.
        if (round % 10 == 0) {
            bytes.resize(random() % 64);
            for (BYTE& b : bytes)
                b = BYTE(random());
        }
        CCode block(nullptr, 0, 0, 0, 0);
        try {
            LoadBytes(bytes, block, versions[random() % std::size(versions)]);
        } catch (const CArchiveException&) {
            // Only the archive's own exception counts as a clean failure; another type would leave
            // the loop and fail the test.
            continue;
        }
        ++loaded;
        // A loaded block is whole: it stores and reads back to the same
        // bytes when it can be stored, and binding and dumping it are safe.
        ASSERT_EQ(block.m_inNames.size(), block.m_inTypes.size());
        ASSERT_EQ(block.m_outNames.size(), block.m_outTypes.size());
        for (int stage = 0; stage < 4; ++stage)
            ASSERT_LE(block.StageSize(stage), block.StageCapacity(stage));
        if (block.CanStore()) {
            ++stored;
            const Bytes once = StoreBytes(block);
            CCode again(nullptr, 0, 0, 0, 0);
            LoadBytes(once, again, kCodeFileVersion);
            // The comparison is between two stores, not with the input: an older layout or a
            // skipped variable type is legitimately written back in a different form.
            ASSERT_EQ(StoreBytes(again), once);
        }
        for (const auto& var : block.m_vars)
            block.BindVar(var->m_name, 0x40);
        block.Dump();
    }
    // Guards the test itself: if nearly all the records were rejected, the checks above would
    // hardly run.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(stored, 50);
}
