/*
 * Exercises a CCode block whose fields are filled by hand, then checks the bytes, lists and values
 * its methods leave behind. A variable carries sites, each an offset, a word and a stage; BindVar
 * writes the variable's address into the stage buffers at those sites, within the sizes set for
 * them. Table sites are kept apart from variables, in parallel lists, and Clone must carry both.
 * The handler tests run without an owner, so their effect shows in the block's own event values
 * and MIDI fields.
 */
#include "codegen/languages/Code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes, so that a result can be compared as a whole or kept from before a later call.
// The caller must keep n within the buffer.
std::vector<BYTE> CodeBytes(const BYTE* p, int n)
{
    return std::vector<BYTE>(p, p + n);
}

TEST(Code, ConstructorGivesEachBufferItsSizePlusOne)
{
    // A made-up address that is stored and compared; neither the constructor nor the destructor
    // may follow it.
    CInstBase* owner = reinterpret_cast<CInstBase*>(0x1000);
    CCode code(owner, 3, 0, 7, 1);
    EXPECT_EQ(code.m_pOwner, owner);
    // The constructor's numbers are capacities. The used sizes start at 0, although 3 and 7 bytes
    // were asked for here, and whoever fills a buffer must set them.
    EXPECT_EQ(code.m_sizeInit, 0);
    EXPECT_EQ(code.m_size2, 0);
    // The passes write up to their measured sizes: every byte is writable.
    std::memset(code.m_pCodeInit, 1, 4);
    // Stage 1 asked for 0 bytes and still has one, so its pointer is not null, unlike that of the
    // default-constructed block below.
    std::memset(code.m_pCode1, 1, 1);
    std::memset(code.m_pCode2, 1, 8);
    std::memset(code.m_pCode3, 1, 2);
    EXPECT_EQ(code.StageCode(0), code.m_pCodeInit);
    EXPECT_EQ(code.StageCode(3), code.m_pCode3);
    // Stage numbers just outside 0 to 3 must give null or size 0 instead of indexing past the four
    // stages.
    EXPECT_EQ(code.StageCode(4), nullptr);
    EXPECT_EQ(code.StageSize(-1), 0);

    CCode empty;
    EXPECT_EQ(empty.m_pCode1, nullptr);
    EXPECT_EQ(empty.m_pOwner, nullptr);
}

TEST(Code, FindVarTakesTheFirstExactMatch)
{
    CCode code;
    code.m_vars.push_back(std::make_unique<CVarFloat>("gain", 1.0f));
    // The same name with another type: the list order decides, so this entry stays hidden behind
    // the first. Letter case and full length count as well.
    code.m_vars.push_back(std::make_unique<CVarInt>("gain", 2));
    code.m_vars.push_back(std::make_unique<CVarFloat>("in0", 0.0f));
    EXPECT_EQ(code.FindVar("gain"), code.m_vars[0].get());
    EXPECT_EQ(code.FindVar("in0"), code.m_vars[2].get());
    EXPECT_EQ(code.FindVar("Gain"), nullptr);
    EXPECT_EQ(code.FindVar("gai"), nullptr);
    EXPECT_EQ(code.FindVar(""), nullptr);
}

