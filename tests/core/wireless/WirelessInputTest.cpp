// The wireless input: pulls merged over its partners, the stream and bus
// compile through it, its type adaptation, switching off and on, and its
// record.
#include "core/LinkingTestSupport.h"

#include <algorithm>
#include <thread>

#include "core/graph/BitmapHolder.h"
#include "platform/gdiplus/Image.h"
#include "support/GraphEvent.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Exercises a wireless input as the joint between an ordinary link on its output and the wireless
// outputs above it. A pull enters at the input, goes to the partners and on to the probes feeding
// them, and the answers are merged in a way that depends on the type. The helper builds outputs
// and sources first, then the input, and relinks last. Later tests cover slots and code for
// streams and buses, the passing on of types, switching off and on, and the saved record. The last
// one runs pulls against constant relinking, with the graph mutex held for each step.
class WirelessInputTest : public LinkingTest {
protected:
    // An input in a sub-module, of the given type, with partners in the top
    // module each fed by a probe of the given kind.
    CInstWirelessInput* InputWithPartners(int count, short sourceId, int type,
                                          const char* caption = "x")
    {
        for (int i = 0; i < count; ++i) {
            Probe* source = nullptr;
            m_outputs.push_back(FedTransmitter(m_top, caption, sourceId, &source));
            m_sources.push_back(source);
        }
        // The input goes into a module of its own below m_top, because an output skips the inputs
        // beside it.
        CInstWirelessInput* input = Receiver(NewModule(m_top), caption);
        input->GetOutput(0)->SetType(type);
        // Linking waits until the input has its type, since the type is part of the match.
        for (CInstWirelessOutput* output : m_outputs)
            output->Relink();
        return input;
    }

    // Runs parallel to m_sources: the source at an index feeds the output at that index. The
    // helper appends to both, so a test that calls it again must clear them first.
    std::vector<CInstWirelessOutput*> m_outputs;
    std::vector<Probe*> m_sources;
};

TEST_F(WirelessInputTest, NamesAndAnswers)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    EXPECT_EQ(std::string(input->GetTypeName()), "Wireless Input");
    EXPECT_EQ(std::string(input->GetHelpText()),
              "Wireless link input connector. This automatically creates a wireless link "
              "between itself and matching wirelss outputs above it in the module hierarchy");
    EXPECT_TRUE(input->IsWirelessInput());
    EXPECT_TRUE(input->IsModuleInput(0));
    // An input that has been given no place has order -1; the switching test below numbers its
    // inputs from 0.
    EXPECT_EQ(input->m_order, -1);
}

// ---------------------------------------------------------------------------
// Merged pulls

TEST_F(WirelessInputTest, FloatsAreSummedOverThePartners)
{
    CInstWirelessInput* input = InputWithPartners(2, kFloatSourceId, Float);
    m_sources[0]->m_float = 1.5f;
    m_sources[1]->m_float = 2.25f;
    EXPECT_FLOAT_EQ(input->R2L_GetFloat(1, 0), 3.75f);
}

// Each value loses its fraction before the sum. 0.6 and 0.6 give 0 + 0 = 0, where truncating the
// sum 1.2 would give 1. Truncation goes towards zero: 2.9 and -1.5 give 2 - 1 = 1.
TEST_F(WirelessInputTest, IntsAreSummedAfterEachPartnerTruncated)
{
    CInstWirelessInput* input = InputWithPartners(2, kFloatSourceId, Float);
    m_sources[0]->m_float = 0.6f;
    m_sources[1]->m_float = 0.6f;
    EXPECT_EQ(input->R2L_GetInt(1, 0), 0);
    m_sources[0]->m_float = 2.9f;
    m_sources[1]->m_float = -1.5f;
    EXPECT_EQ(input->R2L_GetInt(2, 0), 1);
}

