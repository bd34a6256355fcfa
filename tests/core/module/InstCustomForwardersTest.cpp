// Every pass-through slot of the module, called on outer connector 2 of a
// module whose inner boundary component 2 is linked to connector 1 of a
// recording component inside: the call must arrive there, once, as the same
// slot with index 1, and its answer must come back out. Connector 0 (not
// linked inside) and connector 3 (no inner component) answer neutrally.
#include <functional>

#include "core/ModuleTestSupport.h"
#include "core/graph/InitDataContext.h"
#include "core/module/ModuleForwarding.h"
#include "platform/lowmem/CodeSink.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// What the recorder answers: distinct values and one sentinel address for
// every pointer result.
char g_sentinel;

// Serves the pointer results: the address of g_sentinel is cast to whatever pointer type the slot
// returns. A result type that is not a pointer needs its own specialization below; float or a
// class type, for instance, would not compile through this cast.
template <class T>
struct Answer {
    // No object of the pointed-to type lives at this address, so it is good for comparing and must
    // not be followed.
    static T Get() { return reinterpret_cast<T>(&g_sentinel); }
};
// Lets the recording macro use one return statement for void slots too, since C++ allows a void
// function to return a void expression.
template <>
struct Answer<void> {
    static void Get() {}
};
// 2.5 has an exact binary form, so an answer carried through the module unchanged compares equal
// without a tolerance.
template <>
struct Answer<float> {
    static float Get() { return 2.5f; }
};
// Has to differ from 0, which Judge takes as neutral, and from -1, which the L2R_GetMouseCursor
// case takes as neutral. That case spells the 7 out, so the two must change together.
template <>
struct Answer<int> {
    static int Get() { return 7; }
};
// Differs from the neutral false. As bool has no third value, Judge can return 1 or 0 for it but
// not -1.
template <>
struct Answer<bool> {
    static bool Get() { return true; }
};
template <>
struct Answer<CString> {
    static CString Get() { return "answer"; }
};

