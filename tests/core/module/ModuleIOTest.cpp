/*
 * Checks how a module's inner input and output components act as the two faces of its outer
 * connectors. Reads (R2L) climb from an inner input through the module's outer input to the linked
 * source, and notices (L2R) run the other way, out through the module's outputs. Connector types
 * cross the same border, and m_typeFlags decides what an unlinked or copied generic component
 * falls back to. The later tests cover detaching with outside links, the stored byte records of
 * several versions, copying and the names tied to type ids. Recorder components stand at the ends
 * of the links and note what reaches them.
 */
#include "core/module/ModuleIO.h"

#include <functional>
#include <random>

#include "core/ModuleTestSupport.h"
#include "core/graph/InitDataContext.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// A component with at most one input and one output of set types that
// records the types pushed up to it and the link changes pushed down.
class TypeRecorder : public CInstBase {
public:
    // A type of 0 means no connector on that side, so a recorder can be a pure source (inType 0)
    // or a pure consumer (outType 0).
    TypeRecorder(CInstModuleBase* parent, int inType, int outType, BYTE x, BYTE y)
        : CInstBase(nullptr, parent, nullptr, x, y)
    {
        if (outType) {
            auto* out = new COutConnector(this, 6, 1);
            out->SetType(outType);
            m_outputs.push_back(out);
        }
        if (inType) {
            auto* in = new CInConnector(this, 0, 1);
            in->SetType(inType);
            m_inputs.push_back(in);
        }
    }
    // Notes the type and stops there: the recorder's own connectors keep the type the test gave
    // them, and nothing is passed on. A test can therefore count exactly how often a push arrived.
    void R2L_SetInOutType(int, int type, short) override { m_pushed.push_back(type); }
    // Keeps the stamp rather than a mere count, so a test can also see that the stamp came through
    // unchanged.
    void L2R_LinkChanged(int stamp, short) override { m_linkChanged.push_back(stamp); }
    // Answers with m_value whichever output is asked, which lets a test recognise the source at
    // the far end of a chain.
    float R2L_GetFloat(int, short) override { return m_value; }

    std::vector<int> m_pushed;
    std::vector<int> m_linkChanged;
    float m_value = 0.0f;
};

// Fixture that gives each test an empty module inside m_top. Components placed in m_module form
// the inside of the border, components placed in m_top the outside.
class ModuleIOTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready first, because the new module is placed into its m_top.
        ModuleTest::SetUp();
        m_module = NewModule(m_top, 10, 10);
    }

    // Builds a recorder and adds it to the module's content, so it can take part in links; the
    // tests never delete it themselves. The position is cut to a byte, so x and y must stay within
    // 0 to 255.
    TypeRecorder* Recorder(CInstCustom* module, int inType, int outType, int x = 0, int y = 0)
    {
        auto* recorder = new TypeRecorder(module, inType, outType, BYTE(x), BYTE(y));
        module->GetContent()->AddInst(recorder);
        return recorder;
    }
    // Returns the exact bytes a component writes, for comparison with a literal record. An empty
    // vector means that it stores nothing.
    static std::vector<BYTE> SaveData(CInstBase* inst)
    {
        CMemFile file;
        {
            CArchive archive(&file, CArchive::store);
            inst->SaveData(archive);
            // The archive buffers its output, so it must be closed before the bytes are taken from
            // the memory file.
            archive.Close();
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }
    // Feeds a hand-made record to a component as if it came from a file of the given version. The
    // bytes are taken by value because the memory file works on a writable buffer, and that copy
    // lives until the archive is gone. Exceptions from a bad record pass through to the caller.
    static void LoadData(CInstBase* inst, std::vector<BYTE> bytes, WORD version)
    {
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive archive(&file, CArchive::load);
        inst->LoadData(archive, version);
    }

    CInstCustom* m_module = nullptr; // inside the top module
};

// ---------------------------------------------------------------------------
// Unbound components

