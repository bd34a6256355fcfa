// The value bases through the Float component (and the variables through
// String, Float and Int): the stored form by version, the pull cache, the
// announcement of edits, upstream triggers, changes from the control
// module, the property toggle and the variables seen through a Ref.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "core/module/ModulePointer.h"

namespace pf_data_test {
namespace {

using ValueBase = DataTest;

// Every row is one stored layout. Version 3 holds the value alone and loads with width 10, version
// 4 puts the width in front, 53 adds one byte that gives both the property flag and a link, and
// from 54 on a second byte says by itself whether a link follows. In the row for 61 the bytes 0
// and 1 therefore load as no property but a link.
TEST_F(ValueBase, StoredFormOfEachVersionReadsItsFields)
{
    struct Case {
        WORD version;
        Bytes own;
        float width;
        bool property;
        bool link;
        // The two counts are compared only in rows with a link; in the others they stay 0 and are
        // not looked at.
        size_t items;
        size_t orders;
    };
    // Version 54 stores two items of four values and no orders, without
    // counts; 61 and the current version store the counts.
    const Case cases[] = {
        {3, Bytes().F32(2.5f), 10.0f, false, false, 0, 0},
        {4, Bytes().F32(7).F32(2.5f), 7.0f, false, false, 0, 0},
        {53, Bytes().F32(7).U8(1).F32(2.5f), 7.0f, true, true, 0, 0},
        {54, Bytes().F32(7).U8(1).U8(1).Append(LayoutOf(54)).F32(2.5f), 7.0f, true, true, 2, 0},
        {61, Bytes().F32(7).U8(0).U8(1).Append(LayoutOf(61)).F32(2.5f), 7.0f, false, true, 2, 2},
        {94, Bytes().F32(7).U8(1).U8(1).Append(LayoutOf(94)).F32(2.5f), 7.0f, true, true, 2, 2},
        {94, Bytes().F32(12).U8(0).U8(0).F32(2.5f), 12.0f, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        auto* value = LoadRecord<CInstFloat>(11, c.own, c.version);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->m_boxWidth, c.width);
        EXPECT_EQ(value->m_bProperty, c.property);
        EXPECT_EQ(value->GetValue(), 2.5f);
        EXPECT_EQ(value->m_valueText, "2.5");
        // An assertion, because a mismatch has to end the test before the block below goes through
        // a null link.
        ASSERT_EQ(value->m_pPropertiesLink != nullptr, c.link);
        if (c.link) {
            // No control module: its resource is not registered.
            EXPECT_EQ(value->m_pPropertiesLink->GetModule(), nullptr);
            EXPECT_EQ(value->m_pPropertiesLink->GetPanelItems().size(), c.items);
            EXPECT_EQ(value->m_pPropertiesLink->GetPanelOrders().size(), c.orders);
        }
        // Saving is compared byte for byte only for rows already in the current layout. An older
        // row, such as version 3 without a width, is checked by its loaded fields alone.
        if (c.version == pf::kSchematicFormatVersion) {
            EXPECT_EQ(SavedEntry(value), EntryOf(11, c.own).Data());
        }
        ExpectEveryCutRefused(11, c.own, c.version);
    }
}

// The counts are covered by the test above; this one looks at the contents. It reads the second
// item, which comes out right only if the first was read at its full length.
TEST_F(ValueBase, StoredPanelItemValuesComeBack)
{
    auto* value = LoadRecord<CInstFloat>(11, Bytes().F32(7).U8(1).U8(1).Append(LayoutOf(94)).F32(0), 94);
    ASSERT_NE(value, nullptr);
    const auto& items = value->m_pPropertiesLink->GetPanelItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].x, 2.0f);
    EXPECT_EQ(items[1].panelHeight, 40);
    EXPECT_EQ(items[1].viewHeight, 6.0f);
    EXPECT_EQ(value->m_pPropertiesLink->GetPanelOrders(), (std::vector<short>{7, 8}));
}

