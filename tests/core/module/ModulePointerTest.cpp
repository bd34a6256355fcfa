// Pointer, Child and Ref: modules passed as Pointer values.
#include "core/module/ModulePointer.h"

#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// A per-reference string item, as the String value components make them.
class StateItem : public CObject {
public:
    explicit StateItem(const char* text) : m_text(text) {}
    CString m_text;
};

// A component that offers one state item to every reference it is shown
// through.
class ItemOffer : public Probe {
public:
    using Probe::Probe;
    // Each call makes a new StateItem and appends it as a raw pointer. The probe keeps no pointer
    // of its own, so freeing the item falls to whoever holds the list.
    void SetShowInParent(std::vector<CObject*>* items) override
    {
        items->push_back(new StateItem(m_caption));
    }
};

class ModulePointerTest : public LinkingTest {
protected:
    // GoogleTest calls the SetUpTestSuite of the most derived class, so this one hides the base
    // version, which has to be called by hand.
    static void SetUpTestSuite()
    {
        LinkingTest::SetUpTestSuite();
        // The id is taken off the registry before kOfferRow claims it again. From here on, Make
        // with kFloatSinkId yields an ItemOffer in this suite.
        pf::UnregisterComponent(kFloatSinkId);
        pf::RegisterComponents(kOfferRow);
    }

    // Builds a search inside module: the Pointer on input 0 says which module to look in, and the
    // string source on input 1 says which caption to look for. The searched text is the probe's
    // m_string; "name" is just the probe's own caption.
    CInstChild* ChildFinder(CInstCustom* module, const char* caption)
    {
        auto* pointer = MakeAs<CInstModulePointer>(module, 121);
        auto* child = MakeAs<CInstChild>(module, 124);
        Probe* name = MakeNamed(module, kStringSourceId, "name");
        name->m_string = caption;
        Connect(module, pointer, 0, child, 0);
        Connect(module, name, 0, child, 1);
        return child;
    }

    static inline const pf::ComponentRow kOfferRow[] = {
        {kFloatSinkId, "ItemOffer", &CreateStub<ItemOffer>},
    };
};

TEST_F(ModulePointerTest, APointerGivesItsOwnModule)
{
    auto* pointer = MakeAs<CInstModulePointer>(m_top, 121);
    EXPECT_EQ(pointer->R2L_GetInstCustom(1, 0), m_top);
    // Built without a holding module, so there is no module to give and the answer is null. As a
    // local it is destroyed before the fixture's m_synth, which it points to.
    CInstModulePointer loose(&m_synth, nullptr, GetSymbol(121), 0, 0);
    EXPECT_EQ(loose.R2L_GetInstCustom(1, 0), nullptr);
    EXPECT_EQ(std::string(pointer->GetTypeName()), "");
}

TEST_F(ModulePointerTest, AChildIsFoundByItsExactCaptionEarliestFirst)
{
    CInstCustom* osc = NewModule(m_top);
    osc->m_caption = "Osc";
    // Two modules share the caption "Osc". The search must settle on the one added first, so a
    // duplicate caption is neither an error nor a reason to return null.
    CInstCustom* second = NewModule(m_top);
    second->m_caption = "Osc";
    CInstChild* exact = ChildFinder(m_top, "Osc");
    // Differs from the caption in case alone, and must find nothing.
    CInstChild* lower = ChildFinder(m_top, "osc");
    EXPECT_EQ(exact->R2L_GetInstCustom(1, 0), osc);
    EXPECT_EQ(lower->R2L_GetInstCustom(2, 0), nullptr);
    EXPECT_EQ(std::string(exact->GetTypeName()), "Child");

    auto* unlinked = MakeAs<CInstChild>(m_top, 124);
    EXPECT_EQ(unlinked->R2L_GetInstCustom(3, 0), nullptr);
}

TEST_F(ModulePointerTest, ARefTakesTheInputTypesOfItsModule)
{
    // The Ref follows the module that holds it, through a Pointer.
    CInstCustom* module = NewModule(m_top);
    // The three inputs stand at y 2, 6 and 10, and the Ref is expected to list their types in that
    // order, as its inputs 1 to 3.
    Make(module, 3, 2, 2);  // Float In
    Make(module, 75, 2, 6); // Mono In
    Make(module, 2, 2, 10); // String In
    module->ArrangeConnectors();
    // This id makes an ItemOffer here, so the module has exactly one item to show, carrying the
    // text "item".
    Make(module, kFloatSinkId)->m_caption = "item";
    auto* pointer = MakeAs<CInstModulePointer>(module, 121);
    auto* ref = MakeAs<CInstModuleProxy>(module, 120);
    CLink* follow = Connect(module, pointer, 0, ref, 0);

    // The Ref's state is read after a Draw, here and again once the link is gone. A null drawing
    // context is passed, so this path must work without one.
    ref->Draw(nullptr, 8.0f, nullptr, nullptr);
    EXPECT_EQ(ref->GetFollowedModule(), module);
    // Input 0 takes the module pointer, and three more mirror the module's inputs: 1 + 3 = 4.
    ASSERT_EQ(ref->GetInputCount(), 4);
    EXPECT_EQ(ref->GetInput(1)->GetType(), Float);
    EXPECT_EQ(ref->GetInput(2)->GetType(), Mono);
    EXPECT_EQ(ref->GetInput(3)->GetType(), String);
    EXPECT_EQ(ref->GetInput(3)->m_pinY, 7);
    ASSERT_EQ(ref->GetItemCount(), 1);
    EXPECT_EQ(std::string(static_cast<StateItem*>(ref->GetItem(0))->m_text), "item");
    // The single item has index 0. Both 1, just past the end, and -1 must give null instead of
    // reading outside the list.
    EXPECT_EQ(ref->GetItem(1), nullptr);
    EXPECT_EQ(ref->GetItem(-1), nullptr);

    // Without the link the Ref forgets its module and its mirrored inputs fall back to Template,
    // yet input 3 still exists and the item count stays 1.
    Disconnect(follow);
    ref->Draw(nullptr, 8.0f, nullptr, nullptr);
    EXPECT_EQ(ref->GetFollowedModule(), nullptr);
    EXPECT_EQ(ref->GetInput(1)->GetType(), Template);
    EXPECT_EQ(ref->GetInput(3)->GetType(), Template);
    EXPECT_EQ(ref->GetItemCount(), 1) << "the items stay";
}

