/*
 * Drives CInstCode through its four type ids, 22 Assembler, 69 plain text, 154 Code and 155
 * Events, from source text to connectors, compiled block, data offsets, drawn box and in-place
 * editor. A test sets a text with MakeCode, or types it into the headless editor, and then reads
 * back what the component derived from it. Output 0 is fixed and exists without any text, so
 * declared outputs start at index 1. Tests that need signals link LaneSource or Recorder
 * components and let the engine compile and run an offline section. The compile-as-you-type
 * setting is global and is off when a test starts.
 */
#include "components/code/CodeComponent.h"

#include "CodeTestSupport.h"
#include "codegen/languages/ParserEntry.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

namespace code_test {
namespace {

// Assembler text: out = in * 0.5 with a second declared output.
const char* const kCodeComponentHalfAsm
    = "streamin a; streamout b; float h=0.5;\r\nmovaps xmm0,a;\r\nmulps xmm0,h;\r\nmovaps b,xmm0;\r\n";
// The same halving in the Code language. The component translates it to assembler before it builds
// a block, so both texts must yield the same lanes.
const char* const kHalfCode = "streamin a; streamout b; b = a * 0.5;";

// A component that records the types asked of its output and the MIDI
// messages that arrive.
class Recorder : public pf_test::ValueInst {
public:
    using ValueInst::ValueInst;
    // Both overrides record without calling the base, so a type request stops here and the
    // recorder's own connectors keep the types they were made with.
    void R2L_SetInOutType(int, int type, short) override { m_askedTypes.push_back(type); }
    void L2R_MidiEvent(int, int status, int, int, int, short) override { m_midiStatus.push_back(status); }
    std::vector<int> m_askedTypes;
    std::vector<int> m_midiStatus;
};

class CodeComponentTest : public CodeTest {
protected:
    Recorder* MakeRecorder(const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        return Add<Recorder>(OwnSymbol(inputs, outputs));
    }
    // Names come back in connector order, so comparing with a list checks the order and the count
    // as well as the names.
    static std::vector<CString> InputNames(CInstBase* inst)
    {
        std::vector<CString> names;
        for (CInConnector* input : inst->m_inputs)
            names.push_back(input->m_name);
        return names;
    }
    static std::vector<int> InputTypes(CInstBase* inst)
    {
        std::vector<int> types;
        for (CInConnector* input : inst->m_inputs)
            types.push_back(input->GetType());
        return types;
    }
    static std::vector<int> OutputTypes(CInstBase* inst)
    {
        std::vector<int> types;
        for (COutConnector* output : inst->m_outputs)
            types.push_back(output->GetType());
        return types;
    }
    static Gdiplus::ARGB Pixel(const Gdiplus::Bitmap& bitmap, int x, int y)
    {
        Gdiplus::Color colour;
        bitmap.GetPixel(x, y, &colour);
        return colour.GetValue();
    }
};

// A component fresh from its type id has no source text yet. It therefore has no inputs, and the
// single output is the fixed one.
TEST_F(CodeComponentTest, EachTypeIdSetsItsModeNamesPanelAndFixedOutput)
{
    struct Case {
        short typeId;
        int mode;
        const char* name;
        bool hasHelp;
        Gdiplus::ARGB panel;
        int output0;
    };
    // Columns follow Case: type id, mode, name, help present, panel colour, type of output 0. The
    // two modes that build a block from assembler or Code text share the name and help columns
    // with real text; a panel of 0 stands for no panel, as the drawing test below shows.
    const Case cases[] = {
        {22, 0, "Assembler", true, 0xff006000, 11},
        {69, 1, "", false, 0, 11},
        {154, 2, "Code", true, 0xff000060, 1},
        {155, 3, "Events", false, 0xff600000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstCode* code = Make<CInstCode>(c.typeId);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->GetMode(), c.mode);
        EXPECT_EQ(code->GetTypeName(), CString(c.name));
        EXPECT_EQ(!code->GetHelpText().IsEmpty(), c.hasHelp);
        EXPECT_EQ(code->GetPanelColour(), c.panel);
        ASSERT_EQ(code->GetOutputCount(), 1);
        EXPECT_EQ(code->GetOutput(0)->GetType(), c.output0);
        EXPECT_EQ(code->GetInputCount(), 0);
        EXPECT_TRUE(code->IsResizable());
        EXPECT_EQ(code->GetAreaWidth(), 20.0f);
        EXPECT_EQ(code->GetAreaHeight(), 18.0f);
        EXPECT_EQ(code->GetStreamKind(), 39);
    }
    EXPECT_NE(Make(22)->GetHelpText().Find("WARNING: incorrect assembler code"), -1);
}

// Plain text may look like declarations and still gives no block and no inputs. Reading it back as
// a string value gives an empty string too, while GetSourceText keeps the text with its line
// break.
TEST_F(CodeComponentTest, PlainTextIsKeptStoredAndDrawnWithoutABlock)
{
    CInstCode* text = MakeCode(69, "streamin a; streamout b;\r\nnotes");
    EXPECT_EQ(text->GetSourceText(), CString("streamin a; streamout b;\r\nnotes"));
    EXPECT_EQ(text->GetCode(), nullptr);
    EXPECT_EQ(text->GetInputCount(), 0);
    EXPECT_EQ(text->R2L_GetString(0, 0, 0), CString(""));

    CInstCode* loaded = Make<CInstCode>(69);
    ASSERT_TRUE(Load(*loaded, Save(*text), pf::kSchematicFormatVersion));
    // Loading is two steps: Load reads the record, then OnAfterLoad finishes the component. The
    // checks below come after both.
    loaded->OnAfterLoad();
    EXPECT_EQ(loaded->GetSourceText(), text->GetSourceText());
    EXPECT_EQ(loaded->GetCode(), nullptr);
    // Saving the loaded copy must give the same bytes, which also covers record fields that have
    // no getter checked here.
    EXPECT_EQ(Save(*loaded), Save(*text));
}

TEST_F(CodeComponentTest, TypingWithoutCompileAsYouTypeKeepsBlockAndConnectors)
{
    for (short typeId : {22, 154}) {
        SCOPED_TRACE(typeId);
        CInstCode* code = MakeCode(typeId, typeId == 22 ? kCodeComponentHalfAsm : kHalfCode);
        // Kept only to compare addresses later: the same pointer after typing means that the block
        // was not rebuilt.
        const CCode* block = code->GetCode();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(code->GetInputCount(), 1);
        ASSERT_EQ(code->GetOutputCount(), 2);

        const CString typed = typeId == 22 ? CString("streamin a; streamin c; streamout b;")
                                           : CString("streamin a; streamin c; streamout b; b = a + c;");
        auto* editor = dynamic_cast<CHeadlessCodeEditWnd*>(code->GetEditor());
        ASSERT_NE(editor, nullptr);
        editor->Type(typed);
        EXPECT_EQ(code->GetSourceText(), typed);
        // The assembler text follows the typing at once even though the block does not. In
        // Assembler mode it is the source itself, in Code mode the translation of the source.
        EXPECT_EQ(code->GetAsmText(), typeId == 22 ? typed : CompileCodeText(typed));
        EXPECT_EQ(code->GetCode(), block);
        EXPECT_EQ(code->GetInputCount(), 1);

        // With the setting on, the next change builds and the connectors follow.
        GetAppSettings().m_bCompileAsYouType = true;
        // The text is the same as before, yet setting it again counts as a change: the block is
        // built and the inputs go from a to a, c.
        editor->Type(typed);
        EXPECT_NE(code->GetCode(), nullptr);
        EXPECT_EQ(InputNames(code), (std::vector<CString>{"a", "c"}));
        // Switched off here because the next pass of the loop starts by expecting that typing does
        // not build. TearDown would come too late for that.
        GetAppSettings().m_bCompileAsYouType = false;
    }
}

// Events connectors follow the text although compile-as-you-type is off. Typing the same text
// three times must leave three outputs, the fixed one plus done and level; appending the
// declarations again would give five in the second round.
TEST_F(CodeComponentTest, EventsConnectorsFollowTypingAtOnceEachDeclarationOnce)
{
    CInstCode* events = MakeCode(155, "floatin go; floatout done;");
    ASSERT_EQ(InputNames(events), (std::vector<CString>{"go"}));
    auto* editor = dynamic_cast<CHeadlessCodeEditWnd*>(events->GetEditor());
    ASSERT_NE(editor, nullptr);
    const CString typed = "floatin go; floatin stop; floatout done; floatout level;";
    for (int round = 0; round < 3; ++round) {
        editor->Type(typed);
        EXPECT_EQ(InputNames(events), (std::vector<CString>{"go", "stop"}));
        ASSERT_EQ(events->GetOutputCount(), 3);
        EXPECT_EQ(events->GetOutput(1)->m_name, CString("done"));
        EXPECT_EQ(events->GetOutput(2)->m_name, CString("level"));
    }
}

TEST_F(CodeComponentTest, LinkedConnectorOfARemovedDeclarationStaysAsPlaceholder)
{
    CInstCode* code = MakeCode(22, "streamin a; streamin b; streamin c; streamout o;");
    ASSERT_EQ(InputNames(code), (std::vector<CString>{"a", "b", "c"}));
    LaneSource* source = Floats({1, 2, 3, 4});
    // The link sits on the last input, c. That is what holds the inputs in front of it in place
    // when the next text declares fewer of them.
    ASSERT_NE(Link(source, 0, code, 2), nullptr);

    code->SetText("monoin first; streamout o;");
    // One declared input against three kept: index 0 is reused as first with the new type, b stays
    // although it has no link because linked c comes after it, and c turns into a Template
    // placeholder that keeps its link.
    ASSERT_EQ(code->GetInputCount(), 3);
    EXPECT_EQ(code->GetInput(0)->m_name, CString("first"));
    EXPECT_EQ(code->GetInput(0)->GetType(), Mono);
    EXPECT_EQ(code->GetInput(1)->m_name, CString("b"));
    EXPECT_EQ(code->GetInput(1)->GetType(), Stream);
    EXPECT_EQ(code->GetInput(2)->GetType(), Template);
    EXPECT_EQ(code->GetInput(2)->GetLinkCount(), 1);

    // Unlinked connectors go to the spare list and come back first.
    CInstCode* other = MakeCode(22, "streamin a; streamin b; streamout o; streamout p;");
    // The pointer is remembered to show below that the connector object itself returns from the
    // spare list, not a new one in its place.
    CInConnector* second = other->GetInput(1);
    other->SetText("streamin a; streamout o;");
    EXPECT_EQ(other->GetInputCount(), 1);
    EXPECT_EQ(other->GetOutputCount(), 2);
    EXPECT_EQ(other->GetSpareInputCount(), 1u);
    EXPECT_EQ(other->GetSpareOutputCount(), 1u);
    other->SetText("streamin a; monoin x; streamout o;");
    // The old connector b is back at index 1 and has taken the name and type of the new
    // declaration, so nothing of its earlier role may be relied on.
    EXPECT_EQ(other->GetInput(1), second);
    EXPECT_EQ(other->GetInput(1)->m_name, CString("x"));
    EXPECT_EQ(other->GetInput(1)->GetType(), Mono);
}

// One request on one output changes all the stream connectors of the component together: Stream
// becomes Mono and StreamBoolean becomes MonoBoolean, on inputs and outputs alike. The fixed
// output 0 does not adapt and stays Code.
TEST_F(CodeComponentTest, StreamConnectorsFollowTheKindAskedFor)
{
    CInstCode* code = MakeCode(22, "streamin a; streamboolin g; streamout b; streamboolout q;");
    Recorder* upstream = MakeRecorder({}, {Stream});
    ASSERT_NE(Link(upstream, 0, code, 0), nullptr);
    Recorder* downstream = MakeRecorder({Stream}, {});
    ASSERT_NE(Link(code, 1, downstream, 0), nullptr);
    EXPECT_EQ(InputTypes(code), (std::vector<int>{Stream, StreamBoolean}));
    EXPECT_TRUE(code->IsOutAdapts(1));
    EXPECT_TRUE(code->IsOutAdapts(2));
    EXPECT_FALSE(code->IsOutAdapts(0));

    // Linking may already have asked for types, so the record is emptied before the request under
    // test.
    upstream->m_askedTypes.clear();
    code->R2L_SetInOutType(m_engine->NextCallId(), Mono, 1);
    EXPECT_EQ(InputTypes(code), (std::vector<int>{Mono, MonoBoolean}));
    EXPECT_EQ(OutputTypes(code), (std::vector<int>{Code, Mono, MonoBoolean}));
    // The request travels on upstream once, through linked input a. Input g has no link and adds
    // nothing.
    EXPECT_EQ(upstream->m_askedTypes, (std::vector<int>{Mono}));
    EXPECT_EQ(code->GetStreamKind(), Mono);

    // Unlinking an adapting output: back to Stream, and the outputs relink.
    downstream->m_linkChanged.clear();
    // The notification is called directly and the link itself stays in place, which is why
    // downstream can still be told that its link changed.
    code->OnOutLinkChanged(1);
    EXPECT_EQ(InputTypes(code), (std::vector<int>{Stream, StreamBoolean}));
    EXPECT_EQ(OutputTypes(code), (std::vector<int>{Code, Stream, StreamBoolean}));
    EXPECT_EQ(downstream->m_linkChanged.size(), 1u);
}

// Slots are 16 bytes and handed out in a fixed order. From 4176 the outputs o1 and o2 take 4176
// and 4192, the source's output 4208 and the variable v 4224, which leaves the counter at 4240.
TEST_F(CodeComponentTest, DataLayoutOutputsThenUpstreamThenOwnVariables)
{
    CInstCode* code = MakeCode(22,
        "streamin a; streamout o1; streamout o2; float v=1.0;\r\n"
        "movaps xmm0,a;\r\naddps xmm0,v;\r\nmovaps o1,xmm0;\r\nmovaps o2,xmm0;\r\n");
    LaneSource* source = Floats({1, 2, 3, 4});
    ASSERT_NE(Link(source, 0, code, 0), nullptr);
    // The start is a multiple of 16 (261 * 16), as movaps needs for its memory operands; steps of
    // 16 keep the later slots aligned too.
    int counter = 4176;
    code->R2L_AllocateOffsets(m_engine->NextCallId(), counter, 1);
    EXPECT_EQ(code->R2L_GetOffset(1), 4176);
    EXPECT_EQ(code->R2L_GetOffset(2), 4192);
    EXPECT_EQ(source->R2L_GetOffset(0), 4208);
    EXPECT_EQ(code->GetCode()->FindVar("v")->m_offset, 4224);
    // Input a gets no slot of its own: it reads straight from the source's output at 4208.
    EXPECT_EQ(code->GetCode()->FindVar("a")->m_offset, 4208);
    EXPECT_EQ(counter, 4240);
    // Neither the fixed output 0 nor index 3, one past the last output, has a slot; both answer 0.
    EXPECT_EQ(code->R2L_GetOffset(0), 0);
    EXPECT_EQ(code->R2L_GetOffset(3), 0);
}

TEST_F(CodeComponentTest, AreaSizeAndEditAreaTest)
{
    CInstCode* code = Make<CInstCode>(22);
    struct Hit {
        float x, y;
        bool inside;
    };
    // The edit area starts one unit right of the component's left edge and is half open: x from 1
    // up to but not including 21, y from 0 up to but not including 18.
    const Hit hits[] = {{1, 0, true}, {0.99f, 0, false}, {20.99f, 17.99f, true}, {21, 0, false},
        {5, 18, false}, {5, -0.1f, false}};
    for (const Hit& hit : hits)
        EXPECT_EQ(code->OnLButtonDblClk(hit.x, hit.y), hit.inside) << hit.x << "," << hit.y;

    code->SetText("streamin a; streamout b; streamout c;");
    // The area is 4 units narrower and 2 units lower than the size passed, but at least 1 by 1.
    // Here 3 - 4 and 1 - 2 would be negative, so both become 1, while 30 by 12 below gives 26 by
    // 10. The output pins follow the unclamped width.
    code->SetWidth(3, 1);
    EXPECT_EQ(code->GetAreaWidth(), 1.0f);
    EXPECT_EQ(code->GetAreaHeight(), 1.0f);
    for (COutConnector* output : code->m_outputs)
        EXPECT_EQ(output->m_pinX, 3);
    code->SetWidth(30, 12);
    EXPECT_EQ(code->GetAreaWidth(), 26.0f);
    EXPECT_EQ(code->GetAreaHeight(), 10.0f);
    int x = -1, y = -1, width = -1, height = -1;
    code->m_gridX = 5;
    code->m_gridY = 7;
    // At zoom 2 the grid position (5, 7) becomes (10, 14), and the extent starts 2 before that, at
    // (8, 12). The size is 30 by 12 doubled.
    code->GetExtent(x, y, width, height, 2.0f);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 24);
}

TEST_F(CodeComponentTest, CodeAndAssemblerHalveRealLanes)
{
    for (short typeId : {22, 154}) {
        SCOPED_TRACE(typeId);
        CInstCode* code = MakeCode(typeId, typeId == 22 ? kCodeComponentHalfAsm : kHalfCode);
        // These inputs and their halves are exact binary fractions, so the lanes can be compared
        // for equality without a tolerance.
        LaneSource* source = Floats({1.0f, -3.0f, 0.5f, 1000.0f});
        ASSERT_NE(Link(source, 0, code, 0), nullptr);
        pf::OfflineSection section(*m_engine);
        // Output 1 is b; output 0 is the fixed output and carries no lanes.
        ASSERT_NE(section.Connect(code, 1, 0), nullptr);
        ASSERT_TRUE(section.Build());
        section.Run(1);
        EXPECT_EQ(section.GetLane(0, 0), 0.5f);
        EXPECT_EQ(section.GetLane(0, 1), -1.5f);
        EXPECT_EQ(section.GetLane(0, 2), 0.25f);
        EXPECT_EQ(section.GetLane(0, 3), 500.0f);
    }
}

TEST_F(CodeComponentTest, EventsAnswerTriggersMidiAndValues)
{
    // The two handlers set level to different values, 5 and 7, so the value read later tells which
    // of them ran.
    CInstCode* events = MakeCode(155,
        "floatin go; floatin notes; floatout done; floatout level;"
        "go.trigger(){ level = 5; done.trigger(); }"
        "notes.midievent(status,channel,data1,data2){ level = 7; done.midievent(noteoff); }");
    ASSERT_EQ(events->GetInputCount(), 2);
    ASSERT_EQ(events->GetOutputCount(), 3);
    Recorder* done = MakeRecorder({events->GetOutput(1)->GetType()}, {});
    ASSERT_NE(Link(events, 1, done, 0), nullptr);

    events->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(done->m_triggers.size(), 1u);
    EXPECT_EQ(events->R2L_GetFloat(0, 2), 5.0f);
    // The trigger on done assigns it no value, so output 1 still reads 0 while output 2 holds the
    // 5 set by the handler.
    EXPECT_EQ(events->R2L_GetFloat(0, 1), 0.0f);

    // The last argument picks the input, so index 1 reaches the notes handler. Status 144 is a
    // note-on; the handler answers with noteoff, which arrives at the recorder as 128.
    events->L2R_MidiEvent(m_engine->NextCallId(), 144, 1, 60, 100, 1);
    EXPECT_EQ(events->R2L_GetFloat(0, 2), 7.0f);
    ASSERT_EQ(done->m_midiStatus.size(), 1u);
    EXPECT_EQ(done->m_midiStatus[0], 128);

    // Indices outside the inputs and other modes are ignored.
    events->L2R_TriggerId(m_engine->NextCallId(), 9);
    EXPECT_EQ(done->m_triggers.size(), 1u);
    EXPECT_NE(events->R2L_GetString(0, 0, 0).Find("go"), -1);
    CInstCode* assembler = MakeCode(22, kCodeComponentHalfAsm);
    EXPECT_EQ(assembler->R2L_GetString(0, 0, 0), CString(kCodeComponentHalfAsm));
    EXPECT_EQ(assembler->R2L_GetFloat(0, 1), 0.0f);
}

TEST_F(CodeComponentTest, BoxShowsThePanelColourAndTheWhiteCodeArea)
{
    struct Case {
        short typeId;
        Gdiplus::ARGB panel;
    };
    const Case cases[] = {{22, 0xff006000}, {154, 0xff000060}, {155, 0xff600000}, {69, 0}};
    const float zoom = 8.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstCode* code = MakeCode(c.typeId, "x");
        code->m_gridX = 2;
        code->m_gridY = 3;
        Gdiplus::Bitmap bitmap(260, 200);
        {
            Gdiplus::Graphics graphics(&bitmap);
            // The background differs from the panel colours, so at type id 69, which paints no
            // panel, it must show through at the strip.
            graphics.Clear(Gdiplus::Color(0xff123456));
            code->Draw(&graphics, zoom, nullptr, nullptr);
        }
        // DrawAt's corner is (16, 16): the panel's top strip, then the
        // bottom of the code area, where the one-letter text is not.
        const Gdiplus::ARGB strip = Pixel(bitmap, 96, 22);
        if (c.panel)
            EXPECT_EQ(strip, c.panel);
        else
            EXPECT_EQ(strip, 0xff123456u);
        // The code area begins one unit, 8 pixels, inside the corner and is 18 units high, so its
        // bottom edge is at 16 + 8 + 144 = 168. The sample lies 3 pixels above it.
        EXPECT_EQ(Pixel(bitmap, 16 + 8 + 20, 16 + 8 + 18 * 8 - 3), 0xffffffffu);
    }
}