TEST_F(WirelessInputTest, ABooleanComesFromTheFirstPartnerAlone)
{
    CInstWirelessInput* input = InputWithPartners(2, kBoolSourceId, Boolean);
    m_sources[0]->m_bool = false;
    m_sources[1]->m_bool = true;
    EXPECT_FALSE(input->R2L_GetBoolean(1, 0));
    // The second source is true and is not even pulled, so the values are not combined with an or.
    EXPECT_EQ(m_sources[1]->m_boolPulls, 0);
}

TEST_F(WirelessInputTest, StringsAreJoinedInPartnerOrder)
{
    CInstWirelessInput* input = InputWithPartners(2, kStringSourceId, String);
    m_sources[0]->m_string = "a";
    m_sources[1]->m_string = "bc";
    EXPECT_EQ(std::string(input->R2L_GetString(1, 0, 3)), "abc");
}

TEST_F(WirelessInputTest, ArraysAreCombinedElementByElement)
{
    CInstWirelessInput* input = InputWithPartners(2, kArraySourceId, FloatArray);
    m_sources[0]->m_floats = {1, 2, 3};
    // The shorter array counts as zero past its end, so the result is 1 + 10, 2 + 20 and 3 alone,
    // with the length of the longer one.
    m_sources[1]->m_floats = {10, 20};
    CFloatArray* merged = input->R2L_GetFloatArray(1, 0);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(*merged, (CFloatArray{11, 22, 3}));
    EXPECT_EQ(input->R2L_GetFloatArray(2, 0), merged) << "the input owns the merged array";
}

TEST_F(WirelessInputTest, OnePartnersArrayIsPassedOnItself)
{
    CInstWirelessInput* input = InputWithPartners(1, kArraySourceId, FloatArray);
    m_sources[0]->m_floats = {4, 5};
    // No merged copy is made for a single partner. The pointer is the source's own array, so
    // writing through it would change the source.
    EXPECT_EQ(input->R2L_GetFloatArray(1, 0), &m_sources[0]->m_floats);
}

TEST_F(WirelessInputTest, ABitmapPassesFromTheFirstPartner)
{
    // Bitmaps are not merged. The comparison is by address, so the holder itself must be handed
    // through.
    CInstWirelessInput* input = InputWithPartners(2, kBitmapSourceId, pf::conn::Bitmap);
    CBitmapHolder first(new Gdiplus::Bitmap(2, 2, Gdiplus::PixelFormat32bppPARGB));
    CBitmapHolder second(new Gdiplus::Bitmap(3, 3, Gdiplus::PixelFormat32bppPARGB));
    m_sources[0]->m_pBitmap = &first;
    m_sources[1]->m_pBitmap = &second;
    EXPECT_EQ(input->R2L_GetPFBitmap(1, 0), &first);
}

TEST_F(WirelessInputTest, WithoutPartnersEveryPullIsNeutral)
{
    CInstWirelessInput* input = Receiver(m_top, "alone");
    // Four different non-zero values, so that any write by the failing area call would show: it
    // returns false and leaves its arguments as they were.
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_EQ(input->R2L_GetFloat(1, 0), 0.0f);
    EXPECT_EQ(input->R2L_GetInt(1, 0), 0);
    EXPECT_FALSE(input->R2L_GetBoolean(1, 0));
    EXPECT_EQ(std::string(input->R2L_GetString(1, 0, 0)), "");
    EXPECT_EQ(input->R2L_GetFloatArray(1, 0), nullptr);
    EXPECT_EQ(input->R2L_GetPFBitmap(1, 0), nullptr);
    EXPECT_EQ(input->R2L_GetInstCustom(1, 0), nullptr);
    EXPECT_FALSE(input->R2L_GetWndArea(1, x, y, w, h, 0));
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(input->R2L_GetOffset(0), 0);
}

TEST_F(WirelessInputTest, RequestsGoToEveryPartner)
{
    CInstWirelessInput* input = InputWithPartners(2, kFloatSourceId, Float);
    m_sources[0]->m_caption = "s0";
    m_sources[1]->m_caption = "s1";
    input->R2L_Invalidate(1, 0);
    // The log also fixes the order, which is that of the partner list.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"s0:invalidate", "s1:invalidate"}));
    CInstBase* parameter = m_top;
    input->R2L_PresetChange(2, parameter, 0);
    EXPECT_EQ(m_sources[1]->m_presetChanges, std::vector<CInstBase*>{parameter});
}

