/*
 * Checks how a code component's record is read in the layout of different format versions, written
 * again, and handled when it is cut short or altered. Record builds the bytes by hand for a chosen
 * version; the fixture's LoadThenMarker feeds them to LoadData and then looks for a marker behind
 * them. Loading has two steps that the tests keep apart: LoadData restores the text, the area and
 * placeholder connectors, and OnAfterLoad, called afterwards, leaves the component with its
 * running block and its named connectors. Later tests go through Save and Load, whole module
 * records and a fuzz entry instead.
 */
#include <cstring>
#include <string>

#include "CodeTestSupport.h"
#include "codegen/languages/ParserEntry.h"
#include "core/graph/InConnector.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/OutConnector.h"

namespace code_test {
namespace {

// Multiplies by 0.5 from port a to port b. It shares no variable name with kDoubleAsm, so looking
// up "a" in a block tells which of the two texts the block was built from.
const char* const kHalfAsm
    = "streamin a; streamout b; float h=0.5;\r\nmovaps xmm0,a;\r\nmulps xmm0,h;\r\nmovaps b,xmm0;\r\n";
const char* const kDoubleAsm
    = "streamin z; streamout y; float t=2.0;\r\nmovaps xmm0,z;\r\nmulps xmm0,t;\r\nmovaps y,xmm0;\r\n";
// A Code program whose text differs with and without SSE2.
const char* const kArrayCode = "float buf[4]; streamin i; streamout y; y = buf[i + 1];";
// Written directly behind a record. It reads back right only if the load consumed exactly the
// record's bytes: one field too many or too few shifts it.
const DWORD kMarker = 0x5EC0DE01;

// A stored record written field by field, as each file version had it.
struct Record {
    // The block as the current layout has it; a file older than that layout
    // gets an empty block (no ports, variables or code) in its own layout.
    static void WriteBlock(CArchive& ar, const CCode& block, WORD version)
    {
        // From version 92 on the block's own Store gives the layout, so the block passed in
        // matters only there; below 92 its contents are ignored.
        if (version >= 92) {
            block.Store(ar);
            return;
        }
        // The empty block's size depends on the version: 16 bytes at version 25, 17 from 26 with
        // the last byte, and 21 from 37 with the extra four-byte count. The order of the writes is
        // the layout.
        ar << BYTE(0) << BYTE(0) << WORD(0);
        if (version >= 37)
            ar << uint32_t(0);
        ar << uint32_t(0) << uint32_t(0) << uint32_t(0);
        if (version >= 26)
            ar << BYTE(0);
    }

    // Borrowed, like second below: the caller keeps the block alive until Bytes has run. Null is
    // written as a zero flag byte with nothing behind it.
    const CCode* block = nullptr;
    CString source;
    float width = 20.0f, height = 18.0f;
    // The outputs are counted without the fixed output 0, so a stored 1 gives a component with two
    // outputs.
    BYTE inputs = 0, outputs = 0;
    CString asmText;
    BYTE sse2 = 1;
    const CCode* second = nullptr;

