// The properties link, with a hand-built control module: Float In/Out,
// Trigger In/Out, String Ins for the owner's texts, and a View wireless
// input "Properties" feeding a GUI Object, the panel item whose layout the
// link keeps.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/PanelTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

constexpr short kFloatInId = 3;
constexpr short kFloatOutId = 5;
constexpr short kStringInId = 2;
constexpr short kTriggerInId = 112;
constexpr short kTriggerOutId = 113;

class PropertiesLink : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_owner = MakeAs<OwnerStub>(m_top, kValueBoxId, 4, 4);
        m_owner->m_caption = "Cutoff";
        m_owner->m_value = 2.5f;
    }
    void TearDown() override
    {
        delete m_detached;
        PanelTest::TearDown();
    }

    // The control module: inputs Float (0), Trigger (1); outputs Float (0),
    // Trigger (1); Float In -> Float Out, Trigger In -> Trigger Out, and the
    // panel: wireless input "Properties" -> GUI Object.
    CInstCustom* MakeControlModule()
    {
        auto* module = new CInstCustom(&m_synth, nullptr, GetSymbol(1), 0, 0);
        m_floatIn = Make(module, kFloatInId, 2, 2);
        m_triggerIn = Make(module, kTriggerInId, 2, 6);
        m_floatOut = Make(module, kFloatOutId, 20, 2);
        m_triggerOut = Make(module, kTriggerOutId, 20, 6);
        m_sink = Make(module, kFloatSinkProbeId, 12, 10);
        module->CreateLink(m_floatIn, m_floatOut, 0, 0);
        module->CreateLink(m_floatIn, m_sink, 0, 0);
        module->CreateLink(m_triggerIn, m_triggerOut, 0, 0);
        m_panelIn = MakeAs<CInstWirelessInput>(module, kWirelessInId, 2, 14);
        m_panelIn->m_caption = "Properties";
        m_panelIn->SetOutType(0, View);
        m_panelIn->m_order = 0;
        m_item = MakeAs<PanelGui>(module, kGuiObjectId, 10, 14);
        m_item->m_itemX = 1.5f;
        m_item->m_itemY = 2.5f;
        m_item->m_width = 10;
        m_item->m_height = 6;
        m_item->m_view = Gdiplus::RectF(1, 1, 8, 4);
        module->CreateLink(m_panelIn, m_item, 0, 0);
        module->ArrangeConnectors();
        return module;
    }

    // The links of a module as (start component, output, end component,
    // input), the boundary components named by their kind and index.
    static std::vector<std::string> LinkList(CInstCustom* module)
    {
        auto name = [](CInstBase* inst) {
            if (auto* in = dynamic_cast<CInstAllIn*>(inst))
                return "in" + std::to_string(in->GetInIndex());
            if (auto* out = dynamic_cast<CInstAllOut*>(inst))
                return "out" + std::to_string(out->GetOutIndex());
            return std::string(inst->GetSymbol()->GetTitle());
        };
        std::vector<std::string> list;
        for (CLink* link : module->GetContent()->GetLinks())
            list.push_back(name(link->GetStart()->GetOwner()) + ">" +
                           name(link->GetEnd()->GetOwner()));
        return list;
    }

    static std::vector<BYTE> Bytes(const std::function<void(CArchive&)>& write)
    {
        CMemFile file;
        {
            CArchive out(&file, CArchive::store);
            write(out);
            out.Close();
        }
        const ULONGLONG size = file.GetLength();
        std::vector<BYTE> bytes(size_t(size), 0);
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(size));
        return bytes;
    }
    // Loads the layout from the bytes; the bytes left unread.
    static ULONGLONG Load(CPropertiesLink& link, const std::vector<BYTE>& bytes, WORD version)
    {
        CMemFile file;
        file.Write(bytes.data(), UINT(bytes.size()));
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        link.Load(in, version);
        return in.BytesLeft();
    }
    static void WriteItem(CArchive& archive, float x, float y, int32_t w, int32_t h, float vw,
                          float vh, bool withView = true)
    {
        archive << x << y << w << h;
        if (withView)
            archive << vw << vh;
    }

    OwnerStub* m_owner = nullptr;
    CInstCustom* m_detached = nullptr; // a control module taken off a link
    CInstBase* m_floatIn = nullptr;
    CInstBase* m_triggerIn = nullptr;
    CInstBase* m_floatOut = nullptr;
    CInstBase* m_triggerOut = nullptr;
    CInstBase* m_sink = nullptr;
    CInstWirelessInput* m_panelIn = nullptr;
    PanelGui* m_item = nullptr;
};