// ---------------------------------------------------------------------------
// Stream and bus compile

TEST_F(WirelessInputTest, SeveralStreamPartnersAreSummedIntoASlotOfTheInput)
{
    CInstWirelessInput* input = InputWithPartners(2, kMonoSourceId, Mono);
    m_sources[0]->m_offset = 0x40;
    m_sources[1]->m_offset = 0x50;
    int counter = 0x100;
    // Two partners need a place for their sum, so the input takes 0x10 bytes at the counter, from
    // 0x100 to 0x110. A second call with the same pass number 7 must not take another.
    input->R2L_AllocateOffsets(7, counter, 0);
    EXPECT_EQ(counter, 0x110);
    EXPECT_EQ(input->R2L_GetOffset(0), 0x100);
    input->R2L_AllocateOffsets(7, counter, 0);
    EXPECT_EQ(counter, 0x110) << "once per pass";

    pf::CodeSink code = pf::CodeSink::Growable();
    input->R2L_Compile(7, nullptr, 1, code, 0);
    // Each row of seven bytes ends in a four-byte offset, low byte first: 0x40 and 0x50 from the
    // two sources, then 0x100, the slot the input took above.
    const std::vector<uint8_t> expected = {0x0F, 0x28, 0x85, 0x40, 0, 0, 0,  //
                                           0x0F, 0x58, 0x85, 0x50, 0, 0, 0,  //
                                           0x0F, 0x29, 0x85, 0x00, 1, 0, 0};
    EXPECT_EQ(code.Bytes(), expected);
    EXPECT_EQ(m_sources[0]->m_compiles, (std::vector<int>{1, 1}))
        << "the first partner beforehand, then every partner";
    input->R2L_Compile(7, nullptr, 1, code, 0);
    EXPECT_EQ(code.Bytes().size(), expected.size()) << "once per pass and stage";
}

// With nothing to sum the input takes no slot and reports its partner's offset, 0x40, so whatever
// it feeds reads the source's data directly.
TEST_F(WirelessInputTest, OneStreamPartnerAddsNoCode)
{
    CInstWirelessInput* input = InputWithPartners(1, kMonoSourceId, Mono);
    m_sources[0]->m_offset = 0x40;
    int counter = 0x100;
    input->R2L_AllocateOffsets(7, counter, 0);
    EXPECT_EQ(counter, 0x100);
    EXPECT_EQ(input->R2L_GetOffset(0), 0x40);
    pf::CodeSink code = pf::CodeSink::Growable();
    input->R2L_Compile(7, nullptr, 1, code, 0);
    EXPECT_TRUE(code.Bytes().empty());
}

TEST_F(WirelessInputTest, MonoBooleanAndStreamInputsGetNoSumSlot)
{
    for (int type : {MonoBoolean, Stream, StreamBoolean}) {
        SCOPED_TRACE(type);
        // The helper appends, so without this the second round would relink the outputs of the
        // first and index the wrong sources.
        m_outputs.clear();
        m_sources.clear();
        CInstWirelessInput* input = InputWithPartners(2, kMonoSourceId, type, "t");
        // The helper has already relinked, but before the outputs were given this type. They are
        // therefore set by hand and relinked once more, and the assertion on two partners confirms
        // the match.
        for (CInstWirelessOutput* output : m_outputs)
            output->GetInput(0)->SetType(type);
        for (CInstWirelessOutput* output : m_outputs)
            output->Relink();
        ASSERT_EQ(input->GetPartnerCount(), 2);
        int counter = 0x100;
        input->R2L_AllocateOffsets(9, counter, 0);
        pf::CodeSink code = pf::CodeSink::Growable();
        input->R2L_Compile(9, nullptr, 1, code, 0);
        EXPECT_EQ(counter, 0x100);
        EXPECT_TRUE(code.Bytes().empty());
        // With no slot of its own, the input reports offset 0 even though it has two partners.
        EXPECT_EQ(input->R2L_GetOffset(0), 0);
        for (CInstWirelessOutput* output : m_outputs)
            output->DetachPartners();
        m_top->GetContent()->DetachInst(input);
    }
}