    // Writes the fields in file order and leaves out those that the version does not have yet, so
    // one Record can be asked for several versions. A field that is left out keeps its value here
    // but never reaches the bytes, which is how the tests tell a stored value from a default or a
    // derived one.
    std::vector<BYTE> Bytes(WORD version) const
    {
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store, 4096);
            if (version >= 25) {
                // The flag byte is present from version 25 even when there is no block; only the
                // block itself is optional.
                ar << BYTE(block ? 1 : 0);
                if (block)
                    WriteBlock(ar, *block, version);
            }
            ar << source;
            if (version >= 7)
                ar << width << height << inputs << outputs;
            if (version >= 71)
                ar << asmText;
            if (version >= 73)
                ar << sse2;
            if (version >= 86) {
                ar << BYTE(second ? 1 : 0);
                if (second)
                    WriteBlock(ar, *second, version);
            }
            // What the next component of the module would read.
            ar << uint32_t(kMarker);
            // The archive buffers up to 4096 bytes, so it has to be closed before the file's data
            // and length are taken; otherwise the end of the record would be lacking.
            ar.Close();
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }
};

class CodeComponentStorageTest : public CodeTest {
protected:
    // Reads the record and then the marker after it; false when either
    // could not be read.
    static bool LoadThenMarker(CInstBase& inst, const std::vector<BYTE>& bytes, WORD version)
    {
        // A record that ends too early shows up as a CException, either in LoadData or at the
        // marker, and counts as a failed load. An exception of another type passes through and
        // fails the test.
        try {
            // The file works directly on the vector's memory, which must outlive it. The
            // const_cast is there because the constructor takes a writable pointer; the archive is
            // opened for loading only.
            CMemFile file(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()), 0);
            CArchive archive(&file, CArchive::load, 4096);
            inst.LoadData(archive, version);
            uint32_t marker = 0;
            archive >> marker;
            return marker == kMarker;
        } catch (const CException&) {
            return false;
        }
    }
    // A block assembled from a text by a component of this engine.
    std::unique_ptr<CCode> Block(const CString& text)
    {
        // The component only serves as the assembler. The block belongs to the caller, and a
        // Record that points to it does not keep it alive.
        return Make<CInstCode>(22)->BuildCodeFromText(text);
    }
    // A code component outside any engine.
    std::unique_ptr<CInstCode> Detached(int mode)
    {
        auto code = std::make_unique<CInstCode>(nullptr, nullptr, GetSymbol(22), 0, 0);
        code->SetMode(mode);
        return code;
    }
    static std::vector<CString> InputNames(CInstBase* inst)
    {
        std::vector<CString> names;
        for (CInConnector* input : inst->m_inputs)
            names.push_back(input->m_name);
        return names;
    }
};