TEST_F(ModuleIOTest, UnboundInputShowsItsMessageAndAnswersNeutrally)
{
    // Built on the stack and never added to the module's content, so no outer connector is
    // assigned and m_inIndex stays -1.
    CInstAllIn in(&m_synth, m_module, GetSymbol(3), 0, 0);
    CInitDataContext context;
    // Takes the place of a code buffer in the compile cases: a position still at 0 afterwards
    // shows that nothing was emitted.
    pf::CodeSink sink = pf::CodeSink::Counting();
    // The text in shown is the method name expected in the message, which is not always the method
    // called: R2L_GetFont, for instance, reports R2L_GetFloat. The function neutral makes the call
    // and tells whether the answer was neutral; where there is no result to check it simply
    // returns true.
    struct Case {
        const char* shown;
        std::function<bool()> neutral;
    };
    const Case cases[] = {
        {"R2L_AllocateOffsets", [&] { int o = 4; in.R2L_AllocateOffsets(1, o, 0); return o == 4; }},
        {"R2L_AllocateOffsets", [&] { int o = 4; in.R2L_BusAllocateOffsets("b", 1, o, 0); return o == 4; }},
        {"R2L_Compile", [&] { in.R2L_Compile(1, nullptr, 1, sink, 0); return sink.Position() == 0; }},
        {"R2L_Compile", [&] { in.R2L_BusCompile("b", 1, nullptr, 1, sink, 0); return sink.Position() == 0; }},
        {"R2L_InitData", [&] { in.R2L_InitData(1, &context, 0); return true; }},
        {"R2L_InitData", [&] { in.R2L_InitSound(1, nullptr, 0, 0); return true; }},
        {"R2L_InitData", [&] { in.R2L_BusInitSound("b", 1, nullptr, 0, 0); return true; }},
        {"R2L_InitSound", [&] { in.R2L_BusInitData("b", 1, &context, 0); return true; }},
        {"R2L_GetOffset", [&] { return in.R2L_GetOffset(0) == 0; }},
        {"R2L_GetOffset", [&] { return in.R2L_BusGetOffset("b", 0) == 0; }},
        {"R2L_Compile", [&] { in.R2L_SetMouseCapture(1, nullptr, 0); return true; }},
        {"R2L_Compile", [&] { in.R2L_ReleaseMouseCapture(1, 0); return true; }},
        {"R2L_GetFloat", [&] { return in.R2L_GetFloat(1, 0) == 0.0f; }},
        {"R2L_GetFloat", [&] { return in.R2L_GetInt(1, 0) == 0; }},
        {"R2L_GetString", [&] { return in.R2L_GetString(1, 0, 0).IsEmpty(); }},
        {"R2L_GetArea", [&] { return !in.R2L_GetArea(1, 0); }},
        {"R2L_GetColor", [&] { return !in.R2L_GetColor(1, 0); }},
        {"R2L_GetPen", [&] { return !in.R2L_GetPen(1, 1.0f, 0); }},
        {"R2L_GetBoolean", [&] { return !in.R2L_GetBoolean(1, 0); }},
        {"R2L_GetFloat", [&] { return !in.R2L_GetFont(1, 1.0f, 0); }},
        {"R2L_GetPFBitmap", [&] { return !in.R2L_GetPFBitmap(1, 0); }},
        {"R2L_BusGetArea", [&] { return !in.R2L_GetStringFormat(1, 0); }},
        {"R2L_GetPFBitmap", [&] { return !in.R2L_GetFloatList(1, 0); }},
        {"R2L_BusGetFloat", [&] { return in.R2L_BusGetFloat("b", 1, 0) == 0.0f; }},
        {"R2L_BusGetInt", [&] { return in.R2L_BusGetInt("b", 1, 0) == 0; }},
        {"R2L_BusGetString", [&] { return in.R2L_BusGetString("b", 1, 0).IsEmpty(); }},
        {"R2L_BusGetArea", [&] { return !in.R2L_BusGetArea("b", 1, 0); }},
        {"R2L_BusGetArea", [&] { return !in.R2L_BusGetColor("b", 1, 0); }},
        {"R2L_BusGetArea", [&] { return !in.R2L_BusGetFloatList("b", 1, 0); }},
        {"R2L_BusGetPen", [&] { return !in.R2L_BusGetPen("b", 1, 1.0f, 0); }},
        {"R2L_GetVstCanDo", [&] { return !in.R2L_GetVstCanDo(1, "receiveVstEvents", 0); }},
        {"R2L_GetInstCustom", [&] { return !in.R2L_GetInstCustom(1, 0); }},
        {"R2L_GetFloat", [&] { in.R2L_Invalidate(1, 0); return true; }},
        {"R2L_GetFloat", [&] { in.R2L_InvalidateRegion(1, nullptr, 0); return true; }},
        {"R2L_PresetChange", [&] { in.R2L_PresetChange(1, nullptr, 0); return true; }},
        {"R2L_GetWndArea", [&] {
             // The area comes back through references, so distinct start values show whether a
             // refused call left them alone; x and h are the two checked.
             float x = 1, y = 2, w = 3, h = 4;
             return !in.R2L_GetWndArea(1, x, y, w, h, 0) && x == 1 && h == 4;
         }},
        {"R2L_GetBitmapArray", [&] { return !in.R2L_GetBitmapArray(1, 0); }},
        {"R2L_GetBitmap", [&] { return !in.R2L_GetBitmap(1, 0); }},
        {"R2L_GetStringArray", [&] { return !in.R2L_GetStringArray(1, 0); }},
        {"R2L_GetIntArray", [&] { return !in.R2L_GetIntArray(1, 0); }},
        {"R2L_GetMemArray", [&] { return !in.R2L_GetMem(1, 0); }},
        {"R2L_GetMemArray", [&] { return !in.R2L_GetMemArray(1, 0); }},
        {"R2L_GetFloatArray", [&] { return !in.R2L_GetFloatArray(1, 0); }},
        {"R2L_GetViewArea", [&] { return !in.R2L_GetViewArea(1, 0); }},
        {"R2L_GetDataBase", [&] { return !in.R2L_GetDataBase(1, 0); }},
        {"R2L_BusGetFloatArray", [&] { return !in.R2L_BusGetFloatArray("b", 1, 0); }},
        {"R2L_BusGetIntArray", [&] { return !in.R2L_BusGetIntArray("b", 1, 0); }},
        {"R2L_BusGetStringArray", [&] { return !in.R2L_BusGetStringArray("b", 1, 0); }},
        {"R2L_BusSetInOutType", [&] { in.R2L_BusSetInOutType("b", 1, Mono, 0); return true; }},
        {"R2L_GetColor", [&] { return !in.R2L_GetColorMatrix(1, 0); }},
        {"R2L_BusGetArea", [&] { return !in.R2L_BusGetColorMatrix("b", 1, 0); }},
        {"R2L_GetCompileInsts", [&] { CInstPtrArray l; in.R2L_GetCompileInsts(1, &l, 0); return l.empty(); }},
        {"R2L_BusGetNames", [&] { CStringArray l; in.R2L_BusGetNames(1, &l, 0); return l.empty(); }},
        {"R2L_SetInOutType", [&] {
             // The symbol for id 3 makes a Float input, and the refused push of Mono must leave it
             // so.
             in.R2L_SetInOutType(1, Mono, 0);
             return in.GetOutput(0)->GetType() == Float;
         }},
    };
    // The record is emptied before each case and then compared as a whole list, so a call that
    // reports twice, or not at all, fails just like one with the wrong text. A full line reads
    // "CInstAllIn::R2L_GetFloat> m_inIndex==-1".
    for (const Case& c : cases) {
        pf::MessageService::Instance().ClearRecord();
        EXPECT_TRUE(c.neutral()) << c.shown;
        const std::string expected = std::string("CInstAllIn::") + c.shown + "> m_inIndex==-1";
        EXPECT_EQ(Messages(), std::vector<std::string>{expected});
    }
}