// The steps run in order on one component and build on each other, with the pull count as a
// running total. The source hands out 5, 6 and 7 in turn, so stamp 102 gives 5, its repeat still
// gives 5, and 103 gives 6. The 7 is left over and would show up if a step pulled once too often.
TEST_F(ValueBase, PullCacheRereadsTheInputOnlyForANewStampDuringAFanOut)
{
    auto* value = Add<CInstFloat>(11);
    ValueSource* source = NewSource(Float);
    source->m_floats = {5, 6, 7};
    Wire(source, 0, value, 0);
    // Prepares the first step: stamp 100 then counts as the component's own last trigger, and the
    // request is answered with the stored 0 although a fan-out is under way.
    value->m_lastSentStamp = 100;

    struct Step {
        const char* what;
        bool fanOut;
        int stamp;
        float answer;
        size_t pulls; // of the source so far
    };
    const Step steps[] = {
        {"own last trigger's stamp", true, 100, 0.0f, 0},
        {"no fan-out under way", false, 101, 0.0f, 0},
        {"new stamp during a fan-out", true, 102, 5.0f, 1},
        {"the same stamp again", true, 102, 5.0f, 1},
        {"the next stamp", true, 103, 6.0f, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Raised and lowered around the one request, so that each step starts from the same depth
        // and the second step really runs outside a fan-out.
        if (step.fanOut)
            m_synth.RaiseFanOutDepth();
        const float answer = value->R2L_GetFloat(step.stamp, 0);
        if (step.fanOut)
            m_synth.LowerFanOutDepth();
        EXPECT_EQ(answer, step.answer);
        EXPECT_EQ(source->m_pullStamps.size(), step.pulls);
        // The stamp is noted even when the input is not read: after the first two steps it is 100
        // and then 101, with no pull made.
        EXPECT_EQ(value->m_lastPulledStamp, step.stamp);
    }
    // The source is asked with the caller's stamp unchanged, and stamps 100 and 101 never reach
    // it.
    EXPECT_EQ(source->m_pullStamps, (std::vector<int>{102, 103}));
    EXPECT_EQ(value->m_valueText, "6");
}

TEST_F(ValueBase, UnlinkedOrRootlessValuesFollowTheCacheRulesToo)
{
    // Unlinked: a fan-out finds nothing to re-read.
    auto* unlinked = Add<CInstFloat>(11);
    unlinked->SetValue(3.0f);
    m_synth.RaiseFanOutDepth();
    // Stamp 7 is new and a fan-out is under way, so only the missing wire keeps the 3.
    EXPECT_EQ(unlinked->R2L_GetFloat(7, 0), 3.0f);
    m_synth.LowerFanOutDepth();

    // Outside an engine every new stamp re-reads the input.
    CInstCustom module(nullptr, nullptr, GetSymbol(1), 0, 0);
    auto* value = MakeAs<CInstFloat>(&module, 11);
    auto* source = new ValueSource(nullptr, &module, GetSymbol(11), 0, 0);
    // The source is constructed directly, so it is put into the module's content by hand before it
    // is wired.
    module.GetContent()->AddInst(source);
    source->m_floats = {4, 8};
    Wire(source, 0, value, 0);
    EXPECT_EQ(value->R2L_GetFloat(1, 0), 4.0f);
    // The repeated stamp is still answered from the cache. No fan-out depth is raised here, so
    // stamp 2 shows that a new stamp alone is enough to fetch the 8.
    EXPECT_EQ(value->R2L_GetFloat(1, 0), 4.0f);
    EXPECT_EQ(value->R2L_GetFloat(2, 0), 8.0f);
    EXPECT_EQ(source->m_pullStamps, (std::vector<int>{1, 2}));
}

// Each edit sends two triggers, one into the control and one downstream. The test pairs them by
// index, so the counts are asserted before the loop reads them.
TEST_F(ValueBase, EditedTextsAnnounceEachChangeWithNewStamps)
{
    // Has to come before CloseEdit, which loads the control module into the link; with no such
    // module registered the link would stay empty.
    ScopedControlModule control(184);
    auto* value = Add<CInstFloat>(11);
    TriggerProbe* downstream = NewProbe(Float);
    Wire(value, 0, downstream, 0);
    // CloseEdit toggles the property flag, here from off to on, and makes the link through which
    // the control is reached.
    value->CloseEdit();
    ASSERT_TRUE(value->m_bProperty);
    const ControlProbes probes = ProbeControl(value, Float);

    // An id drawn before the edits serves as the lower bound: stamps drawn later have to be
    // greater.
    const int before = m_synth.NextCallId();
    for (const char* text : {"1", "12", "123"})
        value->ApplyEditedText(text);
    EXPECT_EQ(value->GetValue(), 123.0f);
    EXPECT_EQ(value->m_valueText, "123");
    ASSERT_EQ(downstream->m_triggers.size(), 3u);
    ASSERT_EQ(probes.input->m_triggers.size(), 3u);
    std::set<int> stamps;
    for (size_t i = 0; i < 3; ++i) {
        // The control is refreshed first, then the change goes out, each
        // with a stamp of its own.
        EXPECT_LT(probes.input->m_triggers[i].stamp, downstream->m_triggers[i].stamp);
        EXPECT_EQ(downstream->m_triggers[i].pin, 0);
        stamps.insert(probes.input->m_triggers[i].stamp);
        stamps.insert(downstream->m_triggers[i].stamp);
    }
    // The set drops duplicates, so three edits with two stamps each leave six entries only if no
    // stamp was used twice.
    EXPECT_EQ(stamps.size(), 6u);
    // The set is sorted, so if its first stamp is above the bound, all six are.
    EXPECT_GT(*stamps.begin(), before);
    // The stamp kept is that of the downstream trigger, not of the control refresh before it. It
    // is the one the pull cache and OnEditChange compare with to recognise the component's own
    // change.
    EXPECT_EQ(value->m_lastSentStamp, downstream->m_triggers.back().stamp);

    // While the component writes its own text nothing is announced.
    value->m_bSilent = true;
    value->ApplyEditedText("4");
    value->m_bSilent = false;
    // The silent edit still changes the value; it is the two triggers that are held back.
    EXPECT_EQ(value->GetValue(), 4.0f);
    EXPECT_EQ(downstream->m_triggers.size(), 3u);
    EXPECT_EQ(probes.input->m_triggers.size(), 3u);
}

// A trigger from upstream does not use the pull cache: stamp 500 sent twice pulls twice, giving
// 1.5 and then 2.5. Unlike an edit it draws no new stamps, so the control and the downstream
// component both receive the 500.
TEST_F(ValueBase, UpstreamTriggersPassOnWithTheirStampAndRepaintOnlyWhileShown)
{
    ScopedControlModule control(184);
    auto* value = Add<CInstFloat>(11, 20, 30);
    ValueSource* source = NewSource(Float);
    source->m_floats = {1.5f, 2.5f, 3.5f};
    TriggerProbe* downstream = NewProbe(Float);
    Wire(source, 0, value, 0);
    Wire(value, 0, downstream, 0);
    value->CloseEdit();
    const ControlProbes probes = ProbeControl(value, Float);
    m_top->SetZoom(8.0f);
    // The origin differs from zero in both directions, so the area check below notices if the 16
    // or the 8 is not subtracted.
    m_top->SetViewOrigin(16.0f, 8.0f);

    value->L2R_TriggerId(500, 0);
    value->L2R_TriggerId(500, 0);
    EXPECT_EQ(value->GetValue(), 2.5f);
    EXPECT_EQ(value->m_valueText, "2.5");
    EXPECT_EQ(value->m_lastSentStamp, 500);
    EXPECT_EQ(source->m_pullStamps, (std::vector<int>{500, 500}));
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{500, 500}));
    EXPECT_EQ(probes.input->Stamps(), (std::vector<int>{500, 500}));
    ASSERT_EQ(m_synth.m_redraws.size(), 2u);
    // The box at the shown module's zoom, less its view origin.
    int x = 0, y = 0, width = 0, height = 0;
    value->GetExtent(x, y, width, height, 8.0f);
    const Gdiplus::Rect& area = m_synth.m_redraws[0].area;
    EXPECT_FALSE(m_synth.m_redraws[0].whole);
    EXPECT_EQ(area.X, x - 16);
    EXPECT_EQ(area.Y, y - 8);
    EXPECT_EQ(area.Width, width);
    EXPECT_EQ(area.Height, height);

    // With another module shown the value still pulls 3.5 and passes 501 on, but asks for no
    // repaint, so the count stays at 2.
    m_synth.m_pShownModule = m_synth.m_pRootModule;
    value->L2R_TriggerId(501, 0);
    EXPECT_EQ(value->GetValue(), 3.5f);
    EXPECT_EQ(downstream->Stamps().back(), 501);
    EXPECT_EQ(m_synth.m_redraws.size(), 2u);
}