TEST_F(CodeComponentTest, InPlaceEditorReportsTheEditToTheWindow)
{
    EditView view;
    m_engine->m_pSchematicWnd = &view;
    CInstCode* code = MakeCode(22, "streamin a;");
    code->m_gridX = 4;
    code->m_gridY = 6;
    CMouseEvent press;
    // A press of kind 1 must leave the editor closed; kind 0 opens it.
    press.kind = 1;
    code->OnLButtonDown(&press);
    EXPECT_FALSE(code->GetEditor()->IsOpen());
    press.kind = 0;
    code->OnLButtonDown(&press);
    auto* editor = dynamic_cast<CHeadlessCodeEditWnd*>(code->GetEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->IsOpen());
    const float z = Root()->GetZoom();
    float ox = 0, oy = 0;
    Root()->GetViewOrigin(ox, oy);
    // The window covers the edit area, which starts one unit right of grid position 4, hence 5 *
    // z, and is 20 units wide. Converting to int cuts the fraction off, so the offsets 1.5 and
    // -0.5 decide the pixel.
    EXPECT_EQ(editor->GetWindowRect().X, int(5 * z - ox + 1.5f));
    EXPECT_EQ(editor->GetWindowRect().Y, int(6 * z - oy + 1.5f));
    EXPECT_EQ(editor->GetWindowRect().GetRight(), int(5 * z - ox + 20 * z - 0.5f));

    editor->Type("streamin b;");
    editor->Close();
    // A second Close finds the edit already reported, so the window holds a single notice with the
    // text from before the editor opened and the text after typing.
    editor->Close();
    ASSERT_EQ(view.m_notices.size(), 1u);
    EXPECT_EQ(view.m_notices[0].idFrom, 101u);
    EXPECT_EQ(view.m_notices[0].code, 1u);
    EXPECT_EQ(view.m_notices[0].oldText, CString("streamin a;"));
    EXPECT_EQ(view.m_notices[0].newText, CString("streamin b;"));
    EXPECT_EQ(view.m_notices[0].component, code);

    // Undo gives the old text back through OnEditDone.
    CString restore = view.m_notices[0].oldText;
    // The array carries the address of the local string, so restore has to live until OnEditDone
    // returns.
    CPtrArray items{&restore};
    code->OnEditDone(&items);
    EXPECT_EQ(code->GetSourceText(), CString("streamin a;"));
    EXPECT_EQ(InputNames(code), (std::vector<CString>{"a"}));
    // The view is a local of this test while the engine belongs to the fixture, so the engine must
    // let go of the pointer before the view is destroyed.
    m_engine->m_pSchematicWnd = nullptr;
}

// Both components hold the same text, so the mode alone decides whether there are spans.
TEST_F(CodeComponentTest, EditorsColourWithTheLanguageOfTheMode)
{
    CInstCode* assembler = MakeCode(22, "streamin a; movaps xmm0,a;");
    CInstCode* text = MakeCode(69, "streamin a; movaps xmm0,a;");
    auto spans = [](CInstCode* code) {
        return dynamic_cast<CHeadlessCodeEditWnd*>(code->GetDisplayEditor())->GetSpans().size();
    };
    EXPECT_GT(spans(assembler), 0u);
    EXPECT_EQ(spans(text), 0u);
}

} // namespace
} // namespace code_test