// Counterpart for the sending side: with m_outIndex at -1 a notice has nowhere to go, so it must
// be dropped with one message, leaving lists empty, the mouse event unhandled and the connector
// type as it was.
TEST_F(ModuleIOTest, UnboundOutputShowsItsMessageAndDropsThePush)
{
    CInstAllOut out(&m_synth, m_module, GetSymbol(5), 0, 0);
    CMouseEvent mouse;
    // As with the input, shown is the name in the message and may differ from the method called:
    // L2R_MidiEvent, L2R_Paint and L2R_HitTest report L2R_TriggerId.
    struct Case {
        const char* shown;
        std::function<bool()> neutral;
    };
    const Case cases[] = {
        {"L2R_TriggerId", [&] { out.L2R_TriggerId(1, 0); return true; }},
        {"L2R_BusTriggerId", [&] { out.L2R_BusTriggerId("b", 1, 0); return true; }},
        {"L2R_TriggerId", [&] { out.L2R_MidiEvent(1, 144, 1, 60, 100, 0); return true; }},
        {"L2R_MidiAllNotesOff", [&] { out.L2R_MidiAllNotesOff(1, 0); return true; }},
        {"L2R_GetCompileInsts", [&] { CInstPtrArray l; out.L2R_GetCompileInsts(1, &l, 0); return l.empty(); }},
        {"L2R_GetCompileInsts", [&] { CInstPtrArray l; out.L2R_BusGetCompileInsts("b", 1, &l, 0); return l.empty(); }},
        {"L2R_GetGuiInsts", [&] { CInstPtrArray l; out.L2R_GetGuiInsts(1, &l, 0); return l.empty(); }},
        {"L2R_GetPresetInsts", [&] { CInstPtrArray l; out.L2R_GetPresetInsts(&l, 0); return l.empty(); }},
        {"L2R_TriggerId", [&] { out.L2R_MouseEvent(1, &mouse, 0); return !mouse.m_handled; }},
        {"L2R_TriggerId", [&] { out.L2R_Paint(1, nullptr, 0, 0, 8, 0, nullptr, nullptr); return true; }},
        {"L2R_TriggerId", [&] { return !out.L2R_HitTest(0, 1, 1, 1, 0); }},
        {"L2R_TriggerId", [&] { out.L2R_Reserved105(0, 0, Mono, 0); return out.GetInput(0)->GetType() == Float; }},
        {"L2R_SetVstParameter", [&] { out.L2R_SetVstParameter(1, 2, 0.5f, 0); return true; }},
        {"L2R_SetNProgs", [&] { out.L2R_SetNProgs(4, 0); return true; }},
        {"L2R_SetCurrentProg", [&] { out.L2R_SetCurrentProg(1, 0, 0); return true; }},
        {"L2R_SetNProgs", [&] { out.L2R_SetProgName("p", 0); return true; }},
        {"L2R_SaveCurrentProg", [&] { out.L2R_SaveCurrentProg(0); return true; }},
        {"L2R_SetLock", [&] { out.L2R_SetLock(1, 0); return true; }},
        {"L2R_GetRule", [&] { return !out.L2R_GetRule(1, 0); }},
        {"L2R_ReLink", [&] { out.L2R_ReLink(1, 0); return true; }},
        {"L2R_SetNProgs", [&] { out.L2R_OffsetChange(1, 0); return true; }},
        {"L2R_TriggerId", [&] { out.L2R_DataChange(1, 0); return true; }},
        {"L2R_ReLink", [&] { out.L2R_LinkChanged(1, 0); return true; }},
        {"L2R_BusReLink", [&] { out.L2R_BusReLink("b", 1, 0); return true; }},
        {"L2R_BusOffsetChange", [&] { out.L2R_BusOffsetChange(1, "b", 0); return true; }},
        {"L2R_GetWirelessOuts", [&] { CInstPtrArray l; out.L2R_GetWirelessOuts(1, &l, 0); return l.empty(); }},
        {"L2R_GetMouseCursor", [&] { return out.L2R_GetMouseCursor(1, 0, 1, 1) == -1; }},
        {"L2R_ViewAreaChanged", [&] { out.L2R_ViewAreaChanged(1, 0); return true; }},
        {"L2R_RelinkInLinksChanged", [&] { out.L2R_RelinkInLinksChanged(1, 0); return true; }},
        {"L2R_AmIRunning", [&] { return !out.L2R_AmIRunning(1, 0); }},
        {"L2R_VoiceNew", [&] { out.L2R_VoiceNew(1, 1, 60, 100, nullptr, 0); return true; }},
        {"L2R_VoiceAttack", [&] { out.L2R_VoiceAttack(1, 1, 60, 100, 0); return true; }},
        {"L2R_VoiceUpdate", [&] { out.L2R_VoiceUpdate(1, 1, 60, 100, 0); return true; }},
        {"L2R_VoiceRelease", [&] { out.L2R_VoiceRelease(1, 1, 60, 0, 0); return true; }},
    };
    for (const Case& c : cases) {
        pf::MessageService::Instance().ClearRecord();
        EXPECT_TRUE(c.neutral()) << c.shown;
        const std::string expected = std::string("CInstAllOut::") + c.shown + "> m_outIndex==-1";
        EXPECT_EQ(Messages(), std::vector<std::string>{expected});
    }
}