TEST_F(WirelessInputTest, BusElementsTakeTheSumSlotsInTheOrderTheyAreCompiled)
{
    // Two partners, each fed by a Bus Create with the channels a and b.
    for (int i = 0; i < 2; ++i) {
        CInstWirelessOutput* output = Transmitter(m_top, "bus");
        auto* create = MakeAs<CInstBusCreate>(m_top, 134);
        Probe* names = MakeNamed(m_top, kStringSourceId, "names");
        // Each Bus Create reads its channel names from this string, so both partners carry the
        // same two channels.
        names->m_string = "a,b";
        Connect(m_top, names, 0, create, 0);
        Connect(m_top, create, 0, output, 0);
        m_outputs.push_back(output);
    }
    CInstWirelessInput* input = Receiver(NewModule(m_top), "bus");
    input->GetOutput(0)->SetType(Bus);
    for (CInstWirelessOutput* output : m_outputs)
        output->Relink();
    ASSERT_EQ(input->GetPartnerCount(), 2);

    int counter = 0x200;
    // Names are counted per partner and not merged: 2 partners with 2 names give 4 slots of 0x10,
    // and 0x200 + 0x40 = 0x240.
    input->R2L_BusAllocateOffsets(CString(), 3, counter, 0);
    EXPECT_EQ(counter, 0x240) << "one slot per collected name: a, b, a, b";

    // Reads where the sum is stored. The code is 21 bytes, three groups of seven, and the last
    // four bytes, 17 to 20, hold the offset with the low byte first. Two of them are enough for
    // the values here: 0x00 and 0x02 give 0x200. Code that is too short yields -1 instead of a
    // read past its end.
    auto storeTarget = [](const pf::CodeSink& code) {
        const std::vector<uint8_t>& bytes = code.Bytes();
        EXPECT_EQ(bytes.size(), 21u);
        return bytes.size() < 21 ? -1 : int(bytes[17] | bytes[18] << 8);
    };
    // b is compiled before a on purpose. Slots go out in the order of compiling and not of the
    // names, so b gets 0x200 and a gets 0x210.
    pf::CodeSink b = pf::CodeSink::Growable();
    input->R2L_BusCompile("b", 4, nullptr, 1, b, 0);
    pf::CodeSink a = pf::CodeSink::Growable();
    input->R2L_BusCompile("a", 4, nullptr, 1, a, 0);
    EXPECT_EQ(storeTarget(b), 0x200);
    EXPECT_EQ(storeTarget(a), 0x210);
    EXPECT_EQ(input->R2L_BusGetOffset("a", 0), 0x210);

    pf::CodeSink again = pf::CodeSink::Growable();
    // Under pass 5 the hand-out starts over, so a, now compiled first, gets the slot that b had in
    // pass 4. An offset must therefore be asked for after the compile of the same pass.
    input->R2L_BusCompile("a", 5, nullptr, 1, again, 0);
    EXPECT_EQ(storeTarget(again), 0x200) << "a new pass hands the slots out again";
}

// ---------------------------------------------------------------------------
// Types

TEST_F(WirelessInputTest, AnAdaptiveOutputTakesWhatIsWantedDownstream)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    Probe* sink = MakeNamed(m_top, kFloatSinkId, "sink");
    // The connection alone gives the input the sink's type. It lasts as long as the link does:
    // cutting it brings back Template.
    CLink* link = Connect(m_top, input, 0, sink, 0);
    EXPECT_EQ(input->GetOutput(0)->GetType(), Float);
    EXPECT_TRUE(input->IsOutAdaptive(0));
    Disconnect(link);
    EXPECT_EQ(input->GetOutput(0)->GetType(), Template);
}

