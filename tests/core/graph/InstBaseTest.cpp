/*
 * Checks the instance base class: how it builds connectors from a symbol, passes calls between its
 * inputs and outputs, tests hits, saves, loads, copies and draws. Propagating calls carry a stamp
 * taken from the root's counter, or from a process-wide one when there is no root, and an instance
 * drops a call whose stamp it has just seen. Many tests use ValueInst, which records the calls it
 * receives, while bare CInstBase objects without root or symbol show the neutral answers. The
 * table near the end lists those answers slot by slot.
 */
#include "core/graph/InstBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/SymbolTestSupport.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/InitDataContext.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/File.h"

namespace {

using namespace pf::conn;
using pf_test::GraphTest;
using pf_test::TestModule;
using pf_test::TestSynth;
using pf_test::ValueInst;

class InstBase : public GraphTest {};

TEST_F(InstBase, SymbolMakesOutputsThenInputsEachNumberedFromZero)
{
    const CSymbol* symbol = MakeSymbol(50, {Float, Midi, Poly}, {String, Trigger});
    CInstBase inst(&m_synth, &m_module, symbol, 4, 5);
    ASSERT_EQ(inst.GetOutputCount(), 2);
    ASSERT_EQ(inst.GetInputCount(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(inst.m_outputs[size_t(i)]->m_index, i);
        EXPECT_EQ(inst.m_outputs[size_t(i)]->GetOwner(), &inst);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(inst.m_inputs[size_t(i)]->m_index, i);
    EXPECT_EQ(inst.m_outputs[1]->GetType(), Trigger);
    EXPECT_EQ(inst.m_inputs[2]->GetType(), Poly);
    EXPECT_EQ(inst.m_inputs[2]->m_pinY, 7);
    // Pins are placed relative to the instance, not to the grid: the hit test below finds output 0
    // of an instance at grid x 2 in cell 2 + 6 = 8.
    EXPECT_EQ(inst.m_outputs[0]->m_pinX, 6);
    // Stamps start at 0, so -1 marks an instance no call has reached; starting at 0 would make it
    // drop the first one.
    EXPECT_EQ(inst.m_lastPropagationStamp, -1);
    EXPECT_EQ(inst.m_indexInParent, -1);
    EXPECT_STREQ(inst.m_inputs[1]->GetName(), "in1");
    EXPECT_STREQ(inst.m_outputs[1]->GetName(), "out1");

    // The module's symbol (type id 1) and no symbol give no connectors.
    CInstBase module(&m_synth, nullptr, MakeSymbol(1, {Float}, {Float}), 0, 0);
    CInstBase bare(&m_synth, nullptr, nullptr, 0, 0);
    EXPECT_EQ(module.GetInputCount() + module.GetOutputCount(), 0);
    EXPECT_EQ(bare.GetInputCount() + bare.GetOutputCount(), 0);
}

TEST_F(InstBase, StampsComeFromTheRootOrFromTheProcessCounter)
{
    TestSynth fresh;
    TestModule module(&fresh);
    CInstBase inside(&fresh, &module, nullptr, 0, 0);
    CInstBase outside(nullptr, nullptr, nullptr, 0, 0);

    // Earlier tests in the process may have moved this counter, so only differences from here are
    // checked.
    const int global = outside.NextCallId();
    EXPECT_EQ(inside.NextCallId(), 0);
    EXPECT_EQ(inside.NextCallId(), 1);
    EXPECT_EQ(module.NextCallId(), 2);
    // Three calls inside the engine went by and the process counter moved by one only, for the
    // call made outside.
    EXPECT_EQ(outside.NextCallId(), global + 1);
    EXPECT_EQ(pf::NextProcessCallId(), global + 2);
}

TEST_F(InstBase, FanOutQueryAnswersTrueOutsideAnEngine)
{
    CInstBase outside(nullptr, nullptr, nullptr, 0, 0);
    ValueInst* inside = NewInst({}, {});
    // Without a root there is no depth to look up, and the answer is true. Inside an engine it is
    // true only while the depth is above zero.
    EXPECT_TRUE(outside.InTriggerFanOut());
    EXPECT_FALSE(inside->InTriggerFanOut());
    m_synth.RaiseFanOutDepth();
    EXPECT_TRUE(inside->InTriggerFanOut());
    m_synth.LowerFanOutDepth();
    m_synth.LowerFanOutDepth(); // never below zero
    EXPECT_EQ(m_synth.GetFanOutDepth(), 0);
}

TEST_F(InstBase, LinkChangedPassesOncePerStampAndBlocksTheSameStampForTypes)
{
    ValueInst* a = NewInst({}, {Stream});
    ValueInst* b = NewInst({Stream}, {Stream});
    ValueInst* c = NewInst({Stream}, {});
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 0);

    b->L2R_LinkChanged(40, 0);
    b->L2R_LinkChanged(40, 0);
    // The second call under stamp 40 stops at b, so c hears of the change once.
    EXPECT_EQ(c->m_linkChanged, (std::vector<int>{40}));
    // The same stamp arriving as a type push is dropped as well.
    b->R2L_SetInOutType(40, Poly, 0);
    // Both kinds of call compare with the same last stamp, so a type push needs a number of its
    // own: 40 is dropped and 41 goes through.
    EXPECT_EQ(b->m_inputs[0]->GetType(), Stream);
    b->R2L_SetInOutType(41, Poly, 0);
    EXPECT_EQ(b->m_inputs[0]->GetType(), Poly);
}

TEST_F(InstBase, TypePushRetypesTheAdaptiveStreamConnectors)
{
    struct Case {
        int pushed, stream, streamBoolean;
    };
    // The columns are the pushed type, what a Stream input becomes and what a StreamBoolean input
    // becomes. Mono4 has no boolean partner here, so that input keeps StreamBoolean.
    const Case cases[] = {
        {Poly, Poly, PolyBoolean},
        {Mono, Mono, MonoBoolean},
        {Mono4, Mono4, StreamBoolean},
    };
    int stamp = 100;
    for (const Case& c : cases) {
        ValueInst* source = NewInst({}, {Stream});
        ValueInst* inst = NewInst({Stream, StreamBoolean, Float}, {Stream, StreamBoolean, Int});
        Connect(source, 0, inst, 0);
        inst->R2L_SetInOutType(++stamp, c.pushed, 0);
        EXPECT_EQ(inst->m_inputs[0]->GetType(), c.stream) << c.pushed;
        EXPECT_EQ(inst->m_inputs[1]->GetType(), c.streamBoolean) << c.pushed;
        EXPECT_EQ(inst->m_inputs[2]->GetType(), Float);
        EXPECT_EQ(inst->m_outputs[0]->GetType(), c.pushed);
        // Outputs differ from inputs: one declared StreamBoolean takes the pushed type as it is,
        // Poly for Poly, where the input took PolyBoolean.
        EXPECT_EQ(inst->m_outputs[1]->GetType(), c.pushed);
        EXPECT_EQ(inst->m_outputs[2]->GetType(), Int);
        // The input passed the type up its link.
        EXPECT_EQ(source->m_outputs[0]->GetType(), c.stream);
    }
}

TEST_F(InstBase, OutputLosingItsLastLinkResetsTheAdaptiveConnectors)
{
    ValueInst* inst = NewInst({Stream, StreamBoolean}, {Stream, Float});
    ValueInst* sink = NewInst({Poly}, {});
    CLink* link = Connect(inst, 0, sink, 0);
    // Moves the connectors away from their declared types, so that a reset can be seen.
    inst->R2L_SetInOutType(500, Poly, 0);
    ASSERT_EQ(inst->m_outputs[0]->GetType(), Poly);

    // Still linked: nothing happens.
    inst->OnOutLinkChanged(0);
    EXPECT_EQ(inst->m_outputs[0]->GetType(), Poly);
    // A declared Float output is never reset.
    inst->OnOutLinkChanged(1);
    // Output 1 has no links either, so only its declared type Float keeps the reset from running.
    EXPECT_EQ(inst->m_inputs[0]->GetType(), Poly);

    link->Disable(false);
    inst->OnOutLinkChanged(0);
    EXPECT_EQ(inst->m_outputs[0]->GetType(), Stream);
    EXPECT_EQ(inst->m_inputs[0]->GetType(), Stream);
    EXPECT_EQ(inst->m_inputs[1]->GetType(), StreamBoolean);
    inst->OnOutLinkChanged(7); // beyond the pins
    delete link; // a disabled link belongs to whoever disabled it
}

TEST_F(InstBase, MovesWrapInEightBits)
{
    ValueInst* inst = NewInst({}, {}, 250, 3);
    // Grid positions are kept in one byte each: 250 + 10 = 260 becomes 4, and 3 - 5 = -2 becomes
    // 254.
    inst->MoveBy(10, -5, 8.0f);
    EXPECT_EQ(inst->GetGridX(), 4);
    EXPECT_EQ(inst->GetGridY(), 254);
    inst->MoveTo(7, 9, 8.0f);
    inst->MoveByAndNotify(1, 1, 8.0f);
    EXPECT_EQ(inst->m_gridX, 8);
    EXPECT_EQ(inst->m_gridY, 10);
}

TEST_F(InstBase, HitTestsIncludeTheExtentsEdgesButNotACellAway)
{
    // Extent (-1, 0, 8, 5) at grid (2, 3), zoom 10: pixels 10..90 x 30..80.
    ValueInst* inst = NewInst({Float}, {Float}, 2, 3);
    int x = 0, y = 0, w = 0, h = 0;
    inst->GetExtent(x, y, w, h, 10.0f);
    // The left edge is (2 - 1) * 10 because the extent begins one cell left of the instance; the
    // size is scaled by the zoom alone.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 50);
    // 10 + 80 = 90 and 30 + 50 = 80: the far corner still counts, and 91 is the first pixel
    // outside.
    EXPECT_TRUE(inst->HitTest(90, 80, 10.0f));
    EXPECT_TRUE(inst->HitTest(10, 30, 10.0f));
    EXPECT_FALSE(inst->HitTest(91, 50, 10.0f));

    // Input 0 at cell (2, 6), output 0 at (8, 6).
    EXPECT_EQ(inst->FindInConnectorAt(20.0f, 60.0f, 10.0f), inst->m_inputs[0]);
    EXPECT_EQ(inst->FindInConnectorAt(29.9f, 69.9f, 10.0f), inst->m_inputs[0]);
    // A pin is hit when the point lies less than one cell from its corner on both axes. Input 0
    // starts at pixel (20, 60), so 29.9 is inside and 30 is not.
    EXPECT_EQ(inst->FindInConnectorAt(30.0f, 60.0f, 10.0f), nullptr);
    // The same distance upward: the output's pin is at y 60, so 50 is a full cell away and misses,
    // while 51 is 9 away and hits.
    EXPECT_EQ(inst->FindOutConnectorAt(80.0f, 50.0f, 10.0f), nullptr);
    EXPECT_EQ(inst->FindOutConnectorAt(80.0f, 51.0f, 10.0f), inst->m_outputs[0]);

    CInstBase bare(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(bare.HitTest(0, 0, 10.0f));
}

TEST_F(InstBase, GroupFilterReadsTheTagsThenThePins)
{
    struct Case {
        std::vector<const char*> tags;
        std::vector<int> inputs;
        bool inGroup;
    };
    // The rows show what outweighs what: "low" alone excludes but not beside "rel" and "high", and
    // an Area pin excludes a symbol in spite of its "rel" tag.
    const Case cases[] = {
        {{"rel", "high", "low"}, {}, true},
        {{"low"}, {}, false},
        {{"Maths"}, {}, false},
        // The pin test takes name indexes: 9 is Area's, 22 Bus's.
        {{"rel"}, {Area}, false},
        {{}, {Bus}, false},
        {{}, {Mono}, true},
        {{}, {Trigger}, true},
    };
    for (const Case& c : cases) {
        CInstBase inst(nullptr, nullptr, MakeSymbol(50, c.inputs, {}, c.tags), 0, 0);
        EXPECT_EQ(inst.IsInGroup(), c.inGroup);
    }
}

TEST_F(InstBase, EditItemsShowTheMessageAndAnswerAnEmptyList)
{
    ValueInst* inst = NewInst({}, {});
    EXPECT_TRUE(inst->GetEditItems().empty());
    // The base method reports an error besides answering empty, unlike the getters in the slot
    // table below, which stay silent.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: GetData"}));
}

TEST_F(InstBase, ConnectorIndicesOutsideTheArraysAnswerNeutrally)
{
    ValueInst* inst = NewInst({Template, Stream}, {Template, StreamBoolean});
    // With two pins on each side, 2 is the first index past the end; -1 and 300 lie further out on
    // either side.
    for (short bad : {short(-1), short(2), short(300)}) {
        EXPECT_EQ(inst->GetInputConnector(bad), nullptr);
        EXPECT_EQ(inst->AddInputConnector(bad), nullptr);
        EXPECT_EQ(inst->AddOutputConnector(bad), nullptr);
        EXPECT_FALSE(inst->IsInAdaptive(bad));
        EXPECT_FALSE(inst->IsOutAdaptive(bad));
        EXPECT_FALSE(inst->IsInAdapts(bad));
        EXPECT_FALSE(inst->IsOutStreamAdapts(bad));
        inst->SetInType(bad, Float);
        inst->SetOutType(bad, Float);
    }
    EXPECT_TRUE(inst->IsInAdaptive(0));
    EXPECT_TRUE(inst->IsInAdapts(1));
    EXPECT_TRUE(inst->IsOutAdaptive(0));
    EXPECT_TRUE(inst->IsOutStreamAdapts(1));
    EXPECT_EQ(inst->GetInputConnector(1), inst->m_inputs[1]);
    inst->SetInType(0, Float);
    EXPECT_EQ(inst->m_inputs[0]->GetType(), Float);
    // A code without template leaves no type.
    inst->SetOutType(0, 45);
    EXPECT_EQ(inst->m_outputs[0]->GetType(), 0);
}

TEST_F(InstBase, SaveThenLoadGivesTheSameRecord)
{
    ValueInst* inst = NewInst({}, {}, 12, 34);
    inst->m_caption = "Gain";
    inst->m_data = 0x11223344;

    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        inst->SaveBin(out);
        // An archive buffers what it is given, so it has to be closed before the file's length and
        // bytes are read.
        out.Close();
    }
    // The type id in two bytes, low byte first, then one byte each for x and y, the caption's
    // length and its characters, and m_data in four bytes: 2 + 2 + 5 + 4 = 13.
    const std::vector<BYTE> expected = {50, 0, 12, 34, 4, 'G', 'a', 'i', 'n', 0x44, 0x33, 0x22, 0x11};
    ASSERT_EQ(file.GetLength(), expected.size());
    file.SeekToBegin();
    std::vector<BYTE> bytes(expected.size());
    file.Read(bytes.data(), UINT(bytes.size()));
    EXPECT_EQ(bytes, expected);

    ValueInst* copy = NewInst({}, {});
    // LoadBin does not read the type id, so the two bytes are skipped first; otherwise 50 would
    // land in m_gridX.
    file.Seek(2, CFile::begin);
    CArchive in(&file, CArchive::load);
    copy->LoadBin(in, pf::kSchematicFormatVersion);
    EXPECT_EQ(copy->m_gridX, 12);
    EXPECT_EQ(copy->m_gridY, 34);
    EXPECT_STREQ(copy->m_caption, "Gain");
    EXPECT_EQ(copy->m_data, 0x11223344);
}

class CountingProgress : public CLoadProgressBase {
public:
    void Step() override { ++m_steps; }
    int m_steps = 0;
};

TEST_F(InstBase, ACancelledPassReadsAndWritesNothing)
{
    ValueInst* inst = NewInst({}, {}, 1, 2);
    CountingProgress progress;
    m_synth.SetLoadProgress(&progress);

    CMemFile file;
    CArchive out(&file, CArchive::store);
    inst->SaveBin(out);
    // Brings the buffered bytes into the file while the archive stays open for the second save.
    out.Flush();
    EXPECT_EQ(progress.m_steps, 1);
    // Two bytes of type id, two of position, one for the empty caption's length and four of data.
    EXPECT_EQ(file.GetLength(), 9u);

    progress.m_cancelled = 1;
    inst->SaveBin(out);
    out.Close();
    EXPECT_EQ(file.GetLength(), 9u);
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    inst->LoadBin(in, 94);
    // All 9 bytes are still waiting, so the cancelled load consumed none, and the step count shows
    // that neither cancelled call reported progress.
    EXPECT_EQ(in.BytesLeft(), 9u);
    EXPECT_EQ(progress.m_steps, 1);
    // The engine was given a pointer to a local object, so it is taken back before that object
    // goes.
    m_synth.SetLoadProgress(nullptr);
}

TEST_F(InstBase, DuplicateCopiesRecordAndCaptionButNoLinks)
{
    ValueInst* inst = NewInst({Float}, {Float}, 7, 8);
    ValueInst* other = NewInst({Float}, {Float});
    Connect(other, 0, inst, 0);
    inst->m_caption = "Copy me";
    inst->m_data = 99;

    // Without a target module there is nowhere to put a copy, and a bare instance cannot be copied
    // either; both give null.
    EXPECT_EQ(inst->Duplicate(nullptr), nullptr);
    CInstBase bare(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(bare.Duplicate(&m_module), nullptr);

    TestModule target(&m_synth);
    // One instance is already in the target, so the copy must get index 1 and not 0.
    target.Add(new ValueInst(&m_synth, &target, MakeSymbol(50, {}, {})));
    const CSymbol* symbol = inst->GetSymbol();
    // Duplicate has the target module create the instance from type id and position; this factory
    // supplies the class. The symbol is shared by pointer with the original.
    target.m_factory = [symbol](TestModule* module, short typeId, BYTE x, BYTE y) -> CInstBase* {
        EXPECT_EQ(typeId, 50);
        return new ValueInst(module->GetRoot(), module, symbol, x, y);
    };
    auto* copy = dynamic_cast<ValueInst*>(inst->Duplicate(&target));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), &target);
    EXPECT_EQ(copy->m_indexInParent, 1);
    EXPECT_EQ(target.GetContentInst(1), copy);
    EXPECT_EQ(copy->GetTypeId(), 50);
    EXPECT_EQ(copy->m_gridX, 7);
    EXPECT_EQ(copy->m_gridY, 8);
    EXPECT_STREQ(copy->m_caption, "Copy me");
    EXPECT_EQ(copy->m_data, 99);
    // The original's input has a link; copying it would tie the copy to an instance outside its
    // module.
    EXPECT_EQ(copy->m_inputs[0]->GetLinkCount(), 0);
}

TEST_F(InstBase, AfterLoadRunsWithRedrawsSuspended)
{
    ValueInst* inst = NewInst({}, {});
    inst->AfterLoadNoRedraw();
    // Recorded from inside AfterLoad: the suspension is raised before it runs, and the next line
    // checks that it is lowered again afterwards.
    EXPECT_EQ(inst->m_redrawDepthInAfterLoad, 1);
    EXPECT_EQ(m_synth.GetRedrawSuspension(), 0);
}

TEST_F(InstBase, UnlinkAllDetachesAtTheFarEndsAndRelinkAllRestores)
{
    ValueInst* a = NewInst({}, {Float});
    ValueInst* b = NewInst({Float}, {Float});
    ValueInst* c = NewInst({Float}, {});
    CLink* in = Connect(a, 0, b, 0);
    CLink* out = Connect(b, 0, c, 0);
    a->m_float = 2.5f;

    b->UnlinkAll();
    EXPECT_EQ(a->m_outputs[0]->GetLinkCount(), 0);
    EXPECT_EQ(c->m_inputs[0]->GetLinkCount(), 0);
    // The instance keeps its own list of links, so RelinkAll still has something to put back from.
    EXPECT_EQ(b->m_inputs[0]->GetLinkCount(), 1); // kept on this side
    EXPECT_TRUE(in->IsDetachedAtStart());
    EXPECT_TRUE(out->IsDetachedAtEnd());
    EXPECT_TRUE(m_module.m_links.empty());

    b->RelinkAll();
    EXPECT_EQ(a->m_outputs[0]->GetLink(0), in);
    EXPECT_EQ(c->m_inputs[0]->GetLink(0), out);
    EXPECT_EQ(in->GetFlags(), 0);
    EXPECT_EQ(m_module.m_links.size(), 2u);
    // b's own m_float is still 0, and c reads that; only b sees the 2.5 from a. Each pull takes a
    // new stamp.
    EXPECT_FLOAT_EQ(c->m_inputs[0]->GetFloat(m_synth.NextCallId()), 0.0f);
    EXPECT_FLOAT_EQ(b->m_inputs[0]->GetFloat(m_synth.NextCallId()), 2.5f);
}

TEST_F(InstBase, DrawPaintsTheSymbolAndItsPins)
{
    // The test owns the symbol and the instance is given only a pointer, so the symbol is declared
    // first and outlives it.
    std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(60);
    symbol->SetExtent(0, 0, 4, 4);
    // The last four numbers are alpha, red, green and blue: 255, 200, 30, 30 is 0xFFC81E1E, the
    // colour tested below.
    symbol->AddRoundRectArgb(0, 0, 4, 4, 255, 200, 30, 30);
    symbol->AddInput(Float, 0, 2, "x");
    CInstBase inst(nullptr, nullptr, symbol.get(), 2, 2);
    pf_test::Canvas canvas(100, 100);
    // At grid 2 and zoom 10 the four-cell body covers pixels 20 to 60 each way.
    inst.Draw(&canvas.graphics, 10.0f, nullptr, nullptr);
    // The body's middle at pixel (40, 40).
    EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 40, 40, 0xFFC81E1E, 2));

    pf_test::Canvas other(100, 100);
    // DrawAt takes its position in pixels: 20, 20 is where grid 2 falls at zoom 10, so the same
    // pixel can be tested.
    inst.DrawAt(&other.graphics, 20.0f, 20.0f, 10.0f);
    EXPECT_TRUE(pf_test::ExpectColour(other.bitmap, 40, 40, 0xFFC81E1E, 2));
    inst.DrawAt(&other.graphics, 20.0f, 20.0f, 0.0f); // zoom 0 draws nothing
}