// Separates two failures that look alike: an index of -1 means unbound and is reported, while an
// index past the module's connectors is answered just as neutrally but in silence.
TEST_F(ModuleIOTest, IndexBeyondTheModuleAnswersNeutrallyWithoutAMessage)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 3, 2, 2);
    auto* out = MakeAs<CInstAllOut>(m_module, 5, 20, 2);
    TypeRecorder* source = Recorder(m_top, 0, Float);
    source->m_value = 2.5f;
    Connect(m_top, source, 0, m_module, 0);
    // Proves that the chain works before it is broken: the inner input asks outer input 0 of the
    // module, whose link leads to the source and its 2.5. Without this the 0.0 below would show
    // little.
    EXPECT_EQ(in->R2L_GetFloat(1, 0), 2.5f);

    // The module has one input and one output, so index 7 matches no outer connector on either
    // side.
    in->SetConnectorOwnerIndexIn(7);
    out->SetConnectorOwnerIndex(7);
    EXPECT_EQ(in->R2L_GetFloat(1, 0), 0.0f);
    EXPECT_EQ(out->L2R_GetMouseCursor(1, 0, 1, 1), -1);
    out->L2R_TriggerId(1, 0);
    EXPECT_TRUE(Messages().empty());
}

// ---------------------------------------------------------------------------
// Types

TEST_F(ModuleIOTest, BooleanFollowerMapsTheStreamTypeOnBothSides)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    TypeRecorder* source = Recorder(m_top, 0, StreamBoolean);
    Connect(m_top, source, 0, m_module, 0);
    in->SetOutType(0, StreamBoolean);
    // 5 is 1 + 4: bit 1 says that the type was set explicitly, bit 4 that the component follows
    // the boolean stream family.
    EXPECT_EQ(in->m_typeFlags, 5);
    EXPECT_TRUE(in->IsOutStreamAdapts(0));

    // First the type pushed in, then the type taken. Plain stream types turn into their boolean
    // partners, Float falls back to the general StreamBoolean, and a type that is already boolean
    // stays as it is.
    const std::pair<int, int> cases[] = {
        {Mono, MonoBoolean}, {Float, StreamBoolean}, {Poly, PolyBoolean}, {MonoBoolean, MonoBoolean}};
    for (const auto& [pushed, taken] : cases) {
        // Forgets the pushes of linking and of the round before, so that the comparison below
        // proves exactly one push for this round.
        source->m_pushed.clear();
        in->R2L_SetInOutType(m_synth.NextCallId(), pushed, 0);
        SCOPED_TRACE(pushed);
        EXPECT_EQ(in->GetOutput(0)->GetType(), taken);
        EXPECT_EQ(m_module->GetInput(0)->GetType(), taken);
        // The source outside hears the mapped type, not the pushed one: for Mono it receives
        // MonoBoolean.
        EXPECT_EQ(source->m_pushed, std::vector<int>{taken});
    }
}

// With flags 3 (explicit 1 plus stream family 2) a pushed Mono stays Mono at the inner connector,
// at the module's output and at the source inside, in contrast to the boolean follower above.
TEST_F(ModuleIOTest, StreamTypesPushedIntoAModuleOutputGoInsideUnmapped)
{
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    TypeRecorder* source = Recorder(m_module, 0, Stream);
    Connect(m_module, source, 0, out, 0);
    out->SetInType(0, Stream);
    EXPECT_EQ(out->m_typeFlags, 3);
    source->m_pushed.clear();

    out->R2L_SetInOutType(m_synth.NextCallId(), Mono, 0);
    EXPECT_EQ(out->GetInput(0)->GetType(), Mono);
    EXPECT_EQ(m_module->GetOutput(0)->GetType(), Mono);
    EXPECT_EQ(source->m_pushed, std::vector<int>{Mono});

    // A typed kind that follows nothing keeps its type.
    auto* typed = MakeAs<CInstAllOut>(m_module, 5, 20, 6);
    typed->R2L_SetInOutType(m_synth.NextCallId(), Mono, 0);
    EXPECT_EQ(typed->GetInput(0)->GetType(), Float);
}

// A generic input starts as Template on both sides of the border. Linking it inside to a Float
// consumer makes both sides Float, but the flags stay 0 because the type is borrowed from the
// link; that is why removing the link brings Template back.
TEST_F(ModuleIOTest, AdaptiveInputTakesTheTypeWantedAndReturnsToTemplate)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Template);
    EXPECT_EQ(m_module->GetInput(0)->GetType(), Template);
    TypeRecorder* consumer = Recorder(m_module, Float, 0, 20, 2);

    CLink* link = Connect(m_module, in, 0, consumer, 0);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Float);
    EXPECT_EQ(m_module->GetInput(0)->GetType(), Float);
    EXPECT_EQ(in->m_typeFlags, 0);

    Disconnect(link);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Template);
    EXPECT_EQ(m_module->GetInput(0)->GetType(), Template);
}

// The same rule seen from the output, where the type comes from the source inside: Int on both
// sides while linked, Template once the link is gone.
TEST_F(ModuleIOTest, AdaptiveOutputTakesTheSourceTypeAndReturnsToTemplate)
{
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    TypeRecorder* source = Recorder(m_module, 0, Int);
    CLink* link = Connect(m_module, source, 0, out, 0);
    EXPECT_EQ(out->GetInput(0)->GetType(), Int);
    EXPECT_EQ(m_module->GetOutput(0)->GetType(), Int);

    Disconnect(link);
    EXPECT_EQ(out->GetInput(0)->GetType(), Template);
    EXPECT_EQ(m_module->GetOutput(0)->GetType(), Template);
}