TEST_F(CodeComponentStorageTest, EachFormatVersionReadsItsFields)
{
    // Built from the other text on purpose: it has z and y but no a. If the load kept this block,
    // FindVar("a") below would return null.
    std::unique_ptr<CCode> stale = Block(kDoubleAsm);
    Record record;
    record.block = stale.get();
    record.source = kHalfAsm;
    // Differs from the width of 20 expected at version 6, where the record has no area, so a width
    // of 10 can only have come from the file.
    record.width = 10.0f;
    record.height = 6.0f;
    record.inputs = 1;
    record.outputs = 1;
    record.asmText = kHalfAsm;

    struct Case {
        WORD version;
        float width;     // area after the load
        int inputs;      // connectors after the load, before OnAfterLoad
        bool declaresA;  // the block is the text's, not the stored one
    };
    const Case cases[] = {
        {6, 20.0f, 0, true},   // no area, no connectors, no block field
        {24, 10.0f, 1, true},  // no block field: built from the text
        {25, 10.0f, 1, true},  // the stored block is read, then replaced
        {70, 10.0f, 1, true},  // a stored block of a text is never kept
        {94, 10.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CInstCode* code = Make<CInstCode>(22);
        ASSERT_TRUE(LoadThenMarker(*code, record.Bytes(c.version), c.version));
        EXPECT_EQ(code->GetSourceText(), CString(kHalfAsm));
        EXPECT_EQ(code->GetAreaWidth(), c.width);
        EXPECT_EQ(code->GetInputCount(), c.inputs);
        // The record stores as many outputs as inputs, and output 0 comes on top: 1 + 1 = 2 from
        // version 7 on, and 0 + 1 = 1 at version 6.
        EXPECT_EQ(code->GetOutputCount(), c.inputs + 1);
        code->OnAfterLoad();
        ASSERT_NE(code->GetCode(), nullptr);
        EXPECT_EQ(code->GetCode()->FindVar("a") != nullptr, c.declaresA);
        EXPECT_FALSE(code->IsCodeFromFile());
    }
}

TEST_F(CodeComponentStorageTest, BeforeVersion71TheAssemblerTextComesFromTheSource)
{
    Record record;
    record.source = "streamin a; streamout b; b = a * 0.5;";
    // Bytes(70) does not write this text. It comes into play only in the last load of this test,
    // which uses version 71.
    record.asmText = "never read";
    CInstCode* code = Make<CInstCode>(154);
    ASSERT_TRUE(LoadThenMarker(*code, record.Bytes(70), 70));
    // The record holds only the source here, so the expected text is what the compiler makes of
    // that source now.
    EXPECT_EQ(code->GetAsmText(), CompileCodeText(record.source));
    CInstCode* events = Make<CInstCode>(155);
    record.source = "floatin go;";
    ASSERT_TRUE(LoadThenMarker(*events, record.Bytes(70), 70));
    // An Events text has no assembler form, so the text stays empty, but its ports are still
    // found: the input is named before OnAfterLoad is called.
    EXPECT_EQ(events->GetAsmText(), CString(""));
    EXPECT_EQ(InputNames(events), (std::vector<CString>{"go"}));
    CInstCode* assembler = Make<CInstCode>(22);
    ASSERT_TRUE(LoadThenMarker(*assembler, record.Bytes(71), 71));
    // From 71 on the stored text is taken as it stands, although it is not assembler and has
    // nothing to do with the source.
    EXPECT_EQ(assembler->GetAsmText(), CString("never read"));
}

TEST_F(CodeComponentStorageTest, Sse2AndSecondBlockFieldsAreReadFromTheirVersions)
{
    std::unique_ptr<CCode> second = Block(kDoubleAsm);
    Record record;
    record.source = kHalfAsm;
    record.asmText = kHalfAsm;
    record.second = second.get();
    // 72 has neither byte, 85 the SSE2 byte only, 86 both and the block.
    for (WORD version : {72, 73, 85, 86, 94}) {
        SCOPED_TRACE(version);
        CInstCode* code = Make<CInstCode>(22);
        // Reaching the marker is the whole check: a byte expected one version too early or too
        // late would move every later read.
        EXPECT_TRUE(LoadThenMarker(*code, record.Bytes(version), version));
    }
    // Outside an engine the second block is read and dropped.
    std::unique_ptr<CInstCode> detached = Detached(CInstCode::kModeAssembler);
    // The record's SSE2 byte is 1 and the flag is now off, so the two disagree. The second block
    // must still be read to its end, or the marker would not be found.
    SetSse2Flag(false);
    EXPECT_TRUE(LoadThenMarker(*detached, record.Bytes(94), 94));
    EXPECT_EQ(detached->GetCode(), nullptr);
}

TEST_F(CodeComponentStorageTest, PlaceholdersStandForTheStoredConnectors)
{
    Record record;
    // The record's text is empty, so the six inputs can come from the stored count alone.
    // OnAfterLoad is not called, because the placeholders are what is being checked.
    record.inputs = 6;
    record.outputs = 2; // three outputs, output 0 fixed
    std::unique_ptr<CInstCode> code = Detached(CInstCode::kModeAssembler);
    ASSERT_TRUE(LoadThenMarker(*code, record.Bytes(94), 94));
    ASSERT_EQ(code->GetInputCount(), 6);
    ASSERT_EQ(code->GetOutputCount(), 3);
    for (CInConnector* input : code->m_inputs)
        EXPECT_EQ(input->GetType(), Template);
    EXPECT_EQ(code->GetOutput(1)->GetType(), Template);
    EXPECT_EQ(code->GetOutput(2)->GetType(), Template);
}

TEST_F(CodeComponentStorageTest, CodeTextIsCompiledForTheProcessorThatLoadsIt)
{
    // Written where SSE2 was, loaded where it is not: compiled again.
    Record record;
    record.source = kArrayCode;
    // Text, first block and SSE2 byte all describe the SSE2 build, while the flag is switched off
    // before the load.
    record.asmText = CompileCodeText(kArrayCode, true);
    std::unique_ptr<CCode> withSse2 = Block(record.asmText);
    std::unique_ptr<CCode> withoutSse2 = Block(CompileCodeText(kArrayCode, false));
    record.block = withSse2.get();
    record.sse2 = 1;
    SetSse2Flag(false);
    // The casts give both list entries the same pointer type, without which the braced list has no
    // type to deduce. The outcome must be the same whether or not the record brings a block for
    // the other instruction set.
    for (const CCode* second : {static_cast<const CCode*>(nullptr), static_cast<const CCode*>(withoutSse2.get())}) {
        SCOPED_TRACE(second ? "with the second block" : "without");
        record.second = second;
        CInstCode* code = Make<CInstCode>(154);
        ASSERT_TRUE(LoadThenMarker(*code, record.Bytes(94), 94));
        EXPECT_EQ(code->GetAsmText(), CompileCodeText(kArrayCode, false));
        // cvtps2dq is an SSE2 instruction, so its absence shows that the stored text was not kept.
        EXPECT_EQ(code->GetAsmText().Find("cvtps2dq"), -1);
        code->OnAfterLoad();
        EXPECT_FALSE(code->IsCodeFromFile());
        EXPECT_EQ(code->GetInputCount(), 1);
    }
}

TEST_F(CodeComponentStorageTest, SavingForAProductAddsTheOtherInstructionSet)
{
    CInstCode* code = MakeCode(154, kArrayCode);
    // The ordinary record already ends with the SSE2 byte and a zero flag for the second block.
    // The product record therefore grows by exactly the second block, and the flag turns to 1.
    const std::vector<BYTE> plain = Save(*code);
    m_engine->m_bSaveCompiledCode = 1;
    for (bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2);
        SetSse2Flag(sse2);
        const std::vector<BYTE> product = Save(*code);
        // The record gets a block for the instruction set that is not in use, yet the flag must
        // read the same after the save as before it.
        EXPECT_EQ(GetSse2Flag(), sse2);
        // The record with the SSE2 byte of this run, then the second block.
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store, 4096);
            code->BuildCodeFromText(CompileCodeText(kArrayCode, !sse2))->Store(ar);
            ar.Close();
        }
        const std::vector<BYTE> secondBlock(file.GetData(), file.GetData() + file.GetLength());
        // Has to hold before the comparison below, which steps back from the end of the product
        // record by the second block's size.
        ASSERT_EQ(product.size(), plain.size() + secondBlock.size());
        EXPECT_EQ(product[plain.size() - 2], BYTE(sse2 ? 1 : 0));
        EXPECT_EQ(product[plain.size() - 1], 1);
        EXPECT_TRUE(std::equal(secondBlock.begin(), secondBlock.end(), product.end() - long(secondBlock.size())));
    }
    m_engine->m_bSaveCompiledCode = 0;
    // Only Code components carry the second block.
    CInstCode* assembler = MakeCode(22, kHalfAsm);
    m_engine->m_bSaveCompiledCode = 1;
    EXPECT_EQ(Save(*assembler).back(), 0);
    m_engine->m_bSaveCompiledCode = 0;
}