TEST_F(WirelessInputTest, SettingStreamOnAFixedPolyInputGoesToTheSource)
{
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "s", kMonoSourceId, &source);
    // Both ends are set to Poly by hand so that they match; the source is mono.
    output->GetInput(0)->SetType(Poly);
    CInstWirelessInput* input = Receiver(NewModule(m_top), "s");
    input->SetOutType(0, Poly);
    output->Relink();
    ASSERT_EQ(input->GetPartnerCount(), 1);
    // Forgets what was pushed during the set-up, so that the list shows the next call alone.
    source->m_typesPushed.clear();

    // A linked input fixed to Poly does not change itself. It passes the wish for Stream through
    // its partner to the source, and from then on counts as following streams.
    input->SetOutType(0, Stream);
    EXPECT_EQ(input->GetOutput(0)->GetType(), Poly);
    EXPECT_EQ(source->m_typesPushed, std::vector<int>{Stream});
    EXPECT_TRUE(input->FollowsStreams());

    // Without partners there is no source to pass the wish to, so this input takes Stream itself.
    CInstWirelessInput* alone = Receiver(m_top, "alone");
    alone->SetOutType(0, Poly);
    alone->SetOutType(0, Stream);
    EXPECT_EQ(alone->GetOutput(0)->GetType(), Stream);
    EXPECT_EQ(alone->m_typeFlags, 3);
}

TEST_F(WirelessInputTest, ABooleanStreamInputMapsTheTypesItIsGiven)
{
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "s", kMonoSourceId, &source);
    output->GetInput(0)->SetType(StreamBoolean);
    CInstWirelessInput* input = Receiver(NewModule(m_top), "s");
    input->SetOutType(0, StreamBoolean);
    output->Relink();
    ASSERT_EQ(input->GetPartnerCount(), 1);

    // The input is boolean, so the Mono it is given becomes MonoBoolean before it is stored and
    // passed on. Output and source both receive the mapped type. The list of pushes was not
    // cleared beforehand, so it also shows that the set-up pushed nothing.
    input->R2L_SetInOutType(60, Mono, 0);
    EXPECT_EQ(input->GetOutput(0)->GetType(), MonoBoolean);
    EXPECT_EQ(output->GetInput(0)->GetType(), MonoBoolean);
    EXPECT_EQ(source->m_typesPushed, std::vector<int>{MonoBoolean});
}

TEST_F(WirelessInputTest, AStreamFollowerTakesConcreteTypesFromDownstream)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    input->SetOutType(0, Stream);
    // An input set to Stream accepts the concrete type from downstream, whereas the same kind of
    // call further down leaves a fixed Float alone.
    input->R2L_SetInOutType(61, Poly, 0);
    EXPECT_EQ(input->GetOutput(0)->GetType(), Poly);
    input->SetOutType(0, Float);
    input->R2L_SetInOutType(62, Mono, 0);
    EXPECT_EQ(input->GetOutput(0)->GetType(), Float) << "a fixed Float takes nothing";
}

TEST_F(WirelessInputTest, AnInputFeedingAPropertiesGuiIsCaptionedProperties)
{
    CInstWirelessInput* unnamed = Receiver(m_top, "");
    CInstWirelessInput* named = Receiver(m_top, "Mine");
    // Connecting to a properties GUI fills in the caption if it is empty; a caption that was
    // given, like "Mine", stays. Since captions decide partners, this also decides which outputs
    // the input can match.
    Connect(m_top, unnamed, 0, Make(m_top, kPropertiesGuiId), 0);
    Connect(m_top, named, 0, Make(m_top, kPropertiesGuiId), 0);
    EXPECT_EQ(std::string(unnamed->m_caption), "Properties");
    EXPECT_EQ(std::string(named->m_caption), "Mine");
    EXPECT_EQ(unnamed->GetOutput(0)->GetType(), View);
}