// A link with a stream type leaves a trace that a Float link does not: flag 2 is set without the
// explicit bit 1. After the inner link goes, the input therefore returns to Stream instead of
// Template, and the source outside has to be told.
TEST_F(ModuleIOTest, StreamFollowerReturnsToStreamAndTellsTheOutside)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    TypeRecorder* consumer = Recorder(m_module, Mono, 0, 20, 2);
    CLink* inner = Connect(m_module, in, 0, consumer, 0);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Mono);
    EXPECT_EQ(in->m_typeFlags, 2) << "follows the stream family";
    EXPECT_TRUE(in->IsOutAdapts(0));

    TypeRecorder* source = Recorder(m_top, 0, Mono);
    Connect(m_top, source, 0, m_module, 0);
    EXPECT_EQ(m_module->GetInput(0)->GetType(), Mono);
    source->m_pushed.clear();

    Disconnect(inner);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Stream);
    EXPECT_EQ(m_module->GetInput(0)->GetType(), Stream);
    // Must stop the test when nothing was pushed, since front() on an empty vector is undefined.
    // Just the first push is compared; further ones are allowed.
    ASSERT_FALSE(source->m_pushed.empty());
    EXPECT_EQ(source->m_pushed.front(), Stream);
}

// The type can also come from outside: with nothing linked inside, the Poly source sets the inner
// connector, and since Poly belongs to the stream family the input becomes a follower with flags
// 2.
TEST_F(ModuleIOTest, OuterLinkTypesAnAdaptiveInput)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    TypeRecorder* source = Recorder(m_top, 0, Poly);
    Connect(m_top, source, 0, m_module, 0);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Poly);
    EXPECT_EQ(in->m_typeFlags, 2);
    EXPECT_TRUE(m_module->IsInAdapts(0));
}

// An explicit type sets bit 1, Stream adds 2 and StreamBoolean adds 4, while Template clears
// everything and makes the input adaptive again.
TEST_F(ModuleIOTest, ExplicitSettingsWriteTheFlags)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    const std::pair<int, int> cases[] = {
        {Float, 1}, {Template, 0}, {Stream, 3}, {StreamBoolean, 5}, {Mono, 1}};
    // One component goes through all the rows, so each setting must replace the flags of the one
    // before: Mono after StreamBoolean gives 1, with no 4 left over from the 5.
    for (const auto& [type, flags] : cases) {
        in->SetOutType(0, type);
        EXPECT_EQ(in->m_typeFlags, flags) << type;
        EXPECT_EQ(in->GetOutput(0)->GetType(), type);
        EXPECT_EQ(m_module->GetInput(0)->GetType(), type);
    }
    // These checks rest on the last row above, which leaves the input explicitly set to Mono.
    EXPECT_TRUE(in->IsFixedStream());
    EXPECT_FALSE(in->IsOutAdaptive(0));
    EXPECT_FALSE(m_module->IsInAdaptive(0));

    auto* typed = MakeAs<CInstAllIn>(m_module, 3, 2, 6);
    EXPECT_TRUE(typed->IsOutAdaptive(0)) << "a typed kind's fixed bit stays clear";
    EXPECT_FALSE(typed->IsFixedStream());
    // The module has two inputs by now, so 9 is out of range and must answer false rather than
    // read past the end.
    EXPECT_FALSE(m_module->IsInAdaptive(9));
}

// An input with an explicit stream type announces it to its source whenever a link change passes
// through the module. The stamp marks one such pass, and a second arrival with the same stamp must
// not push again.
TEST_F(ModuleIOTest, FixedStreamInputPushesItsTypeOutOncePerStamp)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    in->SetOutType(0, Poly);
    TypeRecorder* source = Recorder(m_top, 0, Stream);
    Connect(m_top, source, 0, m_module, 0, false);
    // Drops whatever arrived while the link was made, so that the counts below start from zero.
    source->m_pushed.clear();

    const int stamp = m_synth.NextCallId();
    m_module->L2R_LinkChanged(stamp, 0);
    m_module->L2R_LinkChanged(stamp, 0);
    EXPECT_EQ(source->m_pushed, std::vector<int>{Poly});
    // The module remembers the stamp it handled last, which is how the repeated call is
    // recognised.
    EXPECT_TRUE(m_module->IsCompiledFor(stamp));

    // After load every fixed stream input pushes again.
    m_module->OnAfterLoad();
    // The list was not cleared in between, so 2 means one push from the stamped pass and one more
    // from the load.
    EXPECT_EQ(source->m_pushed.size(), 2u);
}

// Mirror image for an output: its explicit type is pushed to the source inside the module, again
// once for two calls with the same stamp, and once more after a load.
TEST_F(ModuleIOTest, FixedStreamOutputPushesItsTypeInsideOncePerStamp)
{
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    TypeRecorder* source = Recorder(m_module, 0, Stream);
    Connect(m_module, source, 0, out, 0, false);
    out->SetInType(0, Mono);
    ASSERT_TRUE(out->IsFixedStream());
    source->m_pushed.clear();

    const int stamp = m_synth.NextCallId();
    out->L2R_LinkChanged(stamp, 0);
    out->L2R_LinkChanged(stamp, 0);
    EXPECT_EQ(source->m_pushed, std::vector<int>{Mono});
    out->OnAfterLoad();
    EXPECT_EQ(source->m_pushed.size(), 2u);

    // A link change through an output that is not fixed goes on outside.
    auto* plain = MakeAs<CInstAllOut>(m_module, 5, 20, 6);
    TypeRecorder* consumer = Recorder(m_top, Float, 0, 30, 10);
    // The plain output was added second, so it owns output 1 of the module; output 0 belongs to
    // the fixed one.
    Connect(m_top, m_module, 1, consumer, 0, false);
    plain->L2R_LinkChanged(4711, 0);
    // The consumer outside must receive the very stamp that was sent in, because a pass can be
    // recognised further along only if its number does not change.
    EXPECT_EQ(consumer->m_linkChanged, std::vector<int>{4711});
}

