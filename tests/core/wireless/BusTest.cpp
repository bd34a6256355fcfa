// Bus Create and Bus Extract: channel lists, connectors that grow and
// shrink, values and pushes by channel name, stream channels, the record.
#include "core/wireless/Bus.h"

#include <limits>

#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// On both components input 0 takes the channel string. Channel k of the list, counted from 0, is
// therefore input k + 1 of Bus Create but output k of Bus Extract, whose input 1 is the bus link.
class BusTest : public LinkingTest {
protected:
    // A Bus Create and a Bus Extract joined by a bus link, each with its
    // channel string from a probe.
    void MakeBus(const char* createChannels, const char* extractChannels)
    {
        m_create = MakeAs<CInstBusCreate>(m_top, 134);
        m_createNames = MakeNamed(m_top, kStringSourceId, "create names");
        // The string is set before the link is made, because connecting is what applies it: tests
        // find the channel connectors in place without a further trigger.
        m_createNames->m_string = createChannels;
        Connect(m_top, m_createNames, 0, m_create, 0);
        m_extract = MakeAs<CInstBusExtract>(m_top, 200);
        m_extractNames = MakeNamed(m_top, kStringSourceId, "extract names");
        m_extractNames->m_string = extractChannels;
        Connect(m_top, m_extractNames, 0, m_extract, 0);
        Connect(m_top, m_create, 0, m_extract, 1);
    }
    // A new channel string, applied as its trigger applies it.
    static void Rename(Probe* names, CInstBase* bus, const char* text)
    {
        // Changing the probe's string has no effect on the bus by itself; the trigger on input 0
        // makes it read the list again. A new call id keeps the trigger from being taken for one
        // already handled.
        names->m_string = text;
        bus->L2R_TriggerId(bus->NextCallId(), 0);
    }
    // Links a new source to an input of Bus Create. Channel inputs start at 1, and calling this
    // twice for one input gives it two links.
    Probe* FeedChannel(int input, short sourceId, float value = 0.0f)
    {
        Probe* source = MakeNamed(m_top, sourceId, "feed");
        source->m_float = value;
        Connect(m_top, source, 0, m_create, input);
        return source;
    }
    // Converts to std::string so that a failed comparison prints readable names.
    static std::vector<std::string> Names(const CBusChannelNames& names)
    {
        std::vector<std::string> result;
        for (const CString& name : names.Get())
            result.push_back(std::string(name));
        return result;
    }

    CInstBusCreate* m_create = nullptr;
    CInstBusExtract* m_extract = nullptr;
    Probe* m_createNames = nullptr;
    Probe* m_extractNames = nullptr;
};