TEST_F(WirelessInputTest, ACopyOfAnAdaptiveInputGoesBackToTemplate)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    Connect(m_top, input, 0, MakeNamed(m_top, kFloatSinkId, "sink"), 0);
    // The Float came from the link to the sink, and the copy has no such link, so it starts again
    // from Template. A type that was set, like the Stream below, is copied.
    auto* copy = dynamic_cast<CInstWirelessInput*>(input->Duplicate(m_top));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOutput(0)->GetType(), Template);

    input->SetOutType(0, Stream);
    auto* streamCopy = dynamic_cast<CInstWirelessInput*>(input->Duplicate(m_top));
    ASSERT_NE(streamCopy, nullptr);
    EXPECT_EQ(streamCopy->GetOutput(0)->GetType(), Stream);
}

// ---------------------------------------------------------------------------
// Switching off and on, GUI areas, records

TEST_F(WirelessInputTest, SwitchingAnInputOffAndOnRestoresItsPlace)
{
    CInstWirelessOutput* output = Transmitter(m_top, "v");
    output->SetInType(0, View);
    std::vector<CInstWirelessInput*> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back(Receiver(NewModule(m_top), "v"));
        inputs.back()->GetOutput(0)->SetType(View);
        // The order number is what lets an input return to its old position among the partners.
        inputs.back()->m_order = short(i);
    }
    output->Relink();

    // This cuts one side only. The output drops the input from its list, but the input keeps the
    // output in its own, which is how RelinkAll knows where to return.
    inputs[1]->UnlinkAll();
    EXPECT_EQ(PartnersOf(output), (std::vector<CInstWirelessInput*>{inputs[0], inputs[2]}));
    EXPECT_EQ(OutputsOf(inputs[1]), std::vector<CInstWirelessOutput*>{output})
        << "the input still names its output";
    inputs[1]->OnUnlinked();
    // The input goes back between orders 0 and 2 instead of to the end. OnRelinked then runs on an
    // input that is already listed and must not add it again.
    inputs[1]->RelinkAll();
    EXPECT_EQ(PartnersOf(output), inputs);
    inputs[1]->OnRelinked();
    EXPECT_EQ(PartnersOf(output), inputs) << "switched on once, listed once";
}

TEST_F(WirelessInputTest, ARelinkWhileAnInputIsOffDoesNotListItsOutputTwice)
{
    CInstWirelessOutput* output = FedTransmitter(m_top, "x", kFloatSourceId);
    CInstWirelessInput* input = Receiver(NewModule(m_top), "x");
    input->GetOutput(0)->SetType(Float);
    output->Relink();
    input->OnUnlinked();
    // The output searches while the input is switched off, so the input may be told of an output
    // it already remembers. After it is switched on again, both lists must hold the other end
    // once.
    output->Relink();
    input->OnRelinked();
    EXPECT_EQ(OutputsOf(input), std::vector<CInstWirelessOutput*>{output});
    EXPECT_EQ(PartnersOf(output), std::vector<CInstWirelessInput*>{input});
}

TEST_F(WirelessInputTest, AnOutputDeletedWhileAnInputIsOffIsForgotten)
{
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessOutput* output = Transmitter(m_top, "x");
    CInstWirelessInput* input = Receiver(sub, "x");
    output->Relink();
    input->OnUnlinked();
    // The input is off but still remembers this output. Taking the output away has to clear that
    // memory, or switching the input on would follow a pointer to a deleted object.
    m_top->GetContent()->DetachInst(output);
    delete output;
    EXPECT_EQ(input->GetPartnerCount(), 0);
    // There is no expectation after this call; the point is that it runs with the output gone.
    input->OnRelinked();
}

TEST_F(WirelessInputTest, GuiAreasOfThePanelItemsFed)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    auto* first = MakeAs<GuiProbe>(m_top, kProbeModuleGuiId);
    auto* second = MakeAs<GuiProbe>(m_top, kProbeModuleGuiId);
    first->m_view = Gdiplus::RectF(2, 3, 4, 5);
    second->m_view = Gdiplus::RectF(1, 6, 2, 10);
    // With nothing connected the union is an empty rectangle at the origin.
    EXPECT_TRUE(input->GetGuiAreaUnion().Equals(Gdiplus::RectF(0, 0, 0, 0)));
    Connect(m_top, input, 0, first, 0);
    Connect(m_top, input, 0, second, 0);

    EXPECT_TRUE(input->HasGuiInst(second));
    EXPECT_FALSE(input->HasGuiInst(input));
    std::vector<Gdiplus::RectF> areas;
    input->CollectGuiAreas(areas);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(areas[0].Equals(first->m_view));
    // The left edge is min(2, 1) = 1 and the top min(3, 6) = 3; the right edge is max(6, 3) = 6
    // and the bottom max(8, 16) = 16. That makes a width of 5 and a height of 13.
    EXPECT_TRUE(input->GetGuiAreaUnion().Equals(Gdiplus::RectF(1, 3, 5, 13)));
}