TEST(Code, BindVarWritesOffsetPlusLaneAtEverySite)
{
    CCode code(nullptr, 8, 16, 0, 0);
    // The used sizes must be set before binding, because BindVar measures sites against them and
    // not against the capacities.
    code.m_sizeInit = 8;
    code.m_size1 = 16;
    // The filler makes a byte written next to a site visible, as the checks at 9, 14, 2 and 7 rely
    // on.
    std::memset(code.m_pCodeInit, 0xEE, 8);
    std::memset(code.m_pCode1, 0xEE, 16);
    auto var = std::make_unique<CVarFloat>("x", 0.0f);
    var->AddRef(10, 0, 1);
    // Word 2 lies two four-byte lanes further on, so binding to 0x40 writes 0x40 + 2*4 = 0x48
    // here, low byte first.
    var->AddRef(3, 2, 0);
    code.m_vars.push_back(std::move(var));

    code.BindVar("x", 0x40);
    EXPECT_EQ(code.FindVar("x")->m_offset, 0x40);
    EXPECT_EQ(CodeBytes(code.m_pCode1 + 10, 4), (std::vector<BYTE>{0x40, 0x00, 0x00, 0x00}));
    EXPECT_EQ(CodeBytes(code.m_pCodeInit + 3, 4), (std::vector<BYTE>{0x48, 0x00, 0x00, 0x00}));
    EXPECT_EQ(code.m_pCode1[9], 0xEE);
    EXPECT_EQ(code.m_pCode1[14], 0xEE);
    EXPECT_EQ(code.m_pCodeInit[2], 0xEE);
    EXPECT_EQ(code.m_pCodeInit[7], 0xEE);

    // Binding again rewrites every site.
    code.BindVar("x", 0x1234);
    EXPECT_EQ(CodeBytes(code.m_pCode1 + 10, 4), (std::vector<BYTE>{0x34, 0x12, 0x00, 0x00}));
    // The value comes from the new offset, 0x1234 + 8 = 0x123C, and is not added to the 0x48
    // already there.
    EXPECT_EQ(CodeBytes(code.m_pCodeInit + 3, 4), (std::vector<BYTE>{0x3C, 0x12, 0x00, 0x00}));

    // An unknown name changes nothing.
    std::vector<BYTE> stage1 = CodeBytes(code.m_pCode1, 16);
    code.BindVar("y", 0x80);
    EXPECT_EQ(CodeBytes(code.m_pCode1, 16), stage1);
    EXPECT_EQ(code.FindVar("x")->m_offset, 0x1234);
}

TEST(Code, BindVarSkipsSitesOutsideTheirCode)
{
    CCode code(nullptr, 0, 8, 8, 0);
    code.m_size1 = 8;
    // Less than the capacity of 8, to show which one is the limit: the site at offset 3 needs
    // bytes 3 to 6, and byte 6 is already outside.
    code.m_size2 = 6;
    // Nine bytes include the spare one behind the capacity, so a write running past the end shows
    // up in the comparison.
    std::memset(code.m_pCode1, 0xEE, 9);
    std::memset(code.m_pCode2, 0xEE, 9);
    auto var = std::make_unique<CVarFloat>("x", 0.0f);
    var->AddRef(4, 0, 1); // last four bytes of stage 1: written
    var->AddRef(5, 0, 1); // reaches one byte past the size
    var->AddRef(-1, 0, 1);
    var->AddRef(3, 0, 2); // stage 2 holds only 6 bytes
    var->AddRef(0, 0, 3); // stage 3 is empty
    var->AddRef(0, 0, 4); // no such stage
    // Adding 4 to this offset overflows an int. A range check built on that sum could wrap to a
    // negative end and let the site through.
    var->AddRef(0x7FFFFFFF, 0, 1);
    code.m_vars.push_back(std::move(var));
    code.BindVar("x", 0x10);
    EXPECT_EQ(CodeBytes(code.m_pCode1, 9), (std::vector<BYTE>{0xEE, 0xEE, 0xEE, 0xEE, 0x10, 0, 0, 0, 0xEE}));
    EXPECT_EQ(CodeBytes(code.m_pCode2, 9), std::vector<BYTE>(9, 0xEE));

    CCode bare;
    bare.m_vars.push_back(std::make_unique<CVarFloat>("x", 0.0f));
    bare.m_vars[0]->AddRef(0, 0, 1);
    bare.BindVar("x", 1); // no buffers at all
    // The offset is recorded even when no site could be written.
    EXPECT_EQ(bare.m_vars[0]->m_offset, 1);
}

TEST(Code, AddTableRefSortsSitesByStageAndKind)
{
    struct Case {
        const char* name;
        int stage;
        WORD kind;
    };
    // Stage 0 sites go to the init lists and those of other stages to the stage lists, in call
    // order, so the six cases end up as four and two entries. A name must match exactly; a near
    // miss is still recorded, as kTableOther.
    const Case cases[] = {
        {"sine", 1, kTableSine},
        {"sawtooth", 3, kTableSawtooth},
        {"triangle", 0, kTableTriangle},
        {"Sawtooth", 2, kTableOther},
        {"sawtoot", 2, kTableOther},
        {"sine ", 0, kTableOther},
    };
    CCode code;
    for (const Case& c : cases)
        code.AddTableRef(c.name, 7, c.stage);
    EXPECT_EQ(
        code.m_stageTableKinds, (std::vector<WORD>{kTableSine, kTableSawtooth, kTableOther, kTableOther}));
    EXPECT_EQ(code.m_stageTableOffsets, (std::vector<WORD>{7, 7, 7, 7}));
    EXPECT_EQ(code.m_initTableKinds, (std::vector<WORD>{kTableTriangle, kTableOther}));
    EXPECT_EQ(code.m_initTableOffsets, (std::vector<WORD>{7, 7}));
    // Offsets are kept as 16-bit words, so 0x12345 loses its top digit and reads back as 0x2345.
    code.AddTableRef("sine", 0x12345, 1);
    EXPECT_EQ(code.m_stageTableOffsets.back(), 0x2345);
}