TEST_F(ModulePointerTest, AFreeTemplateConnectorFollowsTheLastLinkedOne)
{
    auto* ref = MakeAs<CInstModuleProxy>(m_top, 120);
    ASSERT_EQ(ref->GetOutputCount(), 1);
    Probe* sink = MakeNamed(m_top, kFreeSinkId, "sink");
    CLink* link = Connect(m_top, ref, 0, sink, 0, false);
    // Output 0 is now linked, so the reload adds a free Template output behind it. The second
    // reload finds output 1 still free and adds nothing.
    ref->OnReload();
    ASSERT_EQ(ref->GetOutputCount(), 2);
    EXPECT_EQ(ref->GetOutput(1)->GetType(), Template);
    EXPECT_EQ(ref->GetOutput(1)->m_pinY, 5);
    ref->OnReload();
    EXPECT_EQ(ref->GetOutputCount(), 2) << "one free connector is enough";

    Disconnect(link);
    // With the link gone both outputs are free, and the reload trims the spare one, going from 2
    // back to 1.
    ref->OnReload();
    EXPECT_EQ(ref->GetOutputCount(), 1);

    CLink* in = Connect(m_top, MakeNamed(m_top, kFloatSourceId, "f"), 0, ref, 1, false);
    ref->OnReload();
    ASSERT_EQ(ref->GetInputCount(), 3);
    Disconnect(in);
    ref->OnReload();
    EXPECT_EQ(ref->GetInputCount(), 2) << "inputs 0 and 1 stay";
}

TEST_F(ModulePointerTest, TheRecordKeepsCountsAndTypesSoLinksFindTheirConnectors)
{
    auto* ref = MakeAs<CInstModuleProxy>(m_top, 120);
    ref->GetInput(1)->SetType(Float);
    ref->OnReload();
    CLink* link = Connect(m_top, ref, 0, MakeNamed(m_top, kFreeSinkId, "s"), 0, false);
    (void)link;
    ref->OnReload();
    // Output 1 exists only because the reload above followed the link on output 0. Giving it a
    // type other than Template lets the copy show that the type was really stored.
    ref->GetOutput(1)->SetType(Mono);
    ref->OnReload();

    auto* copy = dynamic_cast<CInstModuleProxy*>(RoundTrip(ref, m_top));
    ASSERT_NE(copy, nullptr);
    // The counts are asserted, not just expected, because the loops below index the copy by the
    // counts of the original.
    ASSERT_EQ(copy->GetInputCount(), ref->GetInputCount());
    ASSERT_EQ(copy->GetOutputCount(), ref->GetOutputCount());
    for (int i = 0; i < ref->GetInputCount(); ++i)
        EXPECT_EQ(copy->GetInput(i)->GetType(), ref->GetInput(i)->GetType()) << i;
    for (int i = 0; i < ref->GetOutputCount(); ++i) {
        EXPECT_EQ(copy->GetOutput(i)->GetType(), ref->GetOutput(i)->GetType()) << i;
        EXPECT_EQ(copy->GetOutput(i)->m_index, i);
    }
    EXPECT_EQ(copy->GetInput(1)->GetType(), Float);
    EXPECT_EQ(copy->GetOutput(1)->GetType(), Mono);
}

TEST_F(ModulePointerTest, BadCountsAndTypesFailTheLoad)
{
    // The values are written as a record: input count, input types, output count, output types. So
    // {0, 2, 5, -3} reads as no inputs and two outputs of types 5 and -3, while {3, 1} promises
    // three input types and ends after one.
    struct Case {
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {{256}},               // too many inputs
        {{-1}},                // a negative count
        {{1, 45}},             // a type code out of range
        {{0, 2, 5, -3}},       // a negative output type
        {{3, 1}},              // counts more than the data holds
    };
    for (const Case& c : cases) {
        CMemFile file;
        {
            // The storing archive lives in its own scope and is closed there, so its buffered
            // values are in the file before the file is rewound and read.
            CArchive out(&file, CArchive::store);
            for (int32_t value : c.values)
                out << value;
            out.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        // A new Ref for each case keeps a load that failed halfway from affecting the next one.
        auto* ref = MakeAs<CInstModuleProxy>(m_top, 120);
        EXPECT_THROW(ref->LoadData(in, 94), CArchiveException);
    }
}

TEST_F(ModulePointerTest, ExtentAndReferenceAnswer)
{
    auto* ref = MakeAs<CInstModuleProxy>(m_top, 120, 5, 6);
    int x = 0, y = 0, w = 0, h = 0;
    ref->GetExtent(x, y, w, h, 2.0f);
    // Divided by the scale of 2 the box is 4, 6, 8, 6: its left edge lies one unit before the
    // Ref's x of 5, and its top is at the Ref's y of 6.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({8, 12, 16, 12}));
    EXPECT_TRUE(ref->Reserved126());
    EXPECT_EQ(std::string(ref->GetTypeName()), "");
}

} // namespace
} // namespace pf_test