TEST_F(WirelessInputTest, TheRecordKeepsTypeFlagsAndOrder)
{
    CInstWirelessInput* input = Receiver(m_top, "x");
    input->SetOutType(0, Stream);
    input->m_order = 4;
    // Stores the input and loads it into a new component, so all three values must pass through
    // the record.
    auto* copy = dynamic_cast<CInstWirelessInput*>(RoundTrip(input, m_top));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOutput(0)->GetType(), Stream);
    EXPECT_EQ(copy->m_typeFlags, 3);
    EXPECT_EQ(copy->m_order, 4);
}

TEST_F(WirelessInputTest, TheOrderNumberIsReadFromVersion58On)
{
    for (WORD version : {WORD(57), WORD(58)}) {
        SCOPED_TRACE(version);
        CMemFile file;
        {
            CArchive out(&file, CArchive::store);
            out << BYTE(Float) << BYTE(2);
            // The record of version 57 ends after the two bytes, so a reader that expected the
            // order number would run past its end.
            if (version >= 58)
                out << int16_t(6);
            // The archive buffers what it is given, so it is closed before the file is rewound and
            // read.
            out.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        CInstWirelessInput* input = Receiver(m_top, "x");
        // A value found in neither record: if it is still 3 after loading, the order was left
        // alone, and 6 means it was read.
        input->m_order = 3;
        input->LoadData(in, version);
        EXPECT_EQ(input->m_order, version >= 58 ? 6 : 3);
        EXPECT_EQ(input->m_typeFlags, 1) << "before version 60 flags read as fixed";
        EXPECT_EQ(input->GetOutput(0)->GetType(), Float);
    }
}

TEST_F(WirelessInputTest, ATypeCodeOutOfRangeFailsTheLoad)
{
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        // The record is complete for version 94, order number included, so the type code is the
        // one thing that can make the load fail. It must throw rather than take 200 as a type.
        out << BYTE(200) << BYTE(0) << int16_t(0);
        out.Close();
    }
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    CInstWirelessInput* input = Receiver(m_top, "x");
    EXPECT_THROW(input->LoadData(in, 94), CArchiveException);
}

// ---------------------------------------------------------------------------
// Threads

// One thread pushes and pulls through ordinary and wireless links while the
// test thread creates, relinks, detaches and deletes partners on both sides.
// Both hold the graph mutex for each step, as every walker and every editor
// does, so no walk meets a partner while it is deleted.
class WirelessThreads : public GraphEvent, public WirelessInputTest {};