// ----- Every slot's base answer -------------------------------------------------

TEST_F(InstBase, EveryGetterSlotOfTheBaseAnswersItsNeutralValue)
{
    CInstBase inst(nullptr, nullptr, nullptr, 3, 4);
    const CString bus("element");
    float x = 1, y = 2, w = 3, h = 4;
    struct Row {
        int slot;
        std::function<bool()> neutral;
    };
    // A neutral answer is not always zero: GetEditMode and L2R_GetMouseCursor give -1,
    // TriggerOnNewLink gives true, and MapKindCode gives 1 and 2 for codes 0 and 1. A class that
    // does not override a slot inherits its answer, so a change here reaches all such classes.
    const Row rows[] = {
        {9, [&] { return inst.GetInstKind() == 2; }},
        {10, [&] { return inst.MapKindCode(0) == 1 && inst.MapKindCode(1) == 2 && inst.MapKindCode(5) == 0; }},
        {16, [&] { return !inst.Reserved16(7); }},
        {22, [&] { return !inst.OnLButtonDblClk(1, 1); }},
        {39, [&] { return inst.GetGridX() == 3; }},
        {40, [&] { return inst.GetGridY() == 4; }},
        {42, [&] { return !inst.IsResizable(); }},
        {46, [&] { return !inst.HitTestFrontPanel(0, 0); }},
        {48, [&] { return !inst.HasTag("rel"); }},
        {59, [&] { return inst.R2L_GetOffset(0) == 0; }},
        {60, [&] { return inst.R2L_BusGetOffset(bus, 0) == 0; }},
        {63, [&] { return inst.R2L_GetFloat(1, 0) == 0.0f; }},
        {64, [&] { return inst.R2L_GetInt(1, 0) == 0; }},
        {65, [&] { return inst.R2L_GetString(1, 0, 0).IsEmpty(); }},
        {66, [&] { return !inst.R2L_GetArea(1, 0); }},
        {67, [&] { return !inst.R2L_GetColor(1, 0); }},
        {68, [&] { return !inst.R2L_GetPen(1, 8.0f, 0); }},
        {69, [&] { return !inst.R2L_GetPointArray(1, 0); }},
        {70, [&] { return !inst.R2L_GetBoolean(1, 0); }},
        {71, [&] { return !inst.R2L_GetFont(1, 8.0f, 0); }},
        {72, [&] { return !inst.R2L_GetPFBitmap(1, 0); }},
        {73, [&] { return !inst.R2L_GetStringFormat(1, 0); }},
        {74, [&] { return !inst.R2L_GetFloatList(1, 0); }},
        {75, [&] { return !inst.R2L_GetCodeObject(1, 0); }},
        {76, [&] { return inst.R2L_BusGetFloat(bus, 1, 0) == 0.0f; }},
        {77, [&] { return inst.R2L_BusGetInt(bus, 1, 0) == 0; }},
        {78, [&] { return inst.R2L_BusGetString(bus, 1, 0).IsEmpty(); }},
        {79, [&] { return !inst.R2L_BusGetArea(bus, 1, 0); }},
        {80, [&] { return !inst.R2L_BusGetColor(bus, 1, 0); }},
        {81, [&] { return !inst.R2L_BusGetFloatList(bus, 1, 0); }},
        {82, [&] { return !inst.R2L_BusGetPen(bus, 1, 8.0f, 0); }},
        {83, [&] { return !inst.R2L_GetVstCanDo(1, "receiveVstEvents", 0); }},
        {84, [&] { return !inst.R2L_GetVstParamName(1, 0, 0); }},
        {85, [&] { return !inst.R2L_GetInstCustom(1, 0); }},
        {88, [&] { return inst.R2L_Reserved88(1, 2) == 0; }},
        {103, [&] { return !inst.L2R_HitTest(1, 1, 0, 0, 0); }},
        {104, [&] { return inst.L2R_GetWantedType(1, 0) == 0; }},
        {112, [&] { return !inst.L2R_GetRule(1, 0); }},
        {118, [&] { return inst.GetEditMode(0, 0) == -1; }},
        {119, [&] { return !inst.HasPinOfType(Float); }},
        {120, [&] { return !inst.IsValueBox(); }},
        {122, [&] { return inst.GetTypeName().IsEmpty(); }},
        {123, [&] { return inst.GetHelpText().IsEmpty(); }},
        {124, [&] { return !inst.IsModule(); }},
        {126, [&] { return !inst.Reserved126(); }},
        {127, [&] { return !inst.HasFrontPanel(); }},
        {130, [&] { return !inst.Reserved130(); }},
        {131, [&] { return !inst.Duplicate(nullptr); }},
        {132, [&] { return !inst.IsInAdaptive(0); }},
        {133, [&] { return !inst.IsOutAdaptive(0); }},
        {136, [&] { return !inst.IsModuleOutput(0); }},
        {137, [&] { return !inst.IsModuleInput(0); }},
        {138, [&] { return inst.TriggerOnNewLink(0); }},
        {140, [&] { return !inst.R2L_GetWndArea(1, x, y, w, h, 0) && x == 1 && h == 4; }},
        {141, [&] { return !inst.Reserved141(); }},
        {142, [&] { return !inst.Reserved142(); }},
        {143, [&] { return !inst.GetInputConnector(0); }},
        {147, [&] { return !inst.IsTimerLike(); }},
        {148, [&] { return inst.GetVoiceDataSize(1) == 0; }},
        {153, [&] { return !inst.R2L_GetBitmapArray(1, 0); }},
        {154, [&] { return !inst.R2L_GetBitmap(1, 0); }},
        {155, [&] { return !inst.R2L_GetStringArray(1, 0); }},
        {156, [&] { return !inst.R2L_GetIntArray(1, 0); }},
        {157, [&] { return !inst.R2L_GetMem(1, 0); }},
        {158, [&] { return !inst.R2L_GetMemArray(1, 0); }},
        {159, [&] { return !inst.R2L_GetFloatArray(1, 0); }},
        {163, [&] { return inst.R2L_GetDataSize(1, 1, 0) == 0; }},
        {167, [&] { return !inst.IsSelectorLike(); }},
        {169, [&] { return !inst.GetEditFlag(); }},
        {170, [&] { return !inst.GetEditValue(); }},
        {172, [&] { return !inst.IsWirelessInput(); }},
        {173, [&] { return !inst.IsWirelessOutput(); }},
        {176, [&] { return !inst.IsInAdapts(0); }},
        {177, [&] { return !inst.IsOutAdapts(0); }},
        {178, [&] { return !inst.IsInStreamAdapts(0); }},
        {179, [&] { return !inst.IsOutStreamAdapts(0); }},
        {180, [&] { return inst.L2R_GetMouseCursor(1, 0, 0, 0) == -1; }},
        {181, [&] { return !inst.R2L_GetViewArea(1, 0); }},
        {185, [&] { return !inst.R2L_GetDataBase(1, 0); }},
        {187, [&] { return !inst.R2L_BusGetFloatArray(bus, 1, 0); }},
        {188, [&] { return !inst.R2L_BusGetIntArray(bus, 1, 0); }},
        {189, [&] { return !inst.R2L_BusGetStringArray(bus, 1, 0); }},
        {190, [&] { return !inst.AddInputConnector(0); }},
        {191, [&] { return !inst.AddOutputConnector(0); }},
        {198, [&] { return !inst.GetBuiltInModuleValue(); }},
        {200, [&] { return !inst.GetRoot(); }},
        {202, [&] { return !inst.HasFrontPanelFlag(); }},
        {203, [&] { return !inst.R2L_GetColorMatrix(1, 0); }},
        {204, [&] { return !inst.R2L_BusGetColorMatrix(bus, 1, 0); }},
        {206, [&] { return !inst.L2R_AmIRunning(1, 0); }},
        {208, [&] { return !inst.IsCompiledFor(1); }},
        {214, [&] { return inst.R2L_BusReserved214(bus, 1, 2) == 0; }},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.neutral()) << "slot " << row.slot << " " << pf::InstSlotName(row.slot);
    EXPECT_TRUE(Messages().empty());
    EXPECT_STREQ(pf::InstSlotName(0), "GetRuntimeClass");
    EXPECT_STREQ(pf::InstSlotName(166), "R2L_SetInOutType");
    EXPECT_STREQ(pf::InstSlotName(214), "R2L_BusReserved214");
    // Slots run from 0 to 214; a number outside has no name and gives null.
    EXPECT_EQ(pf::InstSlotName(215), nullptr);
    EXPECT_EQ(pf::InstSlotName(-1), nullptr);
}