// Output 0 of the module feeds both the consumer and the module's own input 0. A link change runs
// through the inner input and output, reaches the consumer and comes back to the module with the
// same stamp, where it has to stop; otherwise it would circle without end.
TEST_F(ModuleIOTest, LinkChangeRoundALoopThroughAModuleEnds)
{
    // Inside, the input feeds the output straight; outside, the output
    // feeds the input back: only the module and its output pass the push.
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    Connect(m_module, in, 0, out, 0);
    TypeRecorder* consumer = Recorder(m_top, Float, 0, 30, 10);
    Connect(m_top, m_module, 0, consumer, 0, false);
    Connect(m_top, m_module, 0, m_module, 0);
    consumer->m_linkChanged.clear();

    const int stamp = m_synth.NextCallId();
    m_module->L2R_LinkChanged(stamp, 0);
    // A single entry shows both that the change got out of the module and that it did not go round
    // twice.
    EXPECT_EQ(consumer->m_linkChanged, std::vector<int>{stamp});
}

// ---------------------------------------------------------------------------
// Detaching

TEST_F(ModuleIOTest, DetachAndReattachRestorePositionAndOutsideLinks)
{
    CInstAllIn* ins[3];
    TypeRecorder* sources[3];
    for (int k = 0; k < 3; ++k) {
        // The three inputs stand at heights 2, 6 and 10 and own outer inputs 0, 1 and 2; their
        // sources answer 1, 2 and 3, so a value tells which source was reached.
        ins[k] = MakeAs<CInstAllIn>(m_module, 3, 2, 2 + 4 * k);
        sources[k] = Recorder(m_top, 0, Float, 0, 4 * k);
        sources[k]->m_value = float(k + 1);
        Connect(m_top, sources[k], 0, m_module, k, false);
    }
    const size_t topLinks = m_top->GetContent()->GetLinks().size();
    // Held so that the test can tell the same connector coming back from a new one made in its
    // place.
    CInConnector* middle = m_module->GetInput(1);

    // Taking out the middle input closes the gap: the third one moves from index 2 to 1. The
    // detached input holds on to its outer connector and its old index, since both are needed to
    // put it back where it was.
    m_module->GetContent()->DetachInst(ins[1]);
    ASSERT_EQ(m_module->GetInputCount(), 2);
    EXPECT_EQ(ins[0]->m_inIndex, 0);
    EXPECT_EQ(ins[2]->m_inIndex, 1);
    EXPECT_EQ(ins[1]->m_inIndex, 1) << "keeps its old index";
    EXPECT_EQ(ins[1]->m_pDetachedConnector, middle);
    EXPECT_EQ(sources[1]->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(m_top->GetContent()->GetLinks().size(), topLinks - 1);
    // Reads through the shifted index: still 3, so the third input moved together with its own
    // link and did not inherit that of the middle one.
    EXPECT_EQ(ins[2]->R2L_GetFloat(1, 0), 3.0f);

    // Undoes each effect of the detaching: the connector goes back in at index 1, the third input
    // returns to 2, the outside link is restored and the held pointer is cleared.
    m_module->GetContent()->ReattachInst(ins[1]);
    ASSERT_EQ(m_module->GetInputCount(), 3);
    EXPECT_EQ(m_module->GetInput(1), middle);
    EXPECT_EQ(m_module->GetInnerInput(1), ins[1]);
    EXPECT_EQ(ins[2]->m_inIndex, 2);
    EXPECT_EQ(ins[1]->m_pDetachedConnector, nullptr);
    EXPECT_EQ(sources[1]->GetOutput(0)->GetLinkCount(), 1);
    EXPECT_EQ(m_top->GetContent()->GetLinks().size(), topLinks);
    EXPECT_EQ(ins[1]->R2L_GetFloat(1, 0), 2.0f);
}

// While detached, the input holds the outer connector that the module gave up. Deleting it must
// leave the module without inputs, the source without a link and the message record empty.
TEST_F(ModuleIOTest, DeletingADetachedInputTakesItsOuterConnectorAlong)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 3, 2, 2);
    TypeRecorder* source = Recorder(m_top, 0, Float);
    Connect(m_top, source, 0, m_module, 0, false);
    const size_t topLinks = m_top->GetContent()->GetLinks().size();

    m_module->GetContent()->DetachInst(in);
    // After detaching, the input is no longer part of the module's content, so the test has to
    // delete it itself.
    delete in;
    EXPECT_EQ(m_module->GetInputCount(), 0);
    EXPECT_EQ(source->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(m_top->GetContent()->GetLinks().size(), topLinks - 1);
    EXPECT_TRUE(Messages().empty());
}

// Two outputs show that links belong to a connector and not to an index: when the first is
// detached the second moves to index 0, yet the consumer is left unlinked instead of being joined
// to the second. Reattaching puts the first back at 0 together with its link.
TEST_F(ModuleIOTest, DetachedOutputTakesItsOuterConnectorAlong)
{
    auto* first = MakeAs<CInstAllOut>(m_module, 5, 20, 2);
    auto* second = MakeAs<CInstAllOut>(m_module, 5, 20, 6);
    TypeRecorder* consumer = Recorder(m_top, Float, 0, 30, 0);
    Connect(m_top, m_module, 0, consumer, 0, false);

    m_module->GetContent()->DetachInst(first);
    EXPECT_EQ(m_module->GetOutputCount(), 1);
    EXPECT_EQ(second->m_outIndex, 0);
    EXPECT_EQ(consumer->GetInput(0)->GetLinkCount(), 0);

    m_module->GetContent()->ReattachInst(first);
    EXPECT_EQ(m_module->GetOutputCount(), 2);
    EXPECT_EQ(first->m_outIndex, 0);
    EXPECT_EQ(consumer->GetInput(0)->GetLinkCount(), 1);
}