TEST_F(WirelessThreads, PartnersComeAndGoWhileAnotherThreadPushesAndPulls)
{
    using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;
    // source -> output "x" (top) ~ steady "x" (sub) -> sink: the walker
    // triggers the source and pulls the sink's input.
    Probe* source = nullptr;
    CInstWirelessOutput* output = FedTransmitter(m_top, "x", kFloatSourceId, &source);
    source->m_float = 1.0f;
    CInstCustom* sub = NewModule(m_top);
    CInstWirelessInput* steady = Receiver(sub, "x");
    steady->GetOutput(0)->SetType(Float);
    Probe* sink = MakeNamed(sub, kFloatSinkId, "sink");
    Connect(sub, steady, 0, sink, 0);
    output->Relink();
    ASSERT_EQ(output->GetPartnerCount(), 1);

    constexpr int kRounds = 10000;
    std::vector<int> sent;  // the walker's trigger stamps
    std::vector<float> odd; // pulls other than one or two partners' worth
    {
        pf::GraphMutexReleaseScope threadsRun;
        std::thread walker([&] {
            pf::ThreadRoleScope worker(pf::ThreadRole::Worker);
            for (int i = 0; i < kRounds; ++i) {
                {
                    GraphLock graph(pf::GraphMutex());
                    // The stamps are kept in the order they were drawn. The binary search at the
                    // end relies on their rising.
                    sent.push_back(source->NextCallId());
                    source->GetOutput(0)->SendTrigger(sent.back());
                    // The trigger and the pull share one hold of the mutex, so no edit falls
                    // between them. The sum is 1 with the steady output alone and 2 while the
                    // extra output is a partner as well. Both are exact as floats, so comparing
                    // with != is sound.
                    const float sum = sink->GetInput(0)->GetFloat(sink->NextCallId());
                    if (sum != 1.0f && sum != 2.0f)
                        odd.push_back(sum);
                }
                std::this_thread::yield();
            }
        });
        // The partners that come and go: a second input with its own sink,
        // and a second output fed by its own source.
        CInstWirelessInput* extraInput = nullptr;
        CInstWirelessOutput* extraOutput = nullptr;
        Probe* extraSink = nullptr;
        Probe* extraSource = nullptr;
        // Detaching comes first, so that links and partner lists let go of the component before it
        // is deleted. After the detach the caller owns it.
        const auto remove = [](CInstCustom* module, CInstBase* inst) {
            module->GetContent()->DetachInst(inst);
            delete inst;
        };
        // Five steps make one life of the extra pair: create, relink, detach, reattach, delete.
        // 10000 is a multiple of 5, so the last round, 9999, is a deleting one and the checks at
        // the end find the steady pair alone.
        for (int i = 0; i < kRounds; ++i) {
            {
                GraphLock graph(pf::GraphMutex());
                switch (i % 5) {
                case 0:
                    extraInput = Receiver(sub, "x");
                    extraInput->GetOutput(0)->SetType(Float);
                    extraSink = MakeNamed(sub, kFloatSinkId, "extra sink");
                    Connect(sub, extraInput, 0, extraSink, 0);
                    extraOutput = FedTransmitter(m_top, "x", kFloatSourceId, &extraSource);
                    extraSource->m_float = 1.0f;
                    break;
                case 1:
                    // Both outputs search again: this one gains the extra input, and the extra
                    // output gains both inputs. From here on the steady input sums two sources.
                    output->Relink();
                    extraOutput->Relink();
                    break;
                case 2:
                    // The input is detached but not deleted, because the next round puts the same
                    // object back. The walker may run in between and meet the graph without it.
                    sub->GetContent()->DetachInst(extraInput);
                    break;
                case 3:
                    sub->GetContent()->ReattachInst(extraInput);
                    break;
                default:
                    remove(sub, extraSink);
                    remove(sub, extraInput);
                    remove(m_top, extraOutput);
                    remove(m_top, extraSource);
                    break;
                }
            }
            // Yields after the lock's scope has ended, so that the other thread can take the
            // mutex.
            std::this_thread::yield();
        }
        // Joined with no GraphLock held here: the walker locks the mutex in each of its rounds and
        // could not finish otherwise.
        walker.join();
    }
    // The message is evaluated if the expectation fails, and then the vector is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(odd.empty()) << odd.size() << " pulls, the first " << odd.front();
    // Every trigger of the walker arrived once, in order (relinks and new
    // links send their own).
    std::vector<int> arrived;
    for (int stamp : sink->m_triggers)
        if (std::binary_search(sent.begin(), sent.end(), stamp))
            arrived.push_back(stamp);
    // Equality of the whole vectors rules out lost, doubled and reordered triggers at once.
    EXPECT_EQ(arrived, sent);
    EXPECT_EQ(PartnersOf(output), std::vector<CInstWirelessInput*>{steady});
    EXPECT_EQ(OutputsOf(steady), std::vector<CInstWirelessOutput*>{output});
}

} // namespace
} // namespace pf_test