// ---------------------------------------------------------------------------
// Property connectors

TEST_F(PropertiesLink, ConversionKeepsEveryInnerLink)
{
    CInstCustom* module = MakeControlModule();
    const std::vector<std::string> before = LinkList(module);
    const int components = module->GetContent()->GetInstCount();
    m_owner->m_link.SetModule(module);

    EXPECT_EQ(LinkList(module), before);
    EXPECT_EQ(module->GetContent()->GetInstCount(), components);
    ASSERT_EQ(module->GetInnerInputCount(), 2);
    ASSERT_EQ(module->GetInnerOutputCount(), 2);
    for (int k = 0; k < 2; ++k) {
        auto* in = dynamic_cast<CInstPropIn*>(module->GetInnerInput(k));
        auto* out = dynamic_cast<CInstPropOut*>(module->GetInnerOutput(k));
        ASSERT_NE(in, nullptr) << k;
        ASSERT_NE(out, nullptr) << k;
        EXPECT_TRUE(in->IsPropertyConnector());
        EXPECT_TRUE(out->IsPropertyConnector());
        EXPECT_EQ(in->GetPropertyOwner(), m_owner);
        EXPECT_EQ(in->GetInIndex(), k);
        EXPECT_EQ(out->GetOutIndex(), k);
        EXPECT_EQ(in->m_typeFlags, 0);
        EXPECT_TRUE(in->m_pinLabel.IsEmpty());
    }
    // The replacements keep the places and the connector types.
    CInstAllIn* floatIn = module->GetInnerInput(0);
    EXPECT_EQ(floatIn->m_gridX, 2);
    EXPECT_EQ(floatIn->m_gridY, 2);
    EXPECT_EQ(floatIn->GetOutput(0)->GetType(), Float);
    EXPECT_EQ(module->GetInnerOutput(1)->GetInput(0)->GetType(), Trigger);
    EXPECT_EQ(module->GetInput(0)->GetType(), Float);
    EXPECT_EQ(m_sink->GetInput(0)->GetLinks()[0]->GetStart(), floatIn->GetOutput(0));
    EXPECT_EQ(pf::GetBuiltInModule(m_owner), module);
}

TEST_F(PropertiesLink, PropertyInputsAnswerFromTheOwner)
{
    CInstCustom* module = MakeControlModule();
    // Four String Ins below the others: inputs 2 to 5 of the module.
    std::vector<CInstBase*> texts;
    for (int row = 0; row < 4; ++row)
        texts.push_back(Make(module, kStringInId, 2, BYTE(20 + 2 * row)));
    module->ArrangeConnectors();
    m_owner->m_texts[5] = "fifth";
    m_owner->m_link.SetModule(module);

    // The value: Float In's output as the sink reads it.
    const int stamp = m_owner->NextCallId();
    EXPECT_FLOAT_EQ(m_sink->GetInput(0)->GetFloat(stamp), 2.5f);
    auto* floatIn = module->GetInnerInput(0);
    EXPECT_EQ(floatIn->R2L_GetInt(stamp, 0), 2);

    // Texts by the input's own index (the pull's index is not used).
    struct Case {
        int input;
        const char* text;
    };
    const Case cases[] = {
        {1, "Cutoff"}, // input 1 (the Trigger In here): the caption
        {2, ""},       // input 2: an empty text
        {0, "2.5"},    // input 0: the owner's Float output read as text
        {5, "fifth"},  // 3 on: the owner's own text of that index
    };
    for (const Case& c : cases) {
        CInstAllIn* in = module->GetInnerInput(c.input);
        ASSERT_NE(in, nullptr) << c.input;
        ASSERT_EQ(in->GetInIndex(), c.input);
        EXPECT_EQ(std::string(in->R2L_GetString(stamp, 9, 0)), c.text) << c.input;
    }
}