// ---------------------------------------------------------------------------
// Stored data, copies, names

TEST_F(ModuleIOTest, GenericInputStoresTypeFlagsAndLabel)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    in->SetOutType(0, Stream);
    in->m_pinLabel = "Audio";
    const std::vector<BYTE> bytes = SaveData(in);
    // The record is one byte for the type (39 is Stream), one for the flags, then the label as a
    // length byte and its characters: 3 for the flags, 5 for "Audio".
    EXPECT_EQ(bytes, (std::vector<BYTE>{39, 3, 5, 'A', 'u', 'd', 'i', 'o'}));

    auto* copy = MakeAs<CInstAllIn>(m_module, 138, 2, 6);
    LoadData(copy, bytes, 94);
    EXPECT_EQ(copy->GetOutput(0)->GetType(), Stream);
    EXPECT_EQ(copy->m_typeFlags, 3);
    EXPECT_EQ(copy->m_pinLabel, "Audio");
}

// Records grew over the versions: version 5 holds just the type, version 10 adds the flags, and
// version 59 also has a label, here of length 0.
TEST_F(ModuleIOTest, OlderInputRecordsReadByVersion)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    struct Case {
        WORD version;
        std::vector<BYTE> bytes;
        int type;
        int flags;
        const char* label;
    };
    // Two limits are tested from both sides. Type number 10 reads as FloatArray in version 87 and
    // as Graph in 88, and a flag byte of 3 is cut to 1 in version 59 but kept whole in 60.
    const Case cases[] = {
        {87, {10, 1, 1, 'x'}, FloatArray, 1, "x"},
        {88, {10, 1, 1, 'x'}, Graph, 1, "x"},
        {5, {2}, Float, 0, ""},
        {10, {2, 3}, Float, 1, ""},
        {59, {2, 3, 0}, Float, 1, ""},
        {60, {2, 3, 0}, Float, 3, ""},
    };
    for (const Case& c : cases) {
        // A leftover label shows whether a record without one really clears it; the rows that
        // expect an empty label would otherwise pass by chance.
        in->m_pinLabel = "old";
        LoadData(in, c.bytes, c.version);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(in->GetOutput(0)->GetType(), c.type);
        EXPECT_EQ(in->m_typeFlags, c.flags);
        EXPECT_EQ(in->m_pinLabel, c.label);
    }
}

// Unlike the input, the output writes its type as four bytes, lowest first, then the flags, and no
// label: Poly set explicitly gives 5, 0, 0, 0 and 1. On reading, the older type numbers are
// translated as for the input, so 10 in version 87 is FloatArray.
TEST_F(ModuleIOTest, GenericOutputStoresItsTypeInFourBytes)
{
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    out->SetInType(0, Poly);
    EXPECT_EQ(SaveData(out), (std::vector<BYTE>{5, 0, 0, 0, 1}));
    LoadData(out, {10, 0, 0, 0, 0}, 87);
    EXPECT_EQ(out->GetInput(0)->GetType(), FloatArray);
    EXPECT_EQ(out->m_typeFlags, 0);

    // The typed kinds store nothing.
    EXPECT_TRUE(SaveData(MakeAs<CInstAllOut>(m_module, 5, 20, 6)).empty());
    EXPECT_TRUE(SaveData(MakeAs<CInstAllIn>(m_module, 3, 2, 6)).empty());
}

// Damaged records must surface as CArchiveException, the error that callers of an archive expect,
// both for a type number that does not exist and for data that ends too early.
TEST_F(ModuleIOTest, UnreadableRecordsFailAsArchiveErrors)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    // This record has its full length (type, flags, empty label), so it is the type number 45 that
    // is refused.
    EXPECT_THROW(LoadData(in, {45, 0, 0}, 94), CArchiveException);
    EXPECT_THROW(LoadData(in, {2, 0}, 94), CArchiveException) << "the label is missing";
    EXPECT_THROW(LoadData(out, {0xFF, 0xFF, 0xFF, 0xFF, 0}, 94), CArchiveException);
    // Two bytes are too few for the four-byte type of an output.
    EXPECT_THROW(LoadData(out, {2, 0}, 94), CArchiveException);
    // The record {2, 0} carried a readable type before it broke off, so Template here means that a
    // failed load does not leave a half-read type behind.
    EXPECT_EQ(in->GetOutput(0)->GetType(), Template);
}

// Throws short random records at both generic kinds. Loading may succeed or raise
// CArchiveException, and afterwards the connector types must not lie above the last known one.
TEST_F(ModuleIOTest, RandomRecordsLoadOrFailCleanly)
{
    auto* in = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    auto* out = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    // The fixed seed gives the same records on each run, so a failing round can be repeated.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 11 bytes and versions from 0 to 99, which covers empty records and
        // versions on both sides of the limits tested above.
        std::vector<BYTE> bytes(random() % 12);
        for (BYTE& b : bytes)
            b = BYTE(random());
        const WORD version = WORD(random() % 100);
        // Both components get the same record and live on through all rounds, so a load also meets
        // the state that earlier ones left. The casts give the list one common element type.
        for (CInstBase* inst : {static_cast<CInstBase*>(in), static_cast<CInstBase*>(out)}) {
            // Just the archive error is accepted; another kind of exception leaves the loop and
            // fails the test.
            try {
                LoadData(inst, bytes, version);
            } catch (const CArchiveException&) {
            }
        }
        ASSERT_LE(in->GetOutput(0)->GetType(), pf::kLastConnectorType);
        ASSERT_LE(out->GetInput(0)->GetType(), pf::kLastConnectorType);
    }
}