// A component with three inputs and three outputs of one type that records
// every slot of both pass-through families.
class Recorder : public CInstBase {
public:
    // Lays the connectors out by hand, outputs at x 6 and inputs at x 0, in pairs at y 1, 3 and 5.
    // The tests pass the finished object to AddInst before they link it.
    Recorder(CInstModuleBase* parent, int type, BYTE x, BYTE y)
        : CInstBase(nullptr, parent, nullptr, x, y)
    {
        for (int i = 0; i < 3; ++i) {
            auto* out = new COutConnector(this, 6, 2 * i + 1);
            out->SetType(type);
            // Repeats the position in the vector, so a connector carries the number it is stored
            // under. That is the number the tests expect as the index of a recorded call.
            out->m_index = BYTE(i);
            m_outputs.push_back(out);
            auto* in = new CInConnector(this, 0, 2 * i + 1);
            in->SetType(type);
            in->m_index = BYTE(i);
            m_inputs.push_back(in);
        }
    }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Turns one entry of a slot list into an override that notes its own name and index and returns
// the fixed answer. #Slot makes the name a string, so Case::slot must match the method's spelling
// exactly. Parameters has to declare something called index; Call, Neutral and Shown are accepted
// because the lists pass them, but go unused here.
#define PF_RECORD(Result, Slot, Parameters, Call, Neutral, Shown)                                \
    Result Slot Parameters override                                                              \
    {                                                                                            \
        m_calls.push_back({#Slot, index});                                                       \
        return Answer<Result>::Get();                                                            \
    }
    // Both lists apply the macro to the slots they name. Because of the override keyword, a slot
    // whose signature no longer matches the base class stops the build instead of silently
    // recording nothing. The bodies read just index, which is why the unused-parameter warning is
    // off around them.
    PF_MODULE_PULLS(PF_RECORD)
    PF_MODULE_PUSHES(PF_RECORD)
#undef PF_RECORD
    void R2L_SetInOutType(int stamp, int type, short index) override
    {
        // Written out by hand in the macro's form. If the lists above held this slot with the same
        // signature, the second definition would not compile.
        m_calls.push_back({"R2L_SetInOutType", index});
    }
#pragma GCC diagnostic pop

    // Slot name and connector index in order of arrival. Comparing the whole vector with a
    // one-element list therefore checks the name, the index and the number of calls together.
    std::vector<std::pair<std::string, short>> m_calls;
};

// 1: the recorder's answer came back; 0: a neutral answer; 2: nothing to
// compare (a void slot).
using Call = std::function<int(CInstCustom& module, short k)>;

template <class T>
int Judge(T value)
{
    if (value == Answer<T>::Get())
        return 1;
    // T() is a null pointer, zero, false or a default CString. A slot whose neutral answer is
    // something else cannot use Judge, which is why the mouse cursor case compares by itself.
    return value == T() ? 0 : -1;
}

// One row of the table. The lambda takes the connector number as an argument, so the same row
// serves for the linked connector and for those that must stay neutral.
struct Case {
    // Used both to label failures and as the name expected in Recorder::m_calls.
    const char* slot;
    bool pull;       // through an outer output (else an outer input)
    int type;        // the boundary kind's and the recorder's connector type
    Call call;
};

// Supplies the module under test and the objects whose addresses the table's lambdas pass along.
class InstCustomForwardersTest : public ModuleTest {
protected:
    // A module with three boundary components of the case's kind and a
    // recorder, component 2 linked to the recorder's connector 1.
    CInstCustom* Build(const Case& c, Recorder*& recorder)
    {
        CInstCustom* module = NewModule(m_top, 10, 10);
        // Mono cases get their own boundary kinds, 76 for pulls and 75 for pushes; the other types
        // share 5 and 3. R2L_GetFloat, a Float pull, thus builds kind 5, and L2R_Paint, a View
        // push, builds kind 3. The case's type itself goes to the recorder's connectors and not to
        // Make.
        const short kind = c.pull ? (c.type == Mono ? 76 : 5) : (c.type == Mono ? 75 : 3);
        CInstBase* inners[3];
        // The y positions 2, 6 and 10 rise with k. Outer connectors are numbered from the top of
        // the content, so component k ends up behind outer connector k.
        for (int k = 0; k < 3; ++k)
            inners[k] = Make(module, kind, c.pull ? 30 : 2, 2 + 4 * k);
        recorder = new Recorder(module, c.type, 12, 2);
        module->GetContent()->AddInst(recorder);
        // A pull asks a source, so the recorder's output 1 feeds the boundary component; a push
        // travels the other way, into the recorder's input 1. Outer number 2 and inner number 1
        // differ on purpose: a forwarder that passed its own index on would be recorded with 2 and
        // fail.
        if (c.pull)
            Connect(module, recorder, 1, inners[2], 0, false);
        else
            Connect(module, inners[2], 0, recorder, 1, false);
        return module;
    }

    CInitDataContext m_context;
    CMouseEvent m_mouse;
};

// Gives the lambdas of void slots a result to return after the call. For those rows the proof of
// arrival lies in m_calls alone.
int Void()
{
    return 2;
}

// Each row gets a fresh module and recorder, is called once on the linked connector and then on
// three connectors that lead nowhere. The recorder keeps slot and index but not the other
// arguments, so their values in the table are placeholders.
TEST_F(InstCustomForwardersTest, EverySlotReachesTheInnerComponentWithItsIndex)
{
    // The lambdas capture these locals by reference and run later, in the loop, so the locals have
    // to be declared ahead of the table and outlive it.
    pf::CodeSink sink = pf::CodeSink::Counting();
    int offset = 0;
    CInstPtrArray list;
    CStringArray names;
    m_mouse.kind = 1;
    const Case cases[] = {
        // Pulls out of the module.
        {"R2L_AllocateOffsets", true, Mono, [&](CInstCustom& m, short k) { m.R2L_AllocateOffsets(1, offset, k); return Void(); }},
        {"R2L_BusAllocateOffsets", true, Mono, [&](CInstCustom& m, short k) { m.R2L_BusAllocateOffsets("b", 1, offset, k); return Void(); }},
        {"R2L_Compile", true, Mono, [&](CInstCustom& m, short k) { m.R2L_Compile(1, nullptr, 0, sink, k); return Void(); }},
        {"R2L_BusCompile", true, Mono, [&](CInstCustom& m, short k) { m.R2L_BusCompile("b", 1, nullptr, 0, sink, k); return Void(); }},
        {"R2L_InitData", true, Mono, [&](CInstCustom& m, short k) { m.R2L_InitData(1, &m_context, k); return Void(); }},
        {"R2L_InitSound", true, Mono, [&](CInstCustom& m, short k) { m.R2L_InitSound(1, nullptr, 0, k); return Void(); }},
        {"R2L_BusInitSound", true, Mono, [&](CInstCustom& m, short k) { m.R2L_BusInitSound("b", 1, nullptr, 0, k); return Void(); }},
        {"R2L_BusInitData", true, Mono, [&](CInstCustom& m, short k) { m.R2L_BusInitData("b", 1, &m_context, k); return Void(); }},
        {"R2L_GetOffset", true, Mono, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetOffset(k)); }},
        {"R2L_BusGetOffset", true, Mono, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetOffset("b", k)); }},
        {"R2L_SetMouseCapture", true, View, [&](CInstCustom& m, short k) { m.R2L_SetMouseCapture(1, nullptr, k); return Void(); }},
        {"R2L_ReleaseMouseCapture", true, View, [&](CInstCustom& m, short k) { m.R2L_ReleaseMouseCapture(1, k); return Void(); }},
        {"R2L_GetFloat", true, Float, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetFloat(1, k)); }},
        {"R2L_GetInt", true, Int, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetInt(1, k)); }},
        {"R2L_GetString", true, String, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetString(1, k, 0)); }},
        {"R2L_GetArea", true, Area, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetArea(1, k)); }},
        {"R2L_GetColor", true, Colour, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetColor(1, k)); }},
        {"R2L_GetPen", true, Pen, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetPen(1, 1.0f, k)); }},
        {"R2L_GetBoolean", true, Boolean, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetBoolean(1, k)); }},
        {"R2L_GetFont", true, Font, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetFont(1, 1.0f, k)); }},
        {"R2L_GetPFBitmap", true, pf::conn::Bitmap, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetPFBitmap(1, k)); }},
        {"R2L_GetStringFormat", true, StringFormat, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetStringFormat(1, k)); }},
        {"R2L_GetFloatList", true, Graph, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetFloatList(1, k)); }},
        {"R2L_BusGetFloat", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetFloat("b", 1, k)); }},
        {"R2L_BusGetInt", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetInt("b", 1, k)); }},
        {"R2L_BusGetString", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetString("b", 1, k)); }},
        {"R2L_BusGetArea", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetArea("b", 1, k)); }},
        {"R2L_BusGetColor", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetColor("b", 1, k)); }},
        {"R2L_BusGetFloatList", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetFloatList("b", 1, k)); }},
        {"R2L_BusGetPen", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetPen("b", 1, 1.0f, k)); }},
        {"R2L_GetVstCanDo", true, Float, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetVstCanDo(1, "sendVstEvents", k)); }},
        {"R2L_GetInstCustom", true, Pointer, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetInstCustom(1, k)); }},
        {"R2L_Invalidate", true, View, [&](CInstCustom& m, short k) { m.R2L_Invalidate(1, k); return Void(); }},
        {"R2L_InvalidateRegion", true, View, [&](CInstCustom& m, short k) { m.R2L_InvalidateRegion(1, nullptr, k); return Void(); }},
        {"R2L_PresetChange", true, Float, [&](CInstCustom& m, short k) { m.R2L_PresetChange(1, nullptr, k); return Void(); }},
        {"R2L_GetWndArea", true, View, [&](CInstCustom& m, short k) { float x = 0, y = 0, w = 0, h = 0; return Judge(m.R2L_GetWndArea(1, x, y, w, h, k)); }},
        {"R2L_GetBitmapArray", true, BitmapArray, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetBitmapArray(1, k)); }},
        {"R2L_GetBitmap", true, pf::conn::Bitmap, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetBitmap(1, k)); }},
        {"R2L_GetStringArray", true, StringArray, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetStringArray(1, k)); }},
        {"R2L_GetIntArray", true, IntArray, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetIntArray(1, k)); }},
        {"R2L_GetMem", true, Mem, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetMem(1, k)); }},
        {"R2L_GetMemArray", true, MemArray, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetMemArray(1, k)); }},
        {"R2L_GetFloatArray", true, FloatArray, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetFloatArray(1, k)); }},
        {"R2L_SetInOutType", true, Mono, [&](CInstCustom& m, short k) { m.R2L_SetInOutType(1, Poly, k); return Void(); }},
        {"R2L_GetViewArea", true, View, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetViewArea(1, k)); }},
        {"R2L_GetDataBase", true, DataBase, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetDataBase(1, k)); }},
        {"R2L_BusGetFloatArray", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetFloatArray("b", 1, k)); }},
        {"R2L_BusGetIntArray", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetIntArray("b", 1, k)); }},
        {"R2L_BusGetStringArray", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetStringArray("b", 1, k)); }},
        {"R2L_BusSetInOutType", true, Bus, [&](CInstCustom& m, short k) { m.R2L_BusSetInOutType("b", 1, Mono, k); return Void(); }},
        {"R2L_GetColorMatrix", true, ColourMatrix, [&](CInstCustom& m, short k) { return Judge(m.R2L_GetColorMatrix(1, k)); }},
        {"R2L_BusGetColorMatrix", true, Bus, [&](CInstCustom& m, short k) { return Judge(m.R2L_BusGetColorMatrix("b", 1, k)); }},
        {"R2L_GetCompileInsts", true, Mono, [&](CInstCustom& m, short k) { m.R2L_GetCompileInsts(1, &list, k); return Void(); }},
        {"R2L_BusGetNames", true, Bus, [&](CInstCustom& m, short k) { m.R2L_BusGetNames(1, &names, k); return Void(); }},
        // Pushes into the module.
        {"L2R_TriggerId", false, Float, [&](CInstCustom& m, short k) { m.L2R_TriggerId(1, k); return Void(); }},
        {"L2R_BusTriggerId", false, Bus, [&](CInstCustom& m, short k) { m.L2R_BusTriggerId("b", 1, k); return Void(); }},
        {"L2R_MidiEvent", false, Midi, [&](CInstCustom& m, short k) { m.L2R_MidiEvent(1, 144, 1, 60, 100, k); return Void(); }},
        {"L2R_MidiAllNotesOff", false, Midi, [&](CInstCustom& m, short k) { m.L2R_MidiAllNotesOff(1, k); return Void(); }},
        {"L2R_GetCompileInsts", false, Mono, [&](CInstCustom& m, short k) { m.L2R_GetCompileInsts(1, &list, k); return Void(); }},
        {"L2R_BusGetCompileInsts", false, Bus, [&](CInstCustom& m, short k) { m.L2R_BusGetCompileInsts("b", 1, &list, k); return Void(); }},
        {"L2R_GetGuiInsts", false, View, [&](CInstCustom& m, short k) { m.L2R_GetGuiInsts(1, &list, k); return Void(); }},
        {"L2R_GetPresetInsts", false, Preset, [&](CInstCustom& m, short k) { m.L2R_GetPresetInsts(&list, k); return Void(); }},
        {"L2R_MouseEvent", false, View, [&](CInstCustom& m, short k) { m.L2R_MouseEvent(1, &m_mouse, k); return Void(); }},
        {"L2R_Paint", false, View, [&](CInstCustom& m, short k) { m.L2R_Paint(1, nullptr, 0, 0, 8, k, nullptr, nullptr); return Void(); }},
        {"L2R_HitTest", false, View, [&](CInstCustom& m, short k) { return Judge(m.L2R_HitTest(0, 1, 1, 1, k)); }},
        {"L2R_SetVstParameter", false, Float, [&](CInstCustom& m, short k) { m.L2R_SetVstParameter(1, 2, 0.5f, k); return Void(); }},
        {"L2R_SetNProgs", false, Preset, [&](CInstCustom& m, short k) { m.L2R_SetNProgs(4, k); return Void(); }},
        {"L2R_SetCurrentProg", false, Preset, [&](CInstCustom& m, short k) { m.L2R_SetCurrentProg(2, 0, k); return Void(); }},
        {"L2R_SetProgName", false, Preset, [&](CInstCustom& m, short k) { m.L2R_SetProgName("p", k); return Void(); }},
        {"L2R_SaveCurrentProg", false, Preset, [&](CInstCustom& m, short k) { m.L2R_SaveCurrentProg(k); return Void(); }},
        {"L2R_SetLock", false, Preset, [&](CInstCustom& m, short k) { m.L2R_SetLock(1, k); return Void(); }},
        {"L2R_GetRule", false, Rule, [&](CInstCustom& m, short k) { return Judge(m.L2R_GetRule(1, k)); }},
        {"L2R_ReLink", false, Mono, [&](CInstCustom& m, short k) { m.L2R_ReLink(1, k); return Void(); }},
        {"L2R_OffsetChange", false, Mono, [&](CInstCustom& m, short k) { m.L2R_OffsetChange(1, k); return Void(); }},
        {"L2R_BusReLink", false, Bus, [&](CInstCustom& m, short k) { m.L2R_BusReLink("b", 1, k); return Void(); }},
        {"L2R_BusOffsetChange", false, Bus, [&](CInstCustom& m, short k) { m.L2R_BusOffsetChange(1, "b", k); return Void(); }},
        {"L2R_GetWirelessOuts", false, View, [&](CInstCustom& m, short k) { m.L2R_GetWirelessOuts(1, &list, k); return Void(); }},
        {"L2R_GetMouseCursor", false, View, [&](CInstCustom& m, short k) { const int c = m.L2R_GetMouseCursor(1, k, 1, 1); return c == 7 ? 1 : c == -1 ? 0 : -1; }},
        {"L2R_ViewAreaChanged", false, View, [&](CInstCustom& m, short k) { m.L2R_ViewAreaChanged(1, k); return Void(); }},
        {"L2R_RelinkInLinksChanged", false, Mono, [&](CInstCustom& m, short k) { m.L2R_RelinkInLinksChanged(1, k); return Void(); }},
        {"L2R_AmIRunning", false, Mono, [&](CInstCustom& m, short k) { return Judge(m.L2R_AmIRunning(1, k)); }},
        {"L2R_VoiceNew", false, Mono, [&](CInstCustom& m, short k) { m.L2R_VoiceNew(1, 3, 60, 100, nullptr, k); return Void(); }},
        {"L2R_VoiceAttack", false, Mono, [&](CInstCustom& m, short k) { m.L2R_VoiceAttack(1, 3, 60, 100, k); return Void(); }},
        {"L2R_VoiceUpdate", false, Mono, [&](CInstCustom& m, short k) { m.L2R_VoiceUpdate(1, 3, 60, 100, k); return Void(); }},
        {"L2R_VoiceRelease", false, Mono, [&](CInstCustom& m, short k) { m.L2R_VoiceRelease(1, 3, 60, 0, k); return Void(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Recorder* recorder = nullptr;
        CInstCustom* module = Build(c, recorder);
        const int answer = c.call(*module, 2);
        // Together these two checks accept 1 and 2: the true answer, or a void slot.
        EXPECT_NE(answer, 0);
        EXPECT_NE(answer, -1);
        EXPECT_EQ(recorder->m_calls,
                  (std::vector<std::pair<std::string, short>>{{c.slot, short(1)}}));
        // Drops the expected call, so that the emptiness check after the inner loop sees just what
        // the neutral connectors let through.
        recorder->m_calls.clear();
        // Connector 0 has a boundary component without a link behind it, 3 is one past the last of
        // the three, and -1 must be turned away before it is used as an index.
        for (short k : {short(0), short(3), short(-1)}) {
            const int neutral = c.call(*module, k);
            EXPECT_TRUE(neutral == 0 || neutral == 2) << "connector " << k;
        }
        EXPECT_TRUE(recorder->m_calls.empty());
    }
    // Checked once for the whole table, outside the trace scope, so a failure here does not name
    // the slot that caused the message.
    EXPECT_TRUE(Messages().empty());
}

// The third argument is the new type and the last one the connector. The type shows up on the
// output of the boundary component, the side that faces the module's content.
TEST_F(InstCustomForwardersTest, Reserved105RetypesTheInnerInput)
{
    CInstCustom* module = NewModule(m_top, 10, 10);
    auto* in = MakeAs<CInstAllIn>(module, 138, 2, 2);
    module->L2R_Reserved105(0, 0, Mono, 0);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Mono);
    // The module has a single input, so connector 4 has no component behind it; the type set
    // before must survive.
    module->L2R_Reserved105(0, 0, Int, 4);
    EXPECT_EQ(in->GetOutput(0)->GetType(), Mono);
}