TEST_F(CodeComponentStorageTest, SaveThenLoadGivesTheSameBytes)
{
    struct Case {
        short typeId;
        const char* text;
    };
    // 22 is the Assembler, 154 Code and 155 Events; 69 gets a text that declares no ports.
    const Case cases[] = {
        {22, kHalfAsm},
        {69, "plain\r\ntext"},
        {154, "streamin a; streamin b; streamout c; c = a * b + 1;"},
        {155, "floatin go; floatout done; go.trigger(){ x = 1; done.trigger(); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstCode* code = MakeCode(c.typeId, c.text);
        code->SetWidth(17, 9);
        const std::vector<BYTE> first = Save(*code);
        CInstCode* loaded = Make<CInstCode>(c.typeId);
        ASSERT_TRUE(Load(*loaded, first, pf::kSchematicFormatVersion));
        loaded->OnAfterLoad();
        // Saved after OnAfterLoad, so the comparison covers the rebuilt block as well as the
        // fields that were read.
        EXPECT_EQ(Save(*loaded), first);
        // SetWidth(17, 9) ends as an area width of 13, so the stored width is not the number
        // passed in.
        EXPECT_EQ(loaded->GetAreaWidth(), 13.0f);
        EXPECT_EQ(loaded->GetInputCount(), code->GetInputCount());
    }
}

TEST_F(CodeComponentStorageTest, StoredBlockThatDisagreesWithItsTextRunsTheText)
{
    // Has the same ports a and b as the text, so only the result can tell them apart: the stale
    // block doubles and the text halves. For the lanes 4, 8, -2, 1 the text gives 2, 4, -1, 0.5,
    // where the stale block would give 8, 16, -4, 2.
    std::unique_ptr<CCode> stale = Block("streamin a; streamout b; float t=2.0;\r\n"
                                         "movaps xmm0,a;\r\nmulps xmm0,t;\r\nmovaps b,xmm0;\r\n");
    Record record;
    record.block = stale.get();
    record.source = kHalfAsm;
    record.asmText = kHalfAsm;
    record.inputs = 1;
    record.outputs = 1;
    CInstCode* code = Make<CInstCode>(22);
    ASSERT_TRUE(LoadThenMarker(*code, record.Bytes(94), 94));
    code->OnAfterLoad();
    LaneSource* source = Floats({4.0f, 8.0f, -2.0f, 1.0f});
    ASSERT_NE(Link(source, 0, code, 0), nullptr);
    pf::OfflineSection section(*m_engine);
    // Output 1 is the text's b, since output 0 is the fixed one.
    ASSERT_NE(section.Connect(code, 1, 0), nullptr);
    ASSERT_TRUE(section.Build());
    section.Run(1);
    EXPECT_EQ(section.GetLane(0, 0), 2.0f);
    EXPECT_EQ(section.GetLane(0, 1), 4.0f);
    EXPECT_EQ(section.GetLane(0, 2), -1.0f);
    EXPECT_EQ(section.GetLane(0, 3), 0.5f);
}

TEST_F(CodeComponentStorageTest, BlockTheRecordCannotHoldIsStoredAsNoneAndRebuilt)
{
    std::string program = "streamin a; streamout b; b = 0";
    for (int i = 0; i < 64; ++i)
        program += " + sin1(a)";
    program += ";";
    CInstCode* code = MakeCode(154, program.c_str());
    ASSERT_NE(code->GetCode(), nullptr);
    // Guards the test itself: with a block that could be stored, the zero flag checked below would
    // not be expected.
    ASSERT_FALSE(code->GetCode()->CanStore());
    const std::vector<BYTE> bytes = Save(*code);
    ASSERT_FALSE(bytes.empty());
    // The first byte of the record is the flag for the block, and zero means that none follows.
    EXPECT_EQ(bytes[0], 0);
    CInstCode* loaded = Make<CInstCode>(154);
    ASSERT_TRUE(Load(*loaded, bytes, pf::kSchematicFormatVersion));
    loaded->OnAfterLoad();
    ASSERT_NE(loaded->GetCode(), nullptr);
    EXPECT_EQ(loaded->GetCode()->StageSize(1), code->GetCode()->StageSize(1));
}

TEST_F(CodeComponentStorageTest, EveryTruncationLoadsWithoutACrash)
{
    CInstCode* code = MakeCode(154, "streamin a; streamout b; b = a * 0.5;");
    // With the second block in the record, the cuts also fall inside that block and not only in
    // the fields before it.
    m_engine->m_bSaveCompiledCode = 1;
    const std::vector<BYTE> bytes = Save(*code);
    m_engine->m_bSaveCompiledCode = 0;
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Cleared for each length, so that a message found below belongs to this load and not to
        // an earlier one.
        pf::MessageService::Instance().ClearRecord();
        const std::vector<BYTE> cut(bytes.begin(), bytes.begin() + long(length));
        // Made in the engine's root module but not kept in its content.
        std::unique_ptr<CInstBase> loaded(CreateInst(m_engine.get(), Root(), 154, 0, 0));
        EXPECT_FALSE(Load(*loaded, cut, pf::kSchematicFormatVersion)) << length;
        const std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty()) << length;
        EXPECT_NE(messages.back().find("The code stored in "), std::string::npos);
    }
}