// Blanks before a name are dropped, but blanks before a comma stay, so "a ,b" keeps "a ". An empty
// name in front or in the middle counts as a channel, while a trailing comma adds none. A line
// break separates like a comma, and one directly after a comma does not add an empty name. Text of
// blanks alone gives one empty name.
TEST_F(BusTest, ChannelStringsSplitAtCommasAndLineBreaks)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a, b", {"a", "b"}},
        {"a ,b", {"a ", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {",a", {"", "a"}},
        {"   ", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a,\r\nb", {"a", "b"}},
        {"", {}},
        {"  Gain  ", {"Gain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> names;
        for (const CString& name : pf::SplitBusChannelNames(c.text))
            names.push_back(std::string(name));
        EXPECT_EQ(names, c.names);
    }
}

// Names past the limit are dropped from the end: of c0 to c299 the last one kept is c254. The
// record stores the channel count in one byte, which can hold no more than 255.
TEST_F(BusTest, AChannelListKeepsAtMost255Names)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "c" + std::to_string(i) + ",";
    const CStringArray names = pf::SplitBusChannelNames(text.c_str());
    ASSERT_EQ(names.size(), 255u);
    EXPECT_EQ(std::string(names.back()), "c254");
}

TEST_F(BusTest, ConnectorsFollowTheChannelLists)
{
    MakeBus("a,b,c", "c,a");
    EXPECT_EQ(Names(m_create->GetChannelNames()), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(m_create->GetInputCount(), 4);
    EXPECT_EQ(std::string(m_create->GetInput(2)->GetName()), "b");
    // Connector rows are two cells apart and start at 3, so input 3 sits at 2 * 3 + 3 = 9 and
    // output 1 below at 5.
    EXPECT_EQ(m_create->GetInput(3)->m_pinY, 9);
    ASSERT_EQ(m_extract->GetOutputCount(), 2);
    EXPECT_EQ(std::string(m_extract->GetOutput(0)->GetName()), "c");
    EXPECT_EQ(m_extract->GetOutput(1)->m_pinY, 5);
    EXPECT_EQ(m_extract->GetOutput(1)->m_pinX, 6);
    EXPECT_EQ(m_extract->GetOutput(1)->GetType(), Template);

    // An empty list leaves only the names input. The three channel inputs are not destroyed but
    // kept as spares, ready for a longer list.
    Rename(m_createNames, m_create, "");
    EXPECT_EQ(m_create->GetInputCount(), 1);
    EXPECT_EQ(m_create->GetSpareCount(), 3);
}

TEST_F(BusTest, PullsFindTheChannelByItsExactName)
{
    MakeBus("gain,level", "Gain,level,other");
    FeedChannel(1, kFloatSourceId, 0.5f);
    FeedChannel(2, kFloatSourceId, 0.25f);
    // The second argument is the output index, and the first is a new number for each pull. Output
    // 0 is named "Gain", which differs from "gain" in case and so reads as 0.
    EXPECT_EQ(m_extract->R2L_GetFloat(1, 0), 0.0f) << "'Gain' does not find 'gain'";
    EXPECT_EQ(m_extract->R2L_GetFloat(2, 1), 0.25f);
    EXPECT_EQ(m_extract->R2L_GetFloat(3, 2), 0.0f) << "a channel the bus does not carry";
    EXPECT_EQ(m_extract->R2L_GetFloat(4, 7), 0.0f) << "beyond the list";
    // An index past the list gives the empty value of the type asked for: 0, null or an empty
    // string.
    EXPECT_EQ(m_extract->R2L_GetFloatArray(5, 7), nullptr);
    EXPECT_EQ(std::string(m_extract->R2L_GetString(6, 7, 0)), "");
}

TEST_F(BusTest, TwoLinksIntoAChannelAreSummed)
{
    MakeBus("a", "a");
    FeedChannel(1, kFloatSourceId, 1.5f);
    FeedChannel(1, kFloatSourceId, 2.0f);
    // 1.5 and 2.0 add up to exactly 3.5, so equality is safe. Asked for as an integer the channel
    // gives 3, and as a boolean true.
    EXPECT_EQ(m_extract->R2L_GetFloat(1, 0), 3.5f);
    EXPECT_EQ(m_extract->R2L_GetInt(2, 0), 3);
    EXPECT_TRUE(m_extract->R2L_GetBoolean(3, 0));
}

// Reading and typing treat a repeated name differently: a pull stops at the first match and gives
// 1.0, not 2.0 or the sum, while a type change goes to both inputs and on to their sources.
TEST_F(BusTest, RepeatedCreateNamesAnswerFromTheFirstAndTypeBoth)
{
    MakeBus("x,x", "x");
    Probe* first = FeedChannel(1, kFloatSourceId, 1.0f);
    Probe* second = FeedChannel(2, kFloatSourceId, 2.0f);
    EXPECT_EQ(m_extract->R2L_GetFloat(1, 0), 1.0f);

    m_create->R2L_BusSetInOutType("x", 40, Mono, 0);
    EXPECT_EQ(m_create->GetInput(1)->GetType(), Mono);
    EXPECT_EQ(m_create->GetInput(2)->GetType(), Mono);
    EXPECT_EQ(first->m_typesPushed, std::vector<int>{Mono});
    EXPECT_EQ(second->m_typesPushed, std::vector<int>{Mono});
}

TEST_F(BusTest, RepeatedExtractNamesReadTheSameChannelAndFireTogether)
{
    MakeBus("x", "x,x");
    FeedChannel(1, kFloatSourceId, 4.0f);
    Probe* left = MakeNamed(m_top, kFloatSinkId, "left");
    Probe* right = MakeNamed(m_top, kFloatSinkId, "right");
    Connect(m_top, m_extract, 0, left, 0);
    Connect(m_top, m_extract, 1, right, 0);
    // Clears what the linking itself may have recorded, so that only trigger 50 is compared below.
    left->m_triggers.clear();
    right->m_triggers.clear();
    EXPECT_EQ(m_extract->R2L_GetFloat(1, 0), 4.0f);
    EXPECT_EQ(m_extract->R2L_GetFloat(2, 1), 4.0f);

    // A bus trigger is matched by channel name, so both outputs called "x" fire, each once and
    // with the same call id.
    m_extract->L2R_BusTriggerId("x", 50, 1);
    EXPECT_EQ(left->m_triggers, std::vector<int>{50});
    EXPECT_EQ(right->m_triggers, std::vector<int>{50});
}

TEST_F(BusTest, ATriggerOnAChannelTravelsAsTheBusTriggerOfItsName)
{
    MakeBus("a,b", "b");
    Probe* sink = MakeNamed(m_top, kFloatSinkId, "sink");
    Connect(m_top, m_extract, 0, sink, 0);
    sink->m_triggers.clear();
    // Input 2 is channel "b", which the extract lists, so id 60 reaches the sink. Input 1 is "a",
    // which it does not list, so id 61 ends at the extract.
    m_create->L2R_TriggerId(60, 2);
    m_create->L2R_TriggerId(61, 1);
    EXPECT_EQ(sink->m_triggers, std::vector<int>{60});
}

TEST_F(BusTest, ALinkedOutputOutlivesItsNameAndComesBackAsTheSameObject)
{
    MakeBus("a,b", "a,b");
    Probe* sink = MakeNamed(m_top, kFreeSinkId, "sink");
    CLink* link = Connect(m_top, m_extract, 1, sink, 0);
    // Kept to check by address that the output is reused later and not created anew.
    COutConnector* second = m_extract->GetOutput(1);

    // The list now has one name, but removing output 1 would break its link, so it stays with a
    // placeholder name until the link goes.
    Rename(m_extractNames, m_extract, "a");
    ASSERT_EQ(m_extract->GetOutputCount(), 2) << "a linked output stays";
    EXPECT_EQ(m_extract->GetOutput(1)->GetType(), Template);
    EXPECT_EQ(std::string(m_extract->GetOutput(1)->m_name), "*not applicable");

    // Removing the last link is enough to drop the surplus output; no new trigger is needed. It
    // moves to the spares.
    Disconnect(link);
    EXPECT_EQ(m_extract->GetOutputCount(), 1);
    EXPECT_EQ(m_extract->GetSpareOutput(0), second);

    Rename(m_extractNames, m_extract, "a,b");
    ASSERT_EQ(m_extract->GetOutputCount(), 2);
    EXPECT_EQ(m_extract->GetOutput(1), second);
    EXPECT_EQ(m_extract->GetSpareCount(), 0);
    EXPECT_EQ(std::string(second->m_name), "b");
}

TEST_F(BusTest, SpareInputsAreReachedBehindTheInputs)
{
    MakeBus("a,b", "a");
    // Taken before the list shrinks, while the connector is still input 2.
    CInConnector* spare = m_create->GetInput(2);
    Rename(m_createNames, m_create, "a");
    EXPECT_EQ(m_create->GetInputCount(), 2);
    EXPECT_EQ(m_create->GetInputConnector(1), m_create->GetInput(1));
    // Indices continue from the inputs into the spares: with two inputs, index 2 is the first
    // spare. Past the spares, or below 0, the result is null.
    EXPECT_EQ(m_create->GetInputConnector(2), spare);
    EXPECT_EQ(m_create->GetInputConnector(3), nullptr);
    EXPECT_EQ(m_create->GetInputConnector(-1), nullptr);
}

TEST_F(BusTest, AMonoUseOfAChannelTypesItsSourceAndLettingGoReturnsItToStream)
{
    MakeBus("a", "a");
    Probe* feed = FeedChannel(1, kFloatSourceId);
    feed->m_typesPushed.clear();
    Probe* sink = MakeNamed(m_top, kMonoSinkId, "sink");
    // Linking a mono sink sends the type upstream: from the extract's output to the create's input
    // of the same channel, and from there to the source.
    CLink* link = Connect(m_top, m_extract, 0, sink, 0);
    EXPECT_EQ(m_extract->GetOutput(0)->GetType(), Mono);
    EXPECT_EQ(m_create->GetInput(1)->GetType(), Mono);
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(feed->m_typesPushed.empty());
    EXPECT_EQ(feed->m_typesPushed.back(), Mono);

    Disconnect(link);
    EXPECT_EQ(m_extract->GetOutput(0)->GetType(), Template);
    // Once nothing uses the channel the two ends differ: the extract's output returns to Template,
    // the create's input to Stream, which is also what the source is told.
    EXPECT_EQ(m_create->GetInput(1)->GetType(), Stream);
    EXPECT_EQ(feed->m_typesPushed.back(), Stream);
}

TEST_F(BusTest, AStreamOutputCopiesItsChannelIntoItsSlotAtStageOne)
{
    MakeBus("a", "a");
    Probe* source = FeedChannel(1, kMonoSourceId);
    source->m_offset = 0x30;
    int counter = 0x80;
    // The slot is taken at the counter's current value, 0x80, and the counter then moves on by
    // 0x10. A second call with the same pass id, 11, must not take another.
    m_extract->R2L_AllocateOffsets(11, counter, 0);
    EXPECT_EQ(counter, 0x90) << "one slot per output";
    EXPECT_EQ(m_extract->R2L_GetOffset(0), 0x80);
    m_extract->R2L_AllocateOffsets(11, counter, 0);
    EXPECT_EQ(counter, 0x90) << "once per pass";

    pf::CodeSink code = pf::CodeSink::Growable();
    m_extract->R2L_Compile(11, nullptr, 1, code, 0);
    // The source's offset 0x30 and the output's slot 0x80 both appear in the expected code, each
    // as four bytes with the lowest first.
    const std::vector<uint8_t> expected = {0x0F, 0x28, 0x85, 0x30, 0, 0, 0,
                                           0x0F, 0x29, 0x85, 0x80, 0, 0, 0};
    EXPECT_EQ(code.Bytes(), expected);
    EXPECT_EQ(source->m_compiles, std::vector<int>{1});

    pf::CodeSink other = pf::CodeSink::Growable();
    // At stage 2 the extract adds no code. A separate sink makes this visible, as the first
    // already holds the copy.
    m_extract->R2L_Compile(11, nullptr, 2, other, 0);
    EXPECT_TRUE(other.Bytes().empty());
}

TEST_F(BusTest, TheTwoPhaseInitialisationMarksChannelsInUse)
{
    MakeBus("a,b,c", "b");
    Probe* a = FeedChannel(1, kMonoSourceId);
    Probe* b = FeedChannel(2, kMonoSourceId);
    Probe* c = FeedChannel(3, kMonoSourceId);
    // A second extract on the same bus lists all three channels, so that a and c are reached too;
    // m_extract asks for b alone.
    auto* everything = MakeAs<CInstBusExtract>(m_top, 200);
    Probe* names = MakeNamed(m_top, kStringSourceId, "names");
    names->m_string = "a,b,c";
    Connect(m_top, names, 0, everything, 0);
    Connect(m_top, m_create, 0, everything, 1);

    CInitDataContext context;
    context.Reset(20);
    // In the first phase the extract marks the channels it reads as in use. The call is repeated
    // with the same pass id.
    m_extract->R2L_InitData(20, &context, 0);
    m_extract->R2L_InitData(20, &context, 0);
    context.m_bFirstPhase = 0;
    everything->R2L_InitData(20, &context, 0);
    // The sources of a and c are initialised as inactive, because no extract asked for them in the
    // first phase; b is active each time.
    EXPECT_TRUE(a->m_initActive == std::vector<int>{0});
    EXPECT_TRUE(b->m_initActive == (std::vector<int>{1, 1}));
    EXPECT_TRUE(c->m_initActive == std::vector<int>{0});
    // The flag is 1 again afterwards, although a and c were initialised with 0, so it does not
    // leak to whoever uses the context next.
    EXPECT_EQ(context.m_bActive, 1);
}

TEST_F(BusTest, SetWidthKeepsAtLeastSixAndMovesThePins)
{
    MakeBus("a", "a,b");
    // The stored width is the argument less 2, but at least 6: 7 would give 5 and becomes 6, and
    // 10.5 gives 8.5. Pins on the right edge follow with the fraction dropped, so 8.5 puts them at
    // 8.
    m_extract->SetWidth(7.0f, 0.0f);
    EXPECT_EQ(m_extract->GetWidth(), 6.0f);
    m_extract->SetWidth(10.5f, 0.0f);
    EXPECT_EQ(m_extract->GetWidth(), 8.5f);
    EXPECT_EQ(m_extract->GetOutput(0)->m_pinX, 8);
    EXPECT_EQ(m_extract->GetOutput(1)->m_pinX, 8);
    m_create->SetWidth(12.0f, 0.0f);
    EXPECT_EQ(m_create->GetOutput(0)->m_pinX, 10);
    EXPECT_TRUE(m_create->IsResizable());
}

TEST_F(BusTest, ExtentsCoverTheChannelRows)
{
    MakeBus("a,b,c", "a,b,c,d");
    m_extract->m_gridX = 10;
    m_extract->m_gridY = 4;
    int x = 0, y = 0, w = 0, h = 0;
    m_extract->GetExtent(x, y, w, h, 2.0f);
    // The extent reaches one cell beyond the body on the left and right, and its height is two
    // cells per row plus 3. At zoom 2: x (10 - 1) * 2 = 18, width (6 + 2) * 2 = 16, height (4 * 2
    // + 3) * 2 = 22.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({18, 8, 16, 22}));
    CInstBusCreate* lone = MakeAs<CInstBusCreate>(m_top, 134, 1, 1);
    lone->GetExtent(x, y, w, h, 1.0f);
    // Without a channel string only the names input makes a row, so the height is 2 + 3 = 5.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 1, 8, 5}));
}

TEST_F(BusTest, TheRecordKeepsCountAndWidth)
{
    MakeBus("a,b,c", "a,b");
    // 11 less 2 is stored as 9, which must come back together with the matching pin position.
    m_extract->SetWidth(11.0f, 0.0f);
    auto* extract = dynamic_cast<CInstBusExtract*>(RoundTrip(m_extract, m_top));
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(extract->GetOutputCount(), 2);
    EXPECT_EQ(extract->GetWidth(), 9.0f);
    EXPECT_EQ(extract->GetOutput(1)->m_pinX, 9);
    EXPECT_EQ(extract->GetOutput(1)->GetType(), Template);
    auto* create = dynamic_cast<CInstBusCreate*>(RoundTrip(m_create, m_top));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->GetInputCount(), 4);
}

TEST_F(BusTest, AFileBeforeVersion91KeepsTheWidthSix)
{
    // The record is a one-byte channel count, followed from version 91 on by the width as a float.
    // Reading a width from an older record would run past its end.
    for (WORD version : {WORD(90), WORD(91)}) {
        SCOPED_TRACE(version);
        CMemFile file;
        {
            CArchive out(&file, CArchive::store);
            out << BYTE(2);
            if (version >= 91)
                out << 9.5f;
            // Closing flushes the archive's buffer into the file; only then can the file be
            // rewound and read.
            out.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        auto* extract = MakeAs<CInstBusExtract>(m_top, 200);
        extract->LoadData(in, version);
        EXPECT_EQ(extract->GetWidth(), version >= 91 ? 9.5f : 6.0f);
        EXPECT_EQ(extract->GetOutputCount(), 2);
    }
}

// A NaN fails every ordered comparison, so a plain range limit might let it through; it is
// replaced by the smallest width, 6. A finite width that is too large is cut to 250.
TEST_F(BusTest, AStoredWidthThatIsNotANumberIsReplaced)
{
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        out << BYTE(1) << std::numeric_limits<float>::quiet_NaN();
        // The second record follows directly, so the create loads correctly only if the extract
        // reads exactly its own count and width.
        out << BYTE(1) << 1e30f;
        out.Close();
    }
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    auto* extract = MakeAs<CInstBusExtract>(m_top, 200);
    extract->LoadData(in, 94);
    EXPECT_EQ(extract->GetWidth(), 6.0f);
    auto* create = MakeAs<CInstBusCreate>(m_top, 134);
    create->LoadData(in, 94);
    EXPECT_EQ(create->GetWidth(), 250.0f);
}

TEST_F(BusTest, NamesAndHelp)
{
    MakeBus("a", "a");
    EXPECT_EQ(std::string(m_extract->GetTypeName()), "Bus Extract");
    EXPECT_EQ(std::string(m_create->GetTypeName()), "Bus Create");
    // The help texts are compared whole, including the line break inside the second one.
    EXPECT_EQ(std::string(m_extract->GetHelpText()),
              "Allows you to extract data from a bus. A comma separated input string determines "
              "which channels you extract from the bus and in what order");
    EXPECT_EQ(std::string(m_create->GetHelpText()),
              "Allows you to combine several channels of data into just one. This can greatly "
              "simplify a schematic as data can be passed in just a single bus link.\nThe "
              "channels are defined by a comma separated string which provides a name for each "
              "channel. You can extract data from a bus using the Bus Extract component");
}

} // namespace
} // namespace pf_test