TEST_F(ValueBase, ChangesFromTheControlAreTakenOncePerStamp)
{
    // A link without a control module has no value to give.
    auto* bare = Add<CInstFloat>(11);
    bare->SetValue(3.0f);
    bare->CloseEdit();
    bare->OnEditChange(599, 0);
    EXPECT_EQ(bare->GetValue(), 3.0f);
    // The refused change leaves no trace: the last sent stamp keeps its initial -1 instead of
    // becoming 599.
    EXPECT_EQ(bare->m_lastSentStamp, -1);

    ScopedControlModule control(184);
    auto* value = Add<CInstFloat>(11);
    TriggerProbe* downstream = NewProbe(Float);
    Wire(value, 0, downstream, 0);

    // Without a link the change is ignored.
    value->OnEditChange(600, 0);
    EXPECT_TRUE(downstream->m_triggers.empty());

    value->CloseEdit();
    const ControlProbes probes = ProbeControl(value, Float);
    probes.output->m_float = 7.25f;
    // Counted here because the steps above may already have asked for repaints; only the one
    // caused by the control's change matters.
    const size_t redraws = m_synth.m_redraws.size();

    probes.output->Fire(601);
    EXPECT_EQ(value->GetValue(), 7.25f);
    EXPECT_EQ(value->m_valueText, "7.25");
    EXPECT_EQ(value->m_lastSentStamp, 601);
    EXPECT_EQ(probes.output->m_pullStamps, (std::vector<int>{601}));
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{601}));
    // Nothing goes back into the control.
    EXPECT_TRUE(probes.input->m_triggers.empty());
    EXPECT_EQ(m_synth.m_redraws.size(), redraws + 1);

    // The component's own last stamp is not taken again.
    probes.output->m_float = 9.0f;
    probes.output->Fire(601);
    // The 9 would show if the control were read again. Stamp 601 equals the last sent stamp, so
    // the change is dropped before the pull.
    EXPECT_EQ(value->GetValue(), 7.25f);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);
}