TEST_F(CodeComponentStorageTest, ModuleReaderLinksArriveOnThePlaceholders)
{
    // A module with an Assembler feeding a Code component, stored as the
    // module reader reads it.
    CInstCustom module(m_engine.get(), Root(), GetSymbol(1), 10, 10);
    auto* from = static_cast<CInstCode*>(CreateInst(m_engine.get(), &module, 22, 2, 2));
    auto* to = static_cast<CInstCode*>(CreateInst(m_engine.get(), &module, 154, 30, 2));
    module.AddContentInst(from);
    module.AddContentInst(to);
    from->SetText(kHalfAsm);
    to->SetText("streamin x; streamin y; streamout z; z = x + y;");
    // Joins output 1 of the Assembler, its b, to input 1 of the Code component, its y.
    ASSERT_NE(module.CreateLink(from, to, 1, 1), nullptr);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(pf::WriteModuleRecord(module, bytes));

    CInstCustom again(m_engine.get(), Root(), GetSymbol(1), 10, 10);
    ASSERT_TRUE(pf::ReadModuleRecord(again, bytes.data(), bytes.size(), pf::kSchematicFormatVersion));
    // The links are made while the module is read, when the inputs are still placeholders. This
    // call gives them their names, and the link must stay on the same index: y keeps it and x has
    // none.
    again.OnAfterLoad();
    ASSERT_EQ(again.GetContentSize(), 2);
    auto* loadedTo = dynamic_cast<CInstCode*>(again.GetContentInst(1));
    ASSERT_NE(loadedTo, nullptr);
    EXPECT_EQ(InputNames(loadedTo), (std::vector<CString>{"x", "y"}));
    EXPECT_EQ(loadedTo->GetInput(1)->GetLinkCount(), 1);
    EXPECT_EQ(loadedTo->GetInput(0)->GetLinkCount(), 0);
    std::vector<BYTE> saved;
    ASSERT_TRUE(pf::WriteModuleRecord(again, saved));
    EXPECT_EQ(saved, bytes);

    // Every truncation of the module record is refused with a message.
    for (size_t length = 0; length < bytes.size(); length += 3) {
        pf::MessageService::Instance().ClearRecord();
        CInstCustom cut(m_engine.get(), Root(), GetSymbol(1), 10, 10);
        EXPECT_FALSE(pf::ReadModuleRecord(cut, bytes.data(), length, pf::kSchematicFormatVersion)) << length;
        EXPECT_FALSE(Messages().empty()) << length;
    }
}