TEST_F(InstBase, FirstInputHelpersWorkOnInputZero)
{
    ValueInst* source = NewInst({}, {Mono});
    ValueInst* out = NewInst({Mono}, {});
    ValueInst* bare = NewInst({}, {});
    source->m_offset = 4176;
    // An input without links answers -1, as does an instance without inputs, so a caller has to
    // test for it before using the offset.
    EXPECT_EQ(out->FirstInputGetOffset(1), -1);
    Connect(source, 0, out, 0);
    EXPECT_EQ(out->FirstInputGetOffset(1), 4176);
    EXPECT_EQ(bare->FirstInputGetOffset(1), -1);

    pf::CodeSink sink = pf::CodeSink::Growable();
    out->FirstInputCompile(3, nullptr, 2, sink);
    // The recorded 2 is the stage, the third argument; the stamp is 3.
    EXPECT_EQ(source->m_compiles, (std::vector<int>{2}));
    out->FirstInputInitVoiceData(3, nullptr, 1);
    EXPECT_EQ(source->m_initSounds, (std::vector<int>{1}));

    int size = 4176;
    // With no input there is nothing to reserve for, and the call says so in a message instead of
    // reaching for input 0.
    bare->FirstInputAllocateOffsets(3, size);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"CInstBase::FirstInputAllocateOffsets> no input connector"}));
}

} // namespace