TEST(Code, CloneCopiesDeclarationsVariablesPartsAndTableSites)
{
    CCode source(nullptr, 2, 3, 5, 0);
    source.m_sizeInit = 2;
    source.m_size1 = 3;
    source.m_size2 = 5;
    const BYTE init[] = {1, 2}, one[] = {3, 4, 5}, two[] = {6, 7, 8, 9, 10};
    std::memcpy(source.m_pCodeInit, init, 2);
    std::memcpy(source.m_pCode1, one, 3);
    std::memcpy(source.m_pCode2, two, 5);
    source.m_inNames = {"in0", "gate"};
    source.m_inTypes = {5, 44};
    source.m_outNames = {"out"};
    source.m_outTypes = {5};
    source.m_vars.push_back(std::make_unique<CVarFloat>("f", 1.5f));
    source.m_vars.push_back(std::make_unique<CVarArray>("a", 4));
    source.m_vars.push_back(std::make_unique<CVarInt>("i", 3));
    auto odd = std::make_unique<CVarFloat>("odd", 0.0f);
    odd->m_type = 7; // a type no class has: not copied
    source.m_vars.push_back(std::move(odd));
    source.m_vars[0]->AddRef(1, 0, 1);
    source.AddTableRef("sine", 0, 1);
    source.AddTableRef("triangle", 1, 0);
    // This count must reach the copy too, where CanStore is expected to be false.
    source.m_unlistedTableSites = 1;
    // The handler, the script text and the event value are set so that the checks at the end can
    // show that Clone leaves them behind.
    source.AddHandler("in0", "trigger", "x=1;");
    source.m_scriptText = "script";
    source.SetEventsVar("v", 2.0f);

    CInstBase* owner = reinterpret_cast<CInstBase*>(0x2000);
    std::unique_ptr<CCode> copy = source.Clone(owner);
    EXPECT_EQ(copy->m_pOwner, owner);
    EXPECT_EQ(copy->m_inNames, source.m_inNames);
    EXPECT_EQ(copy->m_inTypes, source.m_inTypes);
    EXPECT_EQ(copy->m_outNames, source.m_outNames);
    EXPECT_EQ(copy->m_outTypes, source.m_outTypes);
    // Three of the four variables: the odd one is skipped and the others keep their order.
    ASSERT_EQ(copy->m_vars.size(), 3u);
    EXPECT_EQ(copy->m_vars[0]->GetString(), source.m_vars[0]->GetString());
    EXPECT_EQ(copy->m_vars[1]->m_type, kVarArray);
    EXPECT_EQ(copy->m_vars[2]->m_type, kVarInt);
    // The copy owns its variables, and further down its buffers, so changing or destroying one
    // block leaves the other intact.
    EXPECT_NE(copy->m_vars[0].get(), source.m_vars[0].get());
    EXPECT_EQ(CodeBytes(copy->m_pCodeInit, copy->m_sizeInit), (std::vector<BYTE>{1, 2}));
    EXPECT_EQ(CodeBytes(copy->m_pCode1, copy->m_size1), (std::vector<BYTE>{3, 4, 5}));
    EXPECT_EQ(CodeBytes(copy->m_pCode2, copy->m_size2), (std::vector<BYTE>{6, 7, 8, 9, 10}));
    EXPECT_EQ(copy->m_size3, 0);
    EXPECT_NE(copy->m_pCode1, source.m_pCode1);
    // The table sites come along, so that a stored copy can be re-bound.
    EXPECT_EQ(copy->m_stageTableKinds, source.m_stageTableKinds);
    EXPECT_EQ(copy->m_stageTableOffsets, source.m_stageTableOffsets);
    EXPECT_EQ(copy->m_stageTableStages, source.m_stageTableStages);
    EXPECT_EQ(copy->m_initTableKinds, source.m_initTableKinds);
    EXPECT_EQ(copy->m_initTableOffsets, source.m_initTableOffsets);
    EXPECT_EQ(copy->m_unlistedTableSites, 1);
    EXPECT_FALSE(copy->CanStore());
    EXPECT_TRUE(copy->m_handlers.empty());
    EXPECT_TRUE(copy->m_scriptText.IsEmpty());
    EXPECT_TRUE(copy->m_eventsVars.empty());

    // A clone of a clone made without buffers stays whole.
    CCode bare;
    EXPECT_EQ(bare.Clone(nullptr)->m_size1, 0);
}

