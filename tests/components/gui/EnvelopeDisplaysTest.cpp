// Envelope and Poly Display: the curves they draw below their symbols
// (through the draw observer), Poly Display's text, its capture run by real
// generated code (an offline section, and a real voice through the Manual
// driver), its publication and its timer under the window layer.
#include "components/gui/displays/EnvelopeDisplays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codegen/assemblers/Disassembler.h"
#include "codegen/assemblers/OnePassAssembler.h"
#include "codegen/StreamTestSupport.h"
#include "components/dsp/streams/OfflineSection.h"
#include "components/gui/GuiTestSupport.h"
#include "components/gui/PolyDisplayRig.h"
#include "engine/SoundProcess.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/LowArena.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"
#include "support/RealTimeCheck.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::DrawRecorder;
using poly_display_rig::CaptureOf;
using poly_display_rig::ValuesOf;

constexpr short kPolyDisplay = 21, kEnvelope = 49;
constexpr Gdiplus::ARGB kCurveColour = 0x80FFFF00;

// The curves a drawing made in the curve colour.
std::vector<DrawCall> Curves(const DrawRecorder& recorder)
{
    std::vector<DrawCall> curves;
    for (const DrawCall& call : recorder.Calls())
        if (call.colour == kCurveColour)
            curves.push_back(call);
    return curves;
}

class EnvelopeDisplaysTest : public GuiTest {
protected:
    static void Draw(CInstBase& inst, float zoom, DrawRecorder& recorder)
    {
        recorder.Clear();
        Gdiplus::Bitmap bitmap(800, 200, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&bitmap);
        inst.Draw(&graphics, zoom, nullptr, nullptr);
    }
    CInstEnvelope* Envelope(const std::optional<CFloatArray>& graph)
    {
        auto* envelope = dynamic_cast<CInstEnvelope*>(Make(kEnvelope, 2, 3));
        EXPECT_NE(envelope, nullptr);
        ValueSource* source = NewSource(pf::conn::Graph);
        source->m_floatList = graph;
        Link(source, 0, envelope, 0);
        return envelope;
    }
};

// ---------------------------------------------------------------------------
// Envelope

// A Graph of 400 values: its first 100 drawn over 80 squares from a square
// right of the symbol, 1 a square below its top and -1 six squares lower,
// truncated to pixels, in the curve's pen.
TEST_F(EnvelopeDisplaysTest, EnvelopeDrawsAQuarterOfItsGraphOver80Squares)
{
    CFloatArray graph(400);
    for (size_t i = 0; i < graph.size(); ++i)
        graph[i] = i % 2 ? -1.0f : 1.0f;
    CInstEnvelope* envelope = Envelope(graph);
    envelope->L2R_TriggerId(m_engine->NextCallId(), 0);
    DrawRecorder recorder;
    Draw(*envelope, 8.0f, recorder);
    const std::vector<DrawCall> curves = Curves(recorder);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].primitive, DrawPrimitive::Lines);
    EXPECT_FLOAT_EQ(curves[0].penWidth, 2.0f);
    const PointList points = PointsOf(curves[0]);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points[0], std::make_pair(24.0f, 32.0f));
    EXPECT_EQ(points[1], std::make_pair(30.0f, 80.0f)); // 8 (1/100 80 + 3) = 30.4
    EXPECT_EQ(points[99], std::make_pair(657.0f, 80.0f)); // 8 (99/100 80 + 3) = 657.6
}