TEST_F(ValueBase, PropertyToggleLoadsTheControlWhenItsResourceExists)
{
    // No control module registered: the flag toggles, a link is made,
    // nothing is loaded and nothing is shown.
    auto* bare = Add<CInstFloat>(11);
    bare->CloseEdit();
    EXPECT_TRUE(bare->GetEditFlag());
    ASSERT_NE(bare->GetEditValue(), nullptr);
    EXPECT_EQ(bare->GetEditValue()->GetModule(), nullptr);
    bare->CloseEdit();
    EXPECT_FALSE(bare->GetEditFlag());
    EXPECT_NE(bare->GetEditValue(), nullptr);
    EXPECT_TRUE(Messages().empty());

    ScopedControlModule control(184);
    auto* value = Add<CInstFloat>(11);
    value->CloseEdit();
    ASSERT_TRUE(value->GetEditFlag());
    // Kept to show that switching the property off and on again leaves the same module in place
    // rather than loading another.
    CInstCustom* module = value->GetEditValue()->GetModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->m_caption, "EditControl");
    EXPECT_EQ(module->GetRoot(), &m_synth);
    const ControlProbes probes = ProbeControl(value, Float);

    value->CloseEdit(); // off: silent, the link and module stay
    EXPECT_FALSE(value->GetEditFlag());
    EXPECT_EQ(value->GetEditValue()->GetModule(), module);
    EXPECT_TRUE(probes.input->m_triggers.empty());
    value->CloseEdit(); // on again: the control is refreshed
    EXPECT_TRUE(value->GetEditFlag());
    ASSERT_EQ(probes.input->m_triggers.size(), 1u);
    EXPECT_EQ(probes.input->m_triggers[0].pin, 0);
    // Refreshes the control without touching the property flag, hence one more trigger at its
    // input.
    value->GetBuiltInModuleValue();
    EXPECT_EQ(probes.input->m_triggers.size(), 2u);

    // The module's walk releases the control unless the editor holds it.
    value->GetEditValue()->m_editorHold = 1;
    m_top->UpdateBuiltInModules();
    EXPECT_EQ(value->GetEditValue()->GetModule(), module);
    value->GetEditValue()->m_editorHold = 0;
    m_top->UpdateBuiltInModules();
    // The link outlives its module. From here on the module pointer taken above is not used again;
    // only the link is asked.
    EXPECT_EQ(value->GetEditValue()->GetModule(), nullptr);
    m_top->CreateBuiltInModules();
    EXPECT_NE(value->GetEditValue()->GetModule(), nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ValueBase, UndoRecordsAndEditItemsCarryTheValueText)
{
    auto* value = Add<CInstFloat>(11);
    TriggerProbe* downstream = NewProbe(Float);
    Wire(value, 0, downstream, 0);

    CPtrArray none;
    // An empty record is no edit: the text stays empty and nothing is announced.
    value->OnEditDone(&none);
    EXPECT_TRUE(downstream->m_triggers.empty());
    EXPECT_EQ(value->m_valueText, "");

    CString five = "5";
    // The record carries the address of a string, not its text, so the string has to live until
    // OnEditDone returns.
    CPtrArray record{&five};
    value->OnEditDone(&record);
    EXPECT_EQ(value->GetValue(), 5.0f);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);

    const CPtrArray items = value->GetEditItems();
    ASSERT_EQ(items.size(), 1u);
    // The item is the address of the component's own text, not a copy, so whoever holds it sees
    // later edits too.
    EXPECT_EQ(items[0], &value->m_valueText);

    value->SetEditText("6.5");
    EXPECT_EQ(value->GetValue(), 6.5f);
    EXPECT_EQ(downstream->m_triggers.size(), 2u);
}

