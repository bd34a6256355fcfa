#include "core/module/Schematic.h"

#include "core/ModuleTestSupport.h"

namespace pf_test {
namespace {

class SchematicTest : public ModuleTest {
protected:
    StubInst* ValueBox(CInstCustom* module, int x, int y)
    {
        auto* box = MakeAs<StubInst>(module, kValueBoxId, x, y);
        box->m_valueBox = true;
        return box;
    }
    CSchematic& Content() { return *m_top->GetContent(); }
};

TEST_F(SchematicTest, ContentIndicesFollowPositionsThroughDetachAndReattach)
{
    StubInst* a = ValueBox(m_top, 0, 0);
    StubInst* b = ValueBox(m_top, 0, 4);
    StubInst* c = ValueBox(m_top, 0, 8);
    EXPECT_EQ(a->m_indexInParent, 0);
    EXPECT_EQ(b->m_indexInParent, 1);
    EXPECT_EQ(c->m_indexInParent, 2);

    Content().DetachInst(b);
    ASSERT_EQ(Content().GetInstCount(), 2);
    EXPECT_EQ(Content().GetInst(1), c);
    EXPECT_EQ(c->m_indexInParent, 1);
    EXPECT_EQ(b->m_indexInParent, 1) << "a detached component keeps its index for undo";
    EXPECT_EQ(b->m_log, std::vector<std::string>{"unlink"});

    Content().ReattachInst(b);
    EXPECT_EQ(Content().GetInst(1), b);
    EXPECT_EQ(b->m_indexInParent, 1);
    EXPECT_EQ(c->m_indexInParent, 2);
    EXPECT_EQ(b->m_log, (std::vector<std::string>{"unlink", "relink"}));
}

TEST_F(SchematicTest, LinksLeaveTheListWithoutBeingDeleted)
{
    StubInst* a = ValueBox(m_top, 0, 0);
    StubInst* b = ValueBox(m_top, 10, 0);
    CLink* link = Connect(m_top, a, 0, b, 0, false);
    ASSERT_EQ(Content().GetLinkCount(), 1);
    Content().RemoveLink(link);
    Content().RemoveLink(link);
    EXPECT_EQ(Content().GetLinkCount(), 0);
    Content().AddLink(link);
    EXPECT_EQ(Content().GetLink(0), link);
}

TEST_F(SchematicTest, ReadingOrderRunsDownColumnsFromLeftToRight)
{
    // Content order B, A, C, D; C overlaps A and B by 2, not more than 3.
    StubInst* b = ValueBox(m_top, 0, 10);
    StubInst* a = ValueBox(m_top, 0, 0);
    StubInst* c = ValueBox(m_top, 2, 5);
    StubInst* d = ValueBox(m_top, 20, 0);
    CInstBase* timer = Make(m_top, kTimerId, 1, 1);

    std::vector<CInstBase*> order;
    for (CInstBase* inst = Content().GetNextInst(nullptr, true); order.size() < 5;
         inst = Content().GetNextInst(inst, true))
        order.push_back(inst);
    EXPECT_EQ(order, (std::vector<CInstBase*>{a, b, c, d, a}));

    EXPECT_EQ(Content().GetPrevInst(a, true), d);
    EXPECT_EQ(Content().GetPrevInst(c, true), b);
    EXPECT_EQ(Content().GetNextInst(timer, true), nullptr) << "not a value box";
    EXPECT_NE(Content().GetNextInst(timer, false), nullptr);
}

TEST_F(SchematicTest, ReadingOrderOfAnEmptyContentIsEmpty)
{
    EXPECT_EQ(Content().GetNextInst(nullptr, false), nullptr);
    EXPECT_EQ(Content().GetPrevInst(nullptr, false), nullptr);
}

TEST_F(SchematicTest, HorizontalNeighboursAreTheCloseOnesBesideTheRows)
{
    StubInst* p = ValueBox(m_top, 0, 0);   // right edge 4, rows 0 to 2
    StubInst* far = ValueBox(m_top, 9, 0); // gap 5: not below the distance
    StubInst* near = ValueBox(m_top, 8, 1); // gap 4, rows overlap
    ValueBox(m_top, 8, 10);                 // gap 4, rows apart
    StubInst* touching = ValueBox(m_top, 4, 2); // gap 0, its top on p's bottom
    (void)far;

    CInstPtrArray list;
    EXPECT_TRUE(Content().FindNeighboursH(p, list, 5));
    EXPECT_EQ(list, (CInstPtrArray{touching, near}));

    CInstPtrArray none;
    EXPECT_FALSE(Content().FindNeighboursH(near, none, 5));
    EXPECT_FALSE(Content().FindNeighboursH(nullptr, none, 5));
}

TEST_F(SchematicTest, VerticalNeighboursComeNearestFirst)
{
    StubInst* p = ValueBox(m_top, 10, 10); // top 10
    StubInst* above = ValueBox(m_top, 12, 6);  // bottom 8: gap 2
    StubInst* higher = ValueBox(m_top, 8, 4);  // bottom 6: gap 4
    ValueBox(m_top, 10, 3);                    // bottom 5: gap 5
    ValueBox(m_top, 20, 6);                    // columns apart

    CInstPtrArray list;
    EXPECT_TRUE(Content().FindNeighboursV(p, list, 5));
    EXPECT_EQ(list, (CInstPtrArray{above, higher}));
}

TEST_F(SchematicTest, LeftNeighboursAreTheCloseOnesBeforeTheRows)
{
    StubInst* p = ValueBox(m_top, 20, 10);     // left edge 20, rows 10 to 12
    StubInst* near = ValueBox(m_top, 14, 11);  // right edge 18: gap 2
    StubInst* touching = ValueBox(m_top, 16, 12); // right edge 20: gap 0, its top on p's bottom
    StubInst* level = ValueBox(m_top, 14, 10); // right edge 18, level with p: before near
    ValueBox(m_top, 11, 10);                   // gap 5: not below the distance
    ValueBox(m_top, 14, 20);                   // rows apart
    ValueBox(m_top, 22, 10);                   // on p's right

    CInstPtrArray list;
    EXPECT_TRUE(Content().FindNeighboursLeft(p, list, 5));
    EXPECT_EQ(list, (CInstPtrArray{touching, level, near}));

    CInstPtrArray none;
    EXPECT_FALSE(Content().FindNeighboursLeft(nullptr, none, 5));
}

TEST_F(SchematicTest, ExtentIsTheFarthestEdges)
{
    int right = -1, bottom = -1;
    Content().GetExtent(right, bottom);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(bottom, 0);
    ValueBox(m_top, 20, 5);
    ValueBox(m_top, 3, 30);
    Content().GetExtent(right, bottom);
    EXPECT_EQ(right, 24);
    EXPECT_EQ(bottom, 32);
}

TEST_F(SchematicTest, StatisticsCountEveryLevelAndTheBuiltInModules)
{
    // top: value box vb (with built-in module B), module mid, value box s1;
    // a link vb -> s1.
    StubInst* vb = ValueBox(m_top, 0, 0);
    CInstCustom* mid = NewModule(m_top, 10, 0);
    StubInst* s1 = ValueBox(m_top, 20, 0);
    Connect(m_top, vb, 0, s1, 0, false);

    // B: two value boxes linked, and an empty module.
    auto builtIn = std::make_unique<CInstCustom>(&m_synth, nullptr, GetSymbol(1), 0, 0);
    StubInst* b1 = ValueBox(builtIn.get(), 0, 0);
    StubInst* b2 = ValueBox(builtIn.get(), 10, 0);
    Connect(builtIn.get(), b1, 0, b2, 0, false);
    NewModule(builtIn.get());
    vb->m_pBuiltIn = builtIn.get();

    // mid: module deep and a value box; deep: two value boxes linked. mid
    // and deep carry the id 5: deep finds mid's, while mid's own search
    // leaves out everything inside mid.
    CInstCustom* deep = NewModule(mid);
    ValueBox(mid, 10, 0);
    StubInst* d1 = ValueBox(deep, 0, 0);
    StubInst* d2 = ValueBox(deep, 10, 0);
    Connect(deep, d1, 0, d2, 0, false);
    mid->SetSharedId(5);
    deep->SetSharedId(5);

    pf::SchematicStats stats;
    m_synth.GetSchematicStats(stats);
    const pf::SchematicStats expected = {2, 3, 5, 6, 6, 0, 1, 1, 2, 0, 1};
    EXPECT_EQ(stats, expected);
}

TEST_F(SchematicTest, PresetManagerIsFoundInTheFirstInnerModuleThatHasOne)
{
    CInstCustom* first = NewModule(m_top);
    NewModule(first); // nothing at any depth
    CInstCustom* second = NewModule(m_top);
    CInstCustom* inner = NewModule(second);
    CInstBase* manager = Make(inner, kPresetManagerId);
    Make(m_top, kPresetManagerId); // the top's own: not looked at

    EXPECT_EQ(Content().FindPresetManager(), manager);
    EXPECT_EQ(first->GetContent()->FindPresetManager(), nullptr);
}

TEST_F(SchematicTest, MidiInGetsThePcKeyboardOnce)
{
    CInstCustom* inner = NewModule(m_top);
    auto* midiIn = MakeAs<MidiInStub>(inner, kMidiInId);
    ASSERT_NE(midiIn, nullptr);

    EXPECT_TRUE(Content().EnsureMidiInSelected());
    EXPECT_TRUE(midiIn->m_pcKeyboard);
    EXPECT_FALSE(Content().EnsureMidiInSelected()) << "nothing left to select";
    EXPECT_TRUE(midiIn->m_pcKeyboard);
}

TEST_F(SchematicTest, DestructionDeletesComponentsThenLinks)
{
    CInstCustom* inner = NewModule(m_top);
    StubInst* a = ValueBox(inner, 0, 0);
    StubInst* b = ValueBox(inner, 10, 0);
    Connect(inner, a, 0, b, 0, false);
    bool aDeleted = false;
    a->m_pDeleted = &aDeleted;

    m_top->GetContent()->DetachInst(inner);
    delete inner;
    EXPECT_TRUE(aDeleted);
    EXPECT_TRUE(Messages().empty());
}

// Each link goes once, whether a component takes it down with its
// connectors or the content deletes it as one it still lists.
TEST_F(SchematicTest, DestructionDeletesEveryLinkOnce)
{
    struct CountedLink : CLink {
        CountedLink(CInstModuleBase* module, int* deleted) : CLink(module), m_pDeleted(deleted) {}
        ~CountedLink() override { ++*m_pDeleted; }
        int* m_pDeleted;
    };
    int deleted = 0;
    CInstCustom* inner = NewModule(m_top);
    std::vector<StubInst*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(ValueBox(inner, 10 * i, 0));
    auto link = [&](StubInst* from, StubInst* to) {
        auto* made = new CountedLink(inner, &deleted);
        if (from)
            made->SetStart(from->GetOutput(0));
        if (to)
            made->SetEnd(to->GetInput(0));
        inner->AddContentLink(made);
    };
    link(boxes[0], boxes[1]);
    link(boxes[0], boxes[2]);
    link(boxes[1], boxes[3]);
    link(boxes[2], boxes[3]);
    link(nullptr, nullptr); // listed, held by no connector

    m_top->GetContent()->DetachInst(inner);
    delete inner;
    EXPECT_EQ(deleted, 5);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace pf_test