// Never triggered, or triggered without a Graph, it draws only its symbol;
// values that are not numbers, or lie beyond the pixels, break the curve.
TEST_F(EnvelopeDisplaysTest, EnvelopeWithoutACopyOrWithUnusableValues)
{
    CInstEnvelope* envelope = Envelope(std::nullopt);
    DrawRecorder recorder;
    Draw(*envelope, 8.0f, recorder);
    EXPECT_FALSE(recorder.Calls().empty());
    EXPECT_TRUE(Curves(recorder).empty());
    envelope->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(envelope->GetCopy(), nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    CFloatArray graph(40, 0.5f);
    graph[3] = nan;
    graph[6] = 1e30f;
    CInstEnvelope* broken = Envelope(graph);
    broken->L2R_TriggerId(m_engine->NextCallId(), 0);
    Draw(*broken, 8.0f, recorder);
    const std::vector<DrawCall> curves = Curves(recorder);
    ASSERT_EQ(curves.size(), 3u); // points 0-2, 4-5 and 7-9
    EXPECT_EQ(curves[0].points.size(), 3u);
    EXPECT_EQ(curves[1].points.size(), 2u);
    EXPECT_EQ(curves[2].points.size(), 3u);
    EXPECT_TRUE(recorder.AllPointsFinite());
}

// ---------------------------------------------------------------------------
// Poly Display: the text

// The capture's statements in order, with the holder's addresses; the jump
// skips exactly the counter's advance; every statement is read, and the
// code decodes to its end with no REX prefix starting an instruction.
TEST_F(EnvelopeDisplaysTest, PolyDisplayTextAssemblesToItsEnd)
{
    auto* display = dynamic_cast<CInstPolyDisplay*>(Make(kPolyDisplay));
    ASSERT_NE(display, nullptr);
    const std::string text = display->GetCodeText().std();
    std::vector<std::string> statements;
    for (size_t begin = 0, end; (end = text.find(';', begin)) != std::string::npos; begin = end + 1) {
        std::string statement = text.substr(begin, end - begin + 1);
        statement.erase(0, statement.find_first_not_of("\n"));
        statements.push_back(statement);
    }
    ASSERT_EQ(statements.size(), 17u);
    EXPECT_EQ(statements[0], "movaps xmm0,in0;");
    EXPECT_EQ(statements[1], "push ebp;");
    EXPECT_EQ(statements[2].rfind("mov ebp,", 0), 0u);
    EXPECT_EQ(statements[5], "movaps dword ptr [ebp + eax*4 +0],xmm0;");
    EXPECT_EQ(statements[6], statements[3]); // the counter's address
    EXPECT_EQ(statements[8], "cmp eax,2047;");
    EXPECT_EQ(statements[10], statements[3]);
    EXPECT_EQ(statements[11], "inc [eax];");
    EXPECT_EQ(statements[14], "inc [eax];");
    EXPECT_EQ(statements[15], "pop ebp;");
    EXPECT_EQ(statements[16], "movaps out0,xmm0;");
    std::string advance;
    for (size_t i = 10; i <= 14; ++i)
        advance += statements[i];
    EXPECT_EQ(statements[9], "jg " + std::to_string(AssembleScratch(CString(advance.c_str()))) + ";");
    int sum = 0;
    for (const std::string& statement : statements) {
        const int length = AssembleScratch(CString(statement.c_str()));
        EXPECT_GT(length, 0) << statement;
        sum += length;
    }
    EXPECT_EQ(AssembleScratch(display->GetCodeText()), sum);
    pf::CodeSink sink = pf::CodeSink::Growable();
    CStringArray names;
    names.push_back("in0");
    names.push_back("out0");
    AssembleSection(display->GetCodeText(), names, {4176, 4192}, sink);
    const std::vector<uint8_t>& code = sink.Bytes();
    ASSERT_EQ(int(code.size()), sum);
    for (int offset = 0; offset < sum;) {
        ASSERT_FALSE(code[size_t(offset)] >= 0x40 && code[size_t(offset)] <= 0x4F) << "at " << offset;
        const int before = offset;
        ASSERT_FALSE(DisassembleInstruction(code.data(), sum, offset).IsEmpty()) << before;
    }
}

// ---------------------------------------------------------------------------
// Poly Display: the capture, run by its code in an offline section

class PolyDisplayCaptureTest : public EnvelopeDisplaysTest {
protected:
    void SetUp() override
    {
        EnvelopeDisplaysTest::SetUp();
        m_display = dynamic_cast<CInstPolyDisplay*>(Make(kPolyDisplay));
        ASSERT_NE(m_display, nullptr);
        auto* counter = Add<stream_test::TextInst>(OwnSymbol({}, {pf::conn::Poly}),
            CString("float step=0.0009765625;movaps xmm0,out0;addps xmm0,step;movaps out0,xmm0;"));
        Link(counter, 0, m_display, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, pf::conn::Poly);
        m_section->Connect(m_display, 0, 0);
        ASSERT_TRUE(m_section->Build());
        m_triggers = NewTriggerProbe(pf::conn::Graph);
        Link(m_display, 1, m_triggers);
        m_triggers->m_triggers.clear(); // the new link's
    }
    void TearDown() override
    {
        m_section.reset();
        EnvelopeDisplaysTest::TearDown();
    }
    CSoundProcess* Process() const { return m_section->GetProcess(); }

    CInstPolyDisplay* m_display = nullptr;
    std::unique_ptr<pf::OfflineSection> m_section;
    TriggerProbe* m_triggers = nullptr;
};

// The code keeps four floats per sample and passes the input on; 512
// samples are kept, later ones overwrite the slot after them; the display
// binds to the pass's process once.
TEST_F(PolyDisplayCaptureTest, TheCodeKeepsTheFirst512Samples)
{
    m_section->Run(10);
    EXPECT_EQ(m_display->GetCounter(), 40);
    EXPECT_FLOAT_EQ(m_section->GetLane(0, 0), 10 * poly_display_rig::kStep);
    EXPECT_FLOAT_EQ(m_display->GetCapturedSample(9), 10 * poly_display_rig::kStep);
    EXPECT_EQ(m_display->GetCapturedSample(10), 0.0f);
    m_section->Run(600);
    EXPECT_EQ(m_display->GetCounter(), 2048);
    EXPECT_FLOAT_EQ(m_display->GetCapturedSample(511), 512 * poly_display_rig::kStep);
    EXPECT_FLOAT_EQ(m_display->GetCapturedSample(512), 610 * poly_display_rig::kStep);
    const std::vector<CInstBase*>& users = Process()->GetUsers();
    EXPECT_EQ(std::count(users.begin(), users.end(), static_cast<CInstBase*>(m_display)), 1);
    // What the process's end publishes: the 512 samples kept, zeros after.
    Process()->DetachAll(nullptr);
    const CFloatBuffer* graph = m_display->R2L_GetFloatList(m_engine->NextCallId(), 1);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ValuesOf(*graph), CaptureOf(512));
}