TEST_F(CodeComponentStorageTest, MutatedRecordsLoadOrReportAndRoundTrip)
{
    // Saved records of every mode, with their type id and version bytes.
    const std::pair<short, const char*> seeds[] = {
        {22, kHalfAsm},
        {69, "plain"},
        {154, "streamin a; streamout b; b = a * 0.5;"},
        {155, "floatin go; floatout done; go.trigger(){ x = 1; done.trigger(); }"},
    };
    const BYTE typeIndex[] = {0, 1, 2, 3};
    // A fixed start and unsigned arithmetic that wraps at 32 bits give the same sequence on every
    // run, so a failing seed and round can be repeated. The state carries on from one seed to the
    // next.
    uint32_t random = 12345;
    size_t runs = 0;
    for (size_t s = 0; s < 4; ++s) {
        CInstCode* code = MakeCode(seeds[s].first, seeds[s].second);
        std::vector<BYTE> seed = {typeIndex[s], BYTE(pf::kSchematicFormatVersion - 1)};
        const std::vector<BYTE> record = Save(*code);
        seed.insert(seed.end(), record.begin(), record.end());
        // The unaltered record has to pass first, so a failure further down is due to the changes
        // made to it.
        ASSERT_TRUE(pf_fuzz::FuzzCodeComponentRecord(*m_engine, seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round) {
            std::vector<BYTE> input = seed;
            // One to four flips, by round: round 0 makes one and round 3 makes four. Two flips can
            // hit the same bit and cancel out.
            for (int flips = 1 + round % 4; flips > 0; --flips) {
                random = random * 1103515245u + 12345u;
                // Skips the first two bytes, so the type and the version stay those of the seed.
                const size_t at = 2 + (random >> 8) % (input.size() - 2);
                // The remainder is taken before the shift, so exactly one of the byte's eight bits
                // changes.
                input[at] = BYTE(input[at] ^ (1u << (random >> 4) % 8));
            }
            // Every seventh round also cuts the input, to a length from 2 up to its full size, so
            // the two leading bytes remain.
            if (round % 7 == 0)
                input.resize(2 + (random >> 3) % (input.size() - 1));
            ASSERT_TRUE(pf_fuzz::FuzzCodeComponentRecord(*m_engine, input.data(), input.size())) << s << " " << round;
            ++runs;
        }
    }
    // Four seeds with 300 rounds each; the unaltered records are not counted.
    EXPECT_EQ(runs, 1200u);
}

TEST_F(CodeComponentStorageTest, RecordsFoundByTheFuzzerLoadOrReport)
{
    // An Events record of version 91 whose text is cut short.
    std::vector<BYTE> events(56, 0);
    events[0] = 0xFF;
    events[1] = 0xB8;
    events[16] = events[17] = 1;
    const BYTE tail[] = {0x3A, 0x01, 0xAB, 0x1C, 0x00, 0x00};
    // The six bytes fill positions 50 to 55, the end of the 56-byte input, so nothing follows
    // them.
    std::copy(std::begin(tail), std::end(tail), events.begin() + 50);
    EXPECT_TRUE(pf_fuzz::FuzzCodeComponentRecord(*m_engine, events.data(), events.size()));
}

} // namespace
} // namespace code_test