TEST_F(PropertiesLink, PropertyInputsOfAnOwnerWithoutOutputsAnswerNeutrally)
{
    CInstCustom* module = MakeControlModule();
    // An owner on a symbol without outputs.
    OwnerStub outputless(&m_synth, m_top, GetSymbol(kFloatSinkProbeId), 4, 10);
    ASSERT_EQ(outputless.GetOutputCount(), 0);
    outputless.m_link.SetModule(module);
    CInstAllIn* in = module->GetInnerInput(0);
    const int stamp = outputless.NextCallId();
    EXPECT_FLOAT_EQ(in->R2L_GetFloat(stamp, 0), 0.0f);
    EXPECT_EQ(in->R2L_GetInt(stamp, 0), 0);
    EXPECT_FALSE(in->R2L_GetBoolean(stamp, 0));
    EXPECT_EQ(in->R2L_GetColor(stamp, 0), nullptr);
    EXPECT_EQ(in->R2L_GetString(stamp, 0, 0), "");
}

TEST_F(PropertiesLink, TheControlModulesResultReachesTheOwner)
{
    // Without a module the owner's reads answer neutral values.
    const int first = m_owner->NextCallId();
    EXPECT_FLOAT_EQ(m_owner->m_link.R2L_GetFloat(first), 0.0f);
    EXPECT_EQ(m_owner->m_link.R2L_GetInt(first), 0);
    EXPECT_FALSE(m_owner->m_link.R2L_GetBoolean(first));
    EXPECT_EQ(m_owner->m_link.R2L_GetColor(first), nullptr);
    EXPECT_EQ(m_owner->m_link.R2L_GetString(first), "");
    m_owner->m_link.L2R_TriggerId(first, 1); // nothing
    EXPECT_TRUE(m_owner->m_edits.empty());

    m_owner->m_link.SetModule(MakeControlModule());
    const int stamp = m_owner->NextCallId();
    // Float Out pulls through Float In, which answers the owner's value.
    EXPECT_FLOAT_EQ(m_owner->m_link.R2L_GetFloat(stamp), 2.5f);
    // A trigger into input 1 comes out of Trigger Out as an edit.
    m_owner->m_link.L2R_TriggerId(stamp, 1);
    ASSERT_EQ(m_owner->m_edits.size(), 1u);
    EXPECT_EQ(m_owner->m_edits[0].stamp, stamp);
    EXPECT_EQ(m_owner->m_edits[0].index, 0);
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(PropertiesLink, AttachingWithNothingSavedCapturesAndTheNextSaveWritesIt)
{
    m_owner->m_link.SetModule(MakeControlModule());
    ASSERT_EQ(m_owner->m_link.GetPanelItems().size(), 1u);
    const CPropertiesLink::PanelItem& item = m_owner->m_link.GetPanelItems()[0];
    EXPECT_FLOAT_EQ(item.x, 1.5f);
    EXPECT_FLOAT_EQ(item.y, 2.5f);
    EXPECT_EQ(item.panelWidth, 10);
    EXPECT_EQ(item.panelHeight, 6);
    EXPECT_FLOAT_EQ(item.viewWidth, 8.0f);
    EXPECT_FLOAT_EQ(item.viewHeight, 4.0f);
    EXPECT_EQ(m_owner->m_link.GetPanelOrders(), std::vector<short>{0});

    // The save captures the panel as it is now.
    m_item->m_width = 11;
    m_panelIn->m_order = 4;
    const std::vector<BYTE> saved = Bytes([&](CArchive& a) { m_owner->m_link.Save(a); });
    const std::vector<BYTE> expected = Bytes([&](CArchive& a) {
        a << int32_t(1);
        WriteItem(a, 1.5f, 2.5f, 11, 6, 8.0f, 4.0f);
        a << int32_t(1) << short(4);
    });
    EXPECT_EQ(saved, expected);
}

TEST_F(PropertiesLink, ASavedLayoutIsAppliedOnAttach)
{
    const std::vector<BYTE> bytes = Bytes([&](CArchive& a) {
        a << int32_t(1);
        WriteItem(a, 3.0f, 4.0f, 12, 7, 9.0f, 5.0f);
        a << int32_t(1) << short(2);
    });
    EXPECT_EQ(Load(m_owner->m_link, bytes, 94), 0u);
    m_owner->m_link.SetModule(MakeControlModule());
    EXPECT_FLOAT_EQ(m_item->m_itemX, 3.0f);
    EXPECT_FLOAT_EQ(m_item->m_itemY, 4.0f);
    EXPECT_EQ(m_item->m_width, 12);
    EXPECT_EQ(m_item->m_height, 7);
    // The view keeps its corner and takes the stored size, anchors
    // recomputed.
    EXPECT_FLOAT_EQ(m_item->m_view.X, 1.0f);
    EXPECT_FLOAT_EQ(m_item->m_view.Width, 9.0f);
    EXPECT_FLOAT_EQ(m_item->m_view.Height, 5.0f);
    EXPECT_TRUE(m_item->m_recomputed);
    EXPECT_EQ(m_panelIn->m_order, 2);
}

TEST_F(PropertiesLink, TheLayoutIsReadAsEachVersionStoredIt)
{
    // Every version's bytes for the owner kind; the items and orders read.
    struct Case {
        WORD version;
        short ownerId;
        size_t items;
        size_t orders;
    };
    const Case cases[] = {
        {53, kValueBoxId, 0, 0},
        {54, kValueBoxId, 2, 0},      // four values an item
        {57, kValueBoxId, 2, 0},      // two items of six values, no orders
        {58, kTriggerButtonId, 1, 1}, // a Trigger Button: one of each
        {60, kValueBoxId, 2, 2},      // two items and two orders
        {60, kTriggerButtonId, 1, 1},
        {61, kValueBoxId, 3, 1},      // the counts come from the file
        {61, kTriggerButtonId, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " owner " << c.ownerId);
        auto* owner = MakeAs<OwnerStub>(m_top, c.ownerId, 20, 20);
        const std::vector<BYTE> bytes = Bytes([&](CArchive& a) {
            if (c.version >= 61)
                a << int32_t(c.items);
            for (size_t i = 0; i < c.items; ++i)
                WriteItem(a, float(i), 0.5f, int32_t(10 + i), 6, 7.0f, 3.0f, c.version >= 55);
            if (c.version >= 61)
                a << int32_t(c.orders);
            for (size_t j = 0; j < c.orders; ++j)
                a << short(j + 5);
        });
        EXPECT_EQ(Load(owner->m_link, bytes, c.version), 0u);
        const auto& items = owner->m_link.GetPanelItems();
        ASSERT_EQ(items.size(), c.items);
        for (size_t i = 0; i < c.items; ++i) {
            EXPECT_FLOAT_EQ(items[i].x, float(i));
            EXPECT_EQ(items[i].panelWidth, int32_t(10 + i));
            EXPECT_FLOAT_EQ(items[i].viewWidth, c.version >= 55 ? 7.0f : 0.0f);
        }
        ASSERT_EQ(owner->m_link.GetPanelOrders().size(), c.orders);
        for (size_t j = 0; j < c.orders; ++j)
            EXPECT_EQ(owner->m_link.GetPanelOrders()[j], short(j + 5));
    }
}

TEST_F(PropertiesLink, AVersion54ItemKeepsTheViewSizeOfItsComponent)
{
    const std::vector<BYTE> bytes = Bytes([&](CArchive& a) {
        WriteItem(a, 3.0f, 4.0f, 12, 7, 0, 0, false);
        WriteItem(a, 0, 0, 0, 0, 0, 0, false);
    });
    EXPECT_EQ(Load(m_owner->m_link, bytes, 54), 0u);
    m_owner->m_link.SetModule(MakeControlModule());
    EXPECT_EQ(m_item->m_width, 12);
    EXPECT_FLOAT_EQ(m_item->m_view.Width, 8.0f);
    EXPECT_FLOAT_EQ(m_item->m_view.Height, 4.0f);
}

TEST_F(PropertiesLink, DetachingCapturesAndKeepsTheModule)
{
    CInstCustom* module = MakeControlModule();
    m_owner->m_link.SetModule(module);
    m_item->m_width = 15;
    m_owner->m_link.SetModule(nullptr);
    m_detached = module; // the owner's UpdateBuiltInModule deletes it
    EXPECT_EQ(m_owner->m_link.GetModule(), nullptr);
    ASSERT_EQ(m_owner->m_link.GetPanelItems().size(), 1u);
    EXPECT_EQ(m_owner->m_link.GetPanelItems()[0].panelWidth, 15);
    EXPECT_EQ(pf::GetBuiltInModule(m_owner), nullptr);
    m_owner->m_link.SetModule(nullptr); // nothing attached: nothing

    // A new control module takes the layout captured from the old one.
    m_owner->m_link.SetModule(MakeControlModule());
    EXPECT_EQ(m_item->m_width, 15);
}

TEST_F(PropertiesLink, TruncatedAndRandomLayoutsLoadOrFailThroughTheArchive)
{
    const std::vector<BYTE> full = Bytes([&](CArchive& a) {
        a << int32_t(2);
        WriteItem(a, 1, 2, 3, 4, 5, 6);
        WriteItem(a, 1, 2, 3, 4, 5, 6);
        a << int32_t(2) << short(1) << short(2);
    });
    for (size_t length = 0; length < full.size(); ++length) {
        std::vector<BYTE> cut(full.begin(), full.begin() + long(length));
        EXPECT_THROW(Load(m_owner->m_link, cut, 94), CArchiveException) << length;
    }
    std::mt19937 random(14);
    for (int round = 0; round < 2000; ++round) {
        std::vector<BYTE> bytes(random() % 64);
        for (BYTE& b : bytes)
            b = BYTE(random());
        const WORD version = WORD(50 + random() % 45);
        try {
            Load(m_owner->m_link, bytes, version);
        } catch (const CArchiveException&) {
        }
    }
    // A huge stored count fails before anything is allocated for it.
    const std::vector<BYTE> huge = Bytes([&](CArchive& a) { a << int32_t(-1); });
    EXPECT_THROW(Load(m_owner->m_link, huge, 94), CArchiveException);
}

// ---------------------------------------------------------------------------
// The control module in the module tree

TEST_F(PropertiesLink, APropertiesOutputOfTheModuleFindsTheControlPanel)
{
    m_owner->m_link.SetModule(MakeControlModule());
    auto* out = MakeAs<CInstWirelessOutput>(m_top, kWirelessOutId, 30, 2);
    out->m_caption = "Properties";
    out->SetInType(0, View);
    m_top->RelinkPropertiesOutputs();
    ASSERT_EQ(out->GetPartnerCount(), 1);
    EXPECT_EQ(out->GetPartners()[0], m_panelIn);
}

} // namespace
} // namespace pf_test