// SetWidth takes the whole width, which is four squares more than the box, and keeps the box
// between 1 and 250. The output pin stands at the whole squares of the box plus 2: 14.9 gives a
// box of 10.9 and column 12, while 1000 would give 996, is held at 250 and puts the pin at 252.
TEST_F(ValueBase, WidthsStayWithinTheBoxLimits)
{
    struct Case {
        float width;
        float box;
        int pinColumn;
    };
    const Case cases[] = {
        {3, 1, 3}, {5, 1, 3}, {14, 10, 12}, {14.9f, 10.9f, 12}, {1000, 250, 252},
        {NAN, 1, 3}, {-INFINITY, 1, 3}, {INFINITY, 250, 252},
    };
    auto* value = Add<CInstFloat>(11, 2, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        value->SetWidth(c.width, 0.0f);
        EXPECT_EQ(value->m_boxWidth, c.box);
        EXPECT_EQ(value->m_outputs[0]->m_pinX, c.pinColumn);
        EXPECT_EQ(value->m_outputs[0]->m_index, 0);
        int x = 0, y = 0, width = 0, height = 0;
        value->GetExtent(x, y, width, height, 2.0f);
        EXPECT_EQ(x, 2);  // (grid x 2 + symbol x -1) x 2
        EXPECT_EQ(y, 8);  // (grid y 5 + symbol y -1) x 2
        // The same four squares are added back before scaling, and the fraction is cut off: a box
        // of 10.9 gives 14.9 x 2 = 29.8, so 29.
        EXPECT_EQ(width, int((c.box + 4) * 2));
        EXPECT_EQ(height, 8);
    }
    // A stored width that is not a number loads as the narrowest box.
    auto* loaded = LoadRecord<CInstFloat>(11, Bytes().F32(NAN).U8(0).U8(0).F32(1), 94);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_boxWidth, 1.0f);
}