// A copy starts without the links of its original, so its type has to come from the flags and not
// from what the original's connector shows at the moment.
TEST_F(ModuleIOTest, CopiesOfGenericKindsGoBackToWhatTheirFlagsFollow)
{
    auto* stream = MakeAs<CInstAllIn>(m_module, 138, 2, 2);
    stream->SetOutType(0, Stream);
    auto* adaptive = MakeAs<CInstAllIn>(m_module, 138, 2, 6);
    adaptive->SetOutType(0, Template);
    // Sets the connector directly, which leaves the flags at 0. The original now shows Float, yet
    // its copy must be back at Template.
    adaptive->GetOutput(0)->SetType(Float); // taken from a link, not fixed
    auto* typed = MakeAs<CInstAllIn>(m_module, 3, 2, 10);
    auto* boolOut = MakeAs<CInstAllOut>(m_module, 139, 20, 2);
    boolOut->SetInType(0, StreamBoolean);

    CInstCustom* target = NewModule(m_top, 40, 10);
    auto* streamCopy = dynamic_cast<CInstAllIn*>(stream->Duplicate(target));
    auto* adaptiveCopy = dynamic_cast<CInstAllIn*>(adaptive->Duplicate(target));
    auto* typedCopy = dynamic_cast<CInstAllIn*>(typed->Duplicate(target));
    auto* boolCopy = dynamic_cast<CInstAllOut*>(boolOut->Duplicate(target));
    // The casts give null for a missing copy or one of the wrong class, so the test has to stop
    // here before the pointers are used.
    ASSERT_TRUE(streamCopy && adaptiveCopy && typedCopy && boolCopy);
    EXPECT_EQ(streamCopy->GetOutput(0)->GetType(), Stream);
    EXPECT_EQ(streamCopy->m_typeFlags, 3);
    EXPECT_EQ(adaptiveCopy->GetOutput(0)->GetType(), Template);
    EXPECT_EQ(typedCopy->GetOutput(0)->GetType(), Float);
    EXPECT_EQ(boolCopy->GetInput(0)->GetType(), StreamBoolean);
    // Three inputs and one output were copied, and each copy also had to give the target module
    // its outer connector.
    EXPECT_EQ(target->GetInputCount(), 3);
    EXPECT_EQ(target->GetOutputCount(), 1);
    EXPECT_EQ(target->GetContentSize(), 4);
    // Without a module to receive it no copy is made, and the result is null.
    EXPECT_EQ(stream->Duplicate(nullptr), nullptr);
}

// One class serves many kinds of connector, told apart by the id of their symbol: the id decides
// the shown name and the type of the outer connector. The bus kinds 135 and 136 have an empty
// name.
TEST_F(ModuleIOTest, NamesFollowTheTypeId)
{
    const std::tuple<short, const char*, int> inputs[] = {
        {2, "String In", String},   {3, "Float In", Float},        {23, "Poly In", Poly},
        {60, "View In", View},      {73, "MIDI In", Midi},         {75, "Mono In", Mono},
        {80, "Colour In", Colour},  {82, "Area In", Area},         {91, "Int In", Int},
        {112, "Trigger In", Trigger}, {114, "Bitmap In", pf::conn::Bitmap},  {122, "Pointer In", Pointer},
        {135, "", Bus},             {138, "Module Input", Template},
    };
    // The inputs pile up in the same module, so the outer connector is looked up through the
    // component itself and not by a fixed index.
    for (const auto& [id, name, type] : inputs) {
        auto* in = MakeAs<CInstAllIn>(m_module, id, 2, 2);
        ASSERT_NE(in, nullptr) << id;
        EXPECT_EQ(in->GetTypeName(), name);
        EXPECT_EQ(in->GetHelpText(), "Place inside a module to give the it an input connector");
        // Just the generic id 138 counts as a module input; the typed kinds answer no.
        EXPECT_EQ(in->IsModuleInput(0), id == 138) << id;
        EXPECT_EQ(m_module->FindOuterInput(in)->GetType(), type) << id;
        EXPECT_FALSE(in->IsPropertyConnector());
    }
    const std::tuple<short, const char*, int> outputs[] = {
        {4, "String Out", String},   {5, "Float Out", Float},       {24, "Poly Out", Poly},
        {61, "View Out", View},      {74, "MIDI Out", Midi},        {76, "Mono Out", Mono},
        {81, "Colour Out", Colour},  {83, "Area Out", Area},        {92, "Int Out", Int},
        {113, "Trigger Out", Trigger}, {115, "Bitmap Out", pf::conn::Bitmap}, {123, "Pointer Out", Pointer},
        {136, "", Bus},              {139, "Module Output", Template},
    };
    for (const auto& [id, name, type] : outputs) {
        auto* out = MakeAs<CInstAllOut>(m_module, id, 20, 2);
        ASSERT_NE(out, nullptr) << id;
        EXPECT_EQ(out->GetTypeName(), name);
        EXPECT_EQ(out->GetHelpText(), "Place inside a module to give the it an output connector");
        // On this side 139 is the generic id.
        EXPECT_EQ(out->IsModuleOutput(0), id == 139) << id;
        EXPECT_EQ(m_module->FindOuterOutput(out)->GetType(), type) << id;
    }
    // With neither synth, module nor symbol there is no id to look up, and the name must come back
    // empty instead of failing on the null symbol.
    CInstAllIn loose(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(loose.GetTypeName(), "");
}

} // namespace
} // namespace pf_test
