// Every kind of edit, executed through the window, undone, redone and undone
// again, gives back the root module's saved bytes exactly; the history is
// then destroyed done and undone (the sanitizer builds check that what an
// action keeps out of the graph is freed once and nothing attached is).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/EditTestSupport.h"
#include "editor/LinkRef.h"
#include "editor/UndoInstActions.h"
#include "editor/UndoLinkActions.h"
#include "editor/UndoPanelActions.h"
#include "editor/UndoValueActions.h"

namespace {

using editor_test::EditWorld;

class UndoRoundTrip : public EditWorld {
public:
    // Four Float components in a row, a -> b twice over c: c -> b, a -> b,
    // b -> d, so that the link lists have an order to keep.
    void Chain()
    {
        m_a = Float(2, 2);
        m_c = Float(2, 12);
        m_b = Float(20, 2);
        m_d = Float(40, 2);
        Link(m_c, 0, m_b, 0);
        Link(m_a, 0, m_b, 0);
        Link(m_b, 0, m_d, 0);
    }
    CSchematicModifier* M() { return &Modifier(); }
    void Pick(const std::vector<CInstBase*>& insts) { Select(insts); }
    // The link b -> d.
    CLink* Outgoing() { return CInstRef(m_d).GetLastInputLink(0); }
    void Bend(CLink* link, std::initializer_list<std::pair<int, int>> points)
    {
        for (const auto& [x, y] : points)
            link->Points().Add(x, y);
    }
    // Two Limit components (a Trigger input 0, a Trigger output 1).
    void Triggers()
    {
        m_t1 = Make(478, 2, 30);
        m_t2 = Make(478, 20, 30);
    }

    void SideModule() { m_module = Module(60, 20); }
    // A Colour component given a colour as its dialog hands it over.
    void Colour(uint32_t colour)
    {
        m_colour = Make(403, 60, 2);
        CPtrArray items{&colour};
        m_colour->OnEditDone(&items);
    }
    // A module with a Module GUI in it.
    void PanelItem()
    {
        SideModule();
        m_gui = MakeIn(m_module, 16, 4, 4);
    }
    // A View wireless output in the side module with three partners, each
    // in a module of its own inside it.
    void ChildPanels()
    {
        SideModule();
        m_output = dynamic_cast<CInstWirelessOutput*>(MakeIn(m_module, 401, 2, 2));
        CInstRef(m_output).SetLabelText("panel");
        m_output->SetInType(0, pf::conn::View);
        for (int i = 0; i < 3; ++i) {
            auto* child = static_cast<CInstCustom*>(MakeIn(m_module, 1, 10, 4 + 6 * i));
            auto* input = dynamic_cast<CInstWirelessInput*>(MakeIn(child, 402, 2, 2));
            CInstRef(input).SetLabelText("panel");
            input->GetOutput(0)->SetType(pf::conn::View);
        }
        m_output->Relink();
    }
    CInstWirelessInput* Partner(int i) const { return m_output->GetPartners()[size_t(i)]; }
    void Code()
    {
        m_code = Make(154, 60, 30);
        Type(m_code, kOldCode);
    }
    static constexpr const char* kOldCode = "streamout out;\nout = 0.25;\n";
    static void Type(CInstBase* value, const char* text)
    {
        CString typed(text);
        CPtrArray items{&typed};
        value->OnEditDone(&items);
    }
    static CString TextOf(CInstBase* inst)
    {
        const CPtrArray items = inst->GetEditItems();
        return items.empty() || !items[0] ? CString() : *static_cast<const CString*>(items[0]);
    }