// A process letting the display go on the audio thread (the engine mutex
// held, as the end of a block holds it) allocates and frees nothing; the
// GUI thread's pull then publishes.
TEST_F(PolyDisplayCaptureTest, LettingGoOnTheAudioThreadAllocatesNothing)
{
    m_section->Run(10);
    {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        pf::AudioThreadScope audio;
        pf_test::AllocationCounter counter;
        m_display->RemoveVoiceRef(Process());
        EXPECT_EQ(counter.Allocations(), 0);
        EXPECT_EQ(counter.Frees(), 0);
    }
    const CFloatBuffer* graph = m_display->R2L_GetFloatList(m_engine->NextCallId(), 1);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ValuesOf(*graph), CaptureOf(10));
}

// The capture's holder stays until the engine's next compile, when no code
// compiled before can run: a display deleted while blocks may still run
// leaves it to the engine.
TEST_F(EnvelopeDisplaysTest, TheCaptureOutlivesTheDisplayUntilTheNextCompile)
{
    CInstBase* display = Make(kPolyDisplay);
    ASSERT_NE(display, nullptr);
    const size_t live = pf::LowArena::Instance().GetStats().liveBlocks;
    Root()->GetContent()->DetachInst(display);
    delete display;
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBlocks, live);
    pf::CollectDeferredLowFrees(m_engine.get());
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBlocks, live - 1);
}

// A voice initialisation restarts the capture once per stamp: a second lane
// of the same pass leaves what was captured since.
TEST_F(PolyDisplayCaptureTest, OneRestartPerStamp)
{
    const int stamp = m_engine->NextCallId();
    m_display->R2L_InitSound(stamp, Process(), 0, 0);
    m_section->Run(5);
    EXPECT_EQ(m_display->GetCounter(), 20);
    m_display->R2L_InitSound(stamp, Process(), 1, 0);
    EXPECT_EQ(m_display->GetCounter(), 20);
    EXPECT_NE(m_display->GetCapturedSample(4), 0.0f);
    m_display->R2L_InitSound(m_engine->NextCallId(), Process(), 1, 0);
    EXPECT_EQ(m_display->GetCounter(), 0);
    EXPECT_EQ(m_display->GetCapturedSample(4), 0.0f);
}