// ---------------------------------------------------------------------------
// Variables

TEST_F(ValueBase, VariablesAreTheTypeIds117To119)
{
    struct Case {
        short typeId;
        bool variable;
    };
    // Ids 88, 11 and 29 are the plain String, Float and Int: same classes as the variables, but
    // without the flag and the front panel.
    const Case cases[] = {{117, true}, {118, true}, {119, true}, {88, false}, {11, false}, {29, false}};
    for (const Case& c : cases) {
        auto* value = Add<CInstValueBase>(c.typeId);
        EXPECT_EQ(value->m_bVariable, c.variable) << c.typeId;
        EXPECT_EQ(value->HasFrontPanel(), c.variable) << c.typeId;
    }
    EXPECT_NE(Add<CInstString>(117), nullptr);
    EXPECT_NE(Add<CInstFloat>(118), nullptr);
    EXPECT_NE(Add<CInstInt>(119), nullptr);
}

// Sets up a module whose variables are mixed with plain values, and a Ref that follows it and is
// made the current reference. Variables then work on the Ref's items, while their own fields keep
// the values set here, so the tests can tell the two stores apart.
class ValueBaseVariables : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        m_module = NewModule(m_top, 0, 0);
        m_string = MakeAs<CInstString>(m_module, 117);
        // A plain Float between two variables, like the plain String further down, so that
        // numbering by position among all values would give wrong indexes.
        MakeAs<CInstFloat>(m_module, 11);
        m_float = MakeAs<CInstFloat>(m_module, 118);
        m_plain = MakeAs<CInstString>(m_module, 88);
        m_int = MakeAs<CInstInt>(m_module, 119);
        // The values are set before the Ref follows the module, so its items start out as "a",
        // "2.5" and "7".
        m_string->SetValue("a");
        m_float->SetValue(2.5f);
        m_int->SetValue(7);
        m_plain->SetValue("plain");
        // A Ref following the module, as the window shows it when the
        // module is entered through the Ref.
        CInstBase* pointer = Make(m_module, 121);
        m_ref = MakeAs<CInstModuleProxy>(m_module, 120);
        Connect(m_module, pointer, 0, m_ref, 0, false);
        m_module->HasFrontPanel();
        m_ref->FollowModule();
        m_synth.m_pCurrentReference = m_ref;
        // With a base of 0 the variables meet items 0, 1 and 2 of the Ref; a test moves the base
        // to reach past them.
        m_synth.m_itemBase = 0;
    }
    CString ItemText(int index) const
    {
        auto* item = dynamic_cast<CGuiItemBase*>(m_ref->GetItem(index));
        return item ? item->GetName() : CString("<none>");
    }

    CInstCustom* m_module = nullptr;
    CInstString* m_string = nullptr;
    CInstFloat* m_float = nullptr;
    CInstString* m_plain = nullptr;
    CInstInt* m_int = nullptr;
    CInstModuleProxy* m_ref = nullptr;
};

TEST_F(ValueBaseVariables, TheModuleNumbersItsVariables)
{
    EXPECT_EQ(m_string->m_variableIndex, 0);
    EXPECT_EQ(m_float->m_variableIndex, 1);
    EXPECT_EQ(m_int->m_variableIndex, 2);
    // Five values stand in the module, but only the three variables are counted.
    EXPECT_EQ(m_module->GetNumberCount(), 3);
    ASSERT_EQ(m_ref->GetItemCount(), 3);
    EXPECT_EQ(ItemText(0), "a");
    EXPECT_EQ(ItemText(1), "2.5");
    EXPECT_EQ(ItemText(2), "7");
}