    CInstBase* m_a = nullptr;
    CInstBase* m_b = nullptr;
    CInstBase* m_c = nullptr;
    CInstBase* m_d = nullptr;
    CInstBase* m_t1 = nullptr;
    CInstBase* m_t2 = nullptr;
    CInstCustom* m_module = nullptr;
    CInstBase* m_colour = nullptr;
    CInstBase* m_code = nullptr;
    CInstBase* m_gui = nullptr;
    CInstWirelessOutput* m_output = nullptr;
};

struct RoundTripCase {
    const char* name;
    std::function<std::unique_ptr<CUndoAction>(UndoRoundTrip&)> make;
    // Runs before S0 is taken; none when null.
    std::function<void(UndoRoundTrip&)> prepare = nullptr;
};

using Case = RoundTripCase;

const Case kCases[] = {
    {"add link Float to Float",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_d), 1, CInstRef(w.m_a), 0, false);
        }},
    {"add link into a Trigger input",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_t1), 1, CInstRef(w.m_t2), 0, false);
        },
        [](UndoRoundTrip& w) { w.Triggers(); }},
    {"delete link",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoDeleteLink>(w.M(), CInstRef(w.m_c), 1, CInstRef(w.m_b), 0); }},
    {"remove input link", [](UndoRoundTrip& w) { return std::make_unique<CUndoRemoveInputLink>(w.M(), CInstRef(w.m_b), 0); }},
    {"move link end",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoMoveLinkEnd>(w.M(), CInstRef(w.m_b), 0, CInstRef(w.m_c), 0);
        }},
    {"reorder link",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoReorderLink>(w.M(), CInstRef(w.m_b), 0, -1, 0); }},
    {"bend points",
        [](UndoRoundTrip& w) {
            CLink* link = CInstRef(w.m_d).GetLastInputLink(0);
            return std::make_unique<CUndoLinkPoints>(w.M(), link, std::vector<Gdiplus::PointF>{},
                std::vector<Gdiplus::PointF>{{300.0f, 60.0f}, {320.0f, 90.0f}});
        }},
    {"bend points moved",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoLinkPoints>(w.M(), w.Outgoing(),
                std::vector<Gdiplus::PointF>{{300.0f, 60.0f}}, std::vector<Gdiplus::PointF>{{310.0f, 80.0f}});
        },
        [](UndoRoundTrip& w) { w.Bend(w.Outgoing(), {{30, 6}}); }},
    {"bend points straightened",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoLinkPoints>(w.M(), w.Outgoing(),
                std::vector<Gdiplus::PointF>{{300.0f, 60.0f}, {320.0f, 90.0f}}, std::vector<Gdiplus::PointF>{});
        },
        [](UndoRoundTrip& w) { w.Bend(w.Outgoing(), {{30, 6}, {32, 9}}); }},
    {"add component",
        [](UndoRoundTrip& w) {
            const CInstRef made = w.M()->CreateInstAt(w.M()->GetShownModule(), 100, 150, 11);
            return std::make_unique<CUndoAddInsts>(w.M(), std::vector<CInstRef>{made});
        }},
    {"move selection",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_a, w.m_b});
            return std::make_unique<CUndoMoveInsts>(w.M(), 15.0f, -15.0f);
        }},
    {"delete selection",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_b, w.m_c});
            return std::make_unique<CUndoDeleteInsts>(w.M());
        }},
    {"make module",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_b, w.m_c});
            return std::make_unique<CUndoMakeModule>(w.M());
        }},
    {"resize",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_module, w.m_a});
            const Gdiplus::Rect old = CInstRef(w.m_module).GetGridRect();
            return std::make_unique<CUndoResizeInst>(
                w.M(), old, Gdiplus::Rect(old.X, old.Y, old.Width + 4, old.Height + 2));
        },
        [](UndoRoundTrip& w) { w.SideModule(); }},
    {"string",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetString>(w.M(), CInstRef(w.m_b), UndoRoundTrip::TextOf(w.m_b), "2", 1);
        }},
    {"colour",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetColour>(w.M(), CInstRef(w.m_colour), 0x102030u, 0x405060u, 0);
        },
        [](UndoRoundTrip& w) { w.Colour(0x102030u); }},
    {"value text",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetValueText>(w.M(), CInstRef(w.m_b), "1.5", "2");
        },
        [](UndoRoundTrip& w) { UndoRoundTrip::Type(w.m_b, "1.5"); }},
    {"code text",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetCodeText>(
                w.M(), CInstRef(w.m_code), UndoRoundTrip::kOldCode, "streamout out;\nout = 0.5;\n");
        },
        [](UndoRoundTrip& w) { w.Code(); }},
    {"name", [](UndoRoundTrip& w) { return std::make_unique<CUndoSetName>(w.M(), CInstRef(w.m_b), "renamed"); }},
    {"panel items",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoMovePanelItems>(w.M(), std::vector<CInstBase*>{w.m_gui}, 20.0f, 10.0f);
        },
        [](UndoRoundTrip& w) { w.PanelItem(); }},
    {"wireless order to the last",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoWirelessOrder>(w.M(), CInstRef(w.Partner(0)), CInstRef(w.m_output), 2);
        },
        [](UndoRoundTrip& w) { w.ChildPanels(); }},
    {"wireless order to the first",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoWirelessOrder>(w.M(), CInstRef(w.Partner(2)), CInstRef(w.m_output), 0);
        },
        [](UndoRoundTrip& w) { w.ChildPanels(); }},
};

class UndoRoundTripTable : public UndoRoundTrip, public ::testing::WithParamInterface<std::tuple<Case, bool>> { };

TEST_P(UndoRoundTripTable, UndoesToTheSameBytes)
{
    Chain();
    const auto& [row, endDone] = GetParam();
    if (row.prepare)
        row.prepare(*this);
    const std::vector<BYTE> s0 = RootBytes();
    RoundTrip(s0, row.make(*this), endDone);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UndoRoundTripTable, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
        std::string name = std::get<0>(info.param).name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name + (std::get<1>(info.param) ? "_endDone" : "_endUndone");
    });

} // namespace