// Nothing before the first publication; the process letting the display
// go stages the capture and restarts it; a pull takes the newest capture,
// the timer announces it once (a repaint and a trigger from output 1).
TEST_F(PolyDisplayCaptureTest, PublicationAfterTheProcessLetsGo)
{
    EXPECT_EQ(m_display->R2L_GetFloatList(m_engine->NextCallId(), 1), nullptr);
    m_display->OnRedrawTimer();
    EXPECT_TRUE(m_triggers->m_triggers.empty());
    m_section->Run(100);
    Process()->DetachAll(nullptr);
    EXPECT_EQ(m_display->GetCounter(), 0);
    EXPECT_EQ(m_display->R2L_GetFloatList(m_engine->NextCallId(), 0), nullptr);
    const CFloatBuffer* graph = m_display->R2L_GetFloatList(m_engine->NextCallId(), 1);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ValuesOf(*graph), CaptureOf(100));
    m_display->OnRedrawTimer();
    m_display->OnRedrawTimer();
    EXPECT_EQ(m_triggers->m_triggers.size(), 1u);
    // The next voice: a new pass binds the display again and restarts the
    // counter upstream too.
    m_display->R2L_InitSound(m_engine->NextCallId(), Process(), 0, 0);
    m_section->Run(3);
    Process()->DetachAll(nullptr);
    m_display->OnRedrawTimer();
    EXPECT_EQ(m_triggers->m_triggers.size(), 2u);
    graph = m_display->R2L_GetFloatList(m_engine->NextCallId(), 1);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ValuesOf(*graph), CaptureOf(3));
}

// The first 100 samples of the live capture below the symbol, a pixel
// apart, 1 twenty pixels up; a process deleted without letting go tells
// the display, which then holds no address of it.
TEST_F(PolyDisplayCaptureTest, DrawsTheLiveCaptureAndForgetsDeletedProcesses)
{
    m_display->m_gridX = 1;
    m_display->m_gridY = 2;
    m_section->Run(120);
    DrawRecorder recorder;
    Draw(*m_display, 8.0f, recorder);
    const std::vector<DrawCall> curves = Curves(recorder);
    ASSERT_EQ(curves.size(), 1u);
    const PointList points = PointsOf(curves[0]);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points[0], std::make_pair(24.0f, 32.0f + 20 - 20 * poly_display_rig::kStep));
    EXPECT_EQ(points[99].first, 123.0f);
    m_section.reset(); // deletes the process
    EXPECT_NE(m_display->R2L_GetFloatList(m_engine->NextCallId(), 1), nullptr);
}

// ---------------------------------------------------------------------------
// Poly Display: the timer under the window layer

// Made while the window layer runs, a display publishes what its processes
// staged at its own timer, without anyone calling it.
TEST_F(EnvelopeDisplaysTest, PolyDisplaysTimerPublishes)
{
    pf::ui::test::Driver driver;
    auto* display = dynamic_cast<CInstPolyDisplay*>(Make(kPolyDisplay));
    ASSERT_NE(display, nullptr);
    TriggerProbe* triggers = NewTriggerProbe(pf::conn::Graph);
    Link(display, 1, triggers);
    triggers->m_triggers.clear(); // the new link's
    CSoundProcess process(m_engine.get(), 8192);
    display->R2L_InitSound(m_engine->NextCallId(), &process, 0, 0);
    process.DetachAll(nullptr);
    driver.Advance(10);
    EXPECT_TRUE(triggers->m_triggers.empty());
    driver.Advance(60);
    EXPECT_EQ(triggers->m_triggers.size(), 1u);
    ClearChain(); // the display goes while the layer runs
}

// ---------------------------------------------------------------------------
// Poly Display: a real voice through the Manual driver

class PolyDisplayEngineTest : public poly_display_rig::PolyDisplayWorld { };

// A voice of one 100-frame block: the input passes to the output, and the
// display publishes 2,048 values, the first 100 the input's, zeros after.
TEST_F(PolyDisplayEngineTest, AVoiceEndingAfter100SamplesIsPublished)
{
    engine_rig::ManualAsio driver(100);
    CSynth engine;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Build(engine);
        EXPECT_EQ(m_display->R2L_GetFloatList(engine.NextCallId(), 1), nullptr);
        StartVoice();
    }
    ASSERT_TRUE(driver.Switch(0));
    const float* output = driver.Output(0, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(output[i], float(i + 1) * poly_display_rig::kStep) << i;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        EXPECT_TRUE(m_source->GetProcesses().empty()); // the voice has ended
        m_display->OnRedrawTimer();
        EXPECT_EQ(m_graphProbe->m_triggers.size(), 1u);
        const CFloatBuffer* capture = m_display->R2L_GetFloatList(engine.NextCallId(), 1);
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(ValuesOf(*capture), CaptureOf(100));
    }
    driver.Stop();
    DeleteContent();
}

} // namespace
} // namespace gui_test