// Each write is checked on both sides, in the Ref's item and in the component's own text. Reads
// use a new stamp every time, so that no answer can come from an earlier request with the same
// stamp.
TEST_F(ValueBaseVariables, SeenThroughARefTheyReadAndWriteItsItems)
{
    TriggerProbe* downstream = NewProbe(Float, m_module);
    Wire(m_float, 0, downstream, 0);

    EXPECT_EQ(m_string->R2L_GetString(1, 0, 0), "a");
    m_string->ApplyEditedText("b");
    EXPECT_EQ(ItemText(0), "b");
    EXPECT_EQ(m_string->m_valueText, "a");
    EXPECT_EQ(m_string->R2L_GetString(2, 0, 0), "b");

    m_float->ApplyEditedText("9");
    EXPECT_EQ(ItemText(1), "9");
    EXPECT_EQ(m_float->m_valueText, "2.5");
    EXPECT_EQ(m_float->GetValue(), 2.5f);
    // The edit is announced downstream although the component's own value stays at 2.5.
    EXPECT_EQ(downstream->m_triggers.size(), 1u);

    // A plain String keeps its own text.
    m_plain->ApplyEditedText("own");
    EXPECT_EQ(m_plain->R2L_GetString(3, 0, 0), "own");

    // Items the Ref does not have: "null", and writes go nowhere.
    m_synth.m_itemBase = 5;
    EXPECT_EQ(m_string->R2L_GetString(4, 0, 0), "null");
    m_string->ApplyEditedText("lost");
    EXPECT_EQ(m_string->m_valueText, "a");
    // ItemText asks the Ref by its own index and ignores the base, so it shows that the lost text
    // did not land in item 0.
    EXPECT_EQ(ItemText(0), "b");

    // Without the Ref they are themselves again.
    m_synth.m_pCurrentReference = nullptr;
    EXPECT_EQ(m_string->R2L_GetString(5, 0, 0), "a");
    m_int->ApplyEditedText("8");
    EXPECT_EQ(m_int->GetValue(), 8);
    // The other direction: without the current reference the edit changes the component itself and
    // the Ref's item keeps the 7.
    EXPECT_EQ(ItemText(2), "7");
}

// ---------------------------------------------------------------------------
// A trigger delivered on a worker thread (as Trigger Thread delivers) is
// passed on on that thread, and its repaint request reaches the engine root
// from there.
using ValueBaseThreads = DataTest;

TEST_F(ValueBaseThreads, UpstreamTriggersPassOnOnTheDeliveringThread)
{
    auto* value = Add<CInstInt>(29);
    ValueSource* source = NewSource(Int);
    source->m_int = 42;
    TriggerProbe* downstream = NewProbe(Int);
    Wire(source, 0, value, 0);
    Wire(value, 0, downstream, 0);

    std::thread::id worker;
    {
        // The worker needs the graph mutex while this thread waits for it in join. The mutex is
        // given up for the whole block, since otherwise each thread would wait for the other; the
        // join therefore has to stay inside the braces.
        pf::GraphMutexReleaseScope release;
        std::thread thread([&] {
            std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
            // Written by the worker and read only after join has returned, so the variable needs
            // no lock of its own.
            worker = std::this_thread::get_id();
            source->Fire(700);
        });
        thread.join();
    }
    EXPECT_EQ(value->GetValue(), 42);
    ASSERT_EQ(downstream->m_triggers.size(), 1u);
    EXPECT_EQ(downstream->m_triggers[0].stamp, 700);
    EXPECT_EQ(downstream->m_triggers[0].thread, worker);
    ASSERT_EQ(m_synth.m_redraws.size(), 1u);
    // The repaint request is recorded with the thread that made it, which shows that it was not
    // handed over to the test's thread first.
    EXPECT_EQ(m_synth.m_redraws[0].thread, worker);
}

} // namespace
} // namespace pf_data_test