TEST_F(InstCustomForwardersTest, ValuesCrossNestedModuleBoundaries)
{
    // source -> outer module input -> inner module input -> float consumer
    // pulled from two levels down, and a trigger pushed back out.
    CInstCustom* outer = NewModule(m_top, 10, 10);
    // Both modules have one boundary input, so connector 0 is the one to use at either level.
    CInstCustom* inner = NewModule(outer, 10, 10);
    auto* outerIn = MakeAs<CInstAllIn>(outer, 3, 2, 2);
    auto* innerIn = MakeAs<CInstAllIn>(inner, 3, 2, 2);
    Connect(outer, outerIn, 0, inner, 0, false);
    auto* source = new Recorder(m_top, Float, 0, 0);
    m_top->GetContent()->AddInst(source);
    Connect(m_top, source, 2, outer, 0, false);

    // The question climbs from innerIn through input 0 of inner to outerIn, then through input 0
    // of outer to the source, and the 2.5 returns along the same way.
    EXPECT_EQ(innerIn->R2L_GetFloat(1, 0), 2.5f);
    // The index is 2, the source's own output, although the other steps of the path use 0. It
    // shows that the number is translated at the link, and the single entry shows that two
    // boundaries do not double the call.
    EXPECT_EQ(source->m_calls, (std::vector<std::pair<std::string, short>>{{"R2L_GetFloat", 2}}));
}

} // namespace
} // namespace pf_test