TEST(Code, EventsValuesAndHandlers)
{
    CCode code;
    EXPECT_EQ(code.GetEventsVar("never"), 0.0f);
    // Reading an unknown name gave 0 without creating a record for it.
    EXPECT_EQ(code.FindEventsVar("never"), nullptr);
    code.SetEventsVar("level", 1.0f);
    code.SetEventsVar("level", 2.5f);
    ASSERT_EQ(code.m_eventsVars.size(), 1u);
    EXPECT_EQ(code.GetEventsVar("level"), 2.5f);
    EXPECT_EQ(code.GetEventsVar("Level"), 0.0f);

    // A record without storage reads 0 and ignores writes.
    code.m_eventsVars[0]->m_pValue.reset();
    // The record is still found by name, so the write neither gives it new storage nor appends a
    // second record.
    code.SetEventsVar("level", 3.0f);
    EXPECT_EQ(code.GetEventsVar("level"), 0.0f);
    EXPECT_EQ(code.m_eventsVars.size(), 1u);

    code.AddHandler("in", "trigger", "a=1;");
    code.AddHandler("in", "midievent", "b=2;");
    // A second handler for the same input and kind is kept. GetHandlerBody returns the first one,
    // while DumpEvents lists both in the order they were added.
    code.AddHandler("in", "trigger", "c=3;");
    EXPECT_EQ(code.GetHandlerBody("in", "trigger"), "a=1;");
    EXPECT_EQ(code.GetHandlerBody("in", "midievent"), "b=2;");
    EXPECT_EQ(code.GetHandlerBody("in", "Trigger"), "");
    EXPECT_EQ(code.GetHandlerBody("other", "trigger"), "");

    code.m_declText = "floatin in;";
    EXPECT_EQ(code.DumpEvents(),
        "floatin in;"
        "\r\n***** in.trigger *****\r\na=1;"
        "\r\n***** in.midievent *****\r\nb=2;"
        "\r\n***** in.trigger *****\r\nc=3;");
    // Clearing removes the handlers but not the declaration text, which the next dump still
    // prints.
    code.ClearHandlers();
    EXPECT_TRUE(code.m_handlers.empty());
    EXPECT_EQ(code.DumpEvents(), "floatin in;");
}

TEST(Code, EventsHandlersRunByInputAndKind)
{
    CCode code; // no owner: outputs are not reached, the rest of a handler acts
    // The assignment to y comes after both output calls, so its value shows that a handler runs on
    // to its end when no owner can take the outputs.
    code.AddHandler("in", "trigger", "x = 1; out.trigger(); out.midievent(noteon); y = 2;");
    code.AddHandler("in", "midievent", "z = 3;");
    code.FireTrigger("out");
    code.FireMidi("out", 144);

    code.OnTrigger("other");
    code.OnTrigger("IN");
    // Event values appear once a handler assigns them, so an empty list shows that neither "other"
    // nor "IN" started one.
    EXPECT_TRUE(code.m_eventsVars.empty());
    code.OnTrigger("in");
    EXPECT_EQ(code.GetEventsVar("x"), 1.0f);
    EXPECT_EQ(code.GetEventsVar("y"), 2.0f);
    EXPECT_EQ(code.FindEventsVar("z"), nullptr);

    // The message is kept as bytes before its handler runs, handler or not.
    code.OnMidiEvent("nothing", 0x190, 0x101, 300, -1);
    EXPECT_EQ(code.GetMidiStatus(), 0x90);
    EXPECT_EQ(code.m_midiChannel, 0x01);
    EXPECT_EQ(code.m_midiData1, 300 & 0xFF);
    EXPECT_EQ(code.m_midiData2, 0xFF);
    EXPECT_EQ(code.FindEventsVar("z"), nullptr);
    code.OnMidiEvent("in", 128, 2, 60, 0);
    EXPECT_EQ(code.GetEventsVar("z"), 3.0f);
    EXPECT_EQ(code.m_midiStatus, 128);
}

} // namespace
