// Every kind of edit, executed through the window, undone, redone and undone
// again, gives back the root module's saved bytes exactly; the history is
// then destroyed done and undone (the sanitizer builds check that what an
// action keeps out of the graph is freed once and nothing attached is).
// Panel edits undone at another zoom than they were made at come back
// exactly; a value typed in a Float's in-place editor is recorded on Return
// only; and every kind of edit made inside one of two synchronised modules
// is made in the other, the two contents alike after do, undo and redo.
// Switching a module's generated front panel or properties off and on again
// restores its kept sub-graph, so those rows compare bytes as well.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "components/data/values/ScalarValues.h"
#include "components/gui/ModuleGui.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/EditTestSupport.h"
#include "editor/references/LinkRef.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "editor/undo/UndoValueActions.h"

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
    // Values typed into the chain from its start on, so that each Float
    // shows a value of its own: a -2, c 1.5, b 5, d 7.
    void TypeChain()
    {
        const std::pair<CInstBase*, const char*> typed[] = {{m_a, "-2"}, {m_c, "1.5"}, {m_b, "5"}, {m_d, "7"}};
        for (const auto& [box, text] : typed)
            box->SetEditText(text);
    }
    CSchematicModifier* M() { return &Modifier(); }
    CSchematicWnd& Window() { return *m_window; }
    CInstBase* In(CInstCustom* module, short typeId, int x = 3, int y = 3) { return MakeIn(module, typeId, x, y); }
    // The component at a place of a module's content.
    static CInstBase* Nth(CInstCustom* module, int i) { return module->GetContent()->GetInsts()[size_t(i)]; }
    // A Module GUI in the module: its box 20 x 10 squares, its panel
    // (1, 1, 8, 4) inside, so that the panel can move and grow.
    CInstGuiObject* PanelIn(CInstCustom* module)
    {
        auto* panel = dynamic_cast<CInstGuiObject*>(MakeIn(module, 16, 4, 4));
        EXPECT_NE(panel, nullptr);
        if (panel) {
            panel->SetBoxSize(20, 10);
            panel->SetViewRect(1, 1, 8, 4, true);
        }
        return panel;
    }
    // A View wireless output in the module with three partners, each in a
    // module of its own inside it.
    CInstWirelessOutput* ChildPanelsIn(CInstCustom* module)
    {
        auto* output = dynamic_cast<CInstWirelessOutput*>(MakeIn(module, 401, 2, 2));
        CInstRef(output).SetLabelText("panel");
        output->SetInType(0, pf::conn::View);
        for (int i = 0; i < 3; ++i) {
            auto* child = static_cast<CInstCustom*>(MakeIn(module, 1, 10, 4 + 6 * i));
            auto* input = dynamic_cast<CInstWirelessInput*>(MakeIn(child, 402, 2, 2));
            CInstRef(input).SetLabelText("panel");
            input->GetOutput(0)->SetType(pf::conn::View);
        }
        output->Relink();
        return output;
    }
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

    void LinkedToItself(CInstBase* value) { Link(value, 0, value, 0); }
    void SideModule() { m_module = Module(60, 20); }
    // Two Strings, the first feeding the second, whose text was typed in
    // after the link brought the first one's.
    void TypedStrings()
    {
        m_t1 = Make(88, 2, 30);
        m_t2 = Make(88, 20, 30);
        Link(m_t1, 0, m_t2, 0);
        Type(m_t2, "typed");
    }
    // TypedStrings with the second String feeding the first back.
    void StringsRoundALoop()
    {
        TypedStrings();
        Link(m_t2, 0, m_t1, 0);
    }
    // A Colour component given a colour as its dialog hands it over.
    void Colour(uint32_t colour)
    {
        m_colour = Make(403, 60, 2);
        CPtrArray items{&colour};
        m_colour->OnEditDone(&items);
    }
    // A Module GUI beside the chain.
    void ShownPanel() { m_gui = Make(16, 60, 20); }
    // A module with a Module GUI in it (PanelIn).
    void PanelItem()
    {
        SideModule();
        m_gui = PanelIn(m_module);
    }
    // A View wireless output in the side module with three partners, each
    // in a module of its own inside it.
    void ChildPanels()
    {
        SideModule();
        m_output = ChildPanelsIn(m_module);
    }
    // The side module and three modules inside it, each with its
    // generated front panel on, or all but the last.
    void NestedPanels(bool lastOn = true)
    {
        SideModule();
        CInstRef(m_module).ToggleFrontPanelGraph();
        for (int i = 0; i < 3; ++i) {
            auto* child = static_cast<CInstCustom*>(MakeIn(m_module, 1, 10, 4 + 6 * i));
            if (i < 2 || lastOn)
                CInstRef(child).ToggleFrontPanelGraph();
            (i == 0 ? m_child : m_lastChild) = child;
        }
        m_module->RelinkWirelessOutputs();
        ASSERT_NE(m_module->GetFrontPanelGraphWirelessOut(), nullptr);
        EXPECT_EQ(m_module->GetFrontPanelGraphWirelessOut()->GetPartnerCount(), lastOn ? 3 : 2);
    }
    CInstWirelessInput* Partner(int i) const { return m_output->GetPartners()[size_t(i)]; }
    // A module with one module input of the generic kind, its type
    // Template (m_port).
    void TemplatePort()
    {
        SideModule();
        m_port = In(m_module, kGenericModuleInputId);
        m_module->ArrangeConnectors();
        EXPECT_EQ(CInstRef(m_port).GetConnectorType(0), pf::conn::Template);
    }
    static constexpr short kGenericModuleInputId = 138;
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
    CInstBase* m_port = nullptr;
    CInstCustom* m_child = nullptr;
    CInstCustom* m_lastChild = nullptr;
    CInstWirelessOutput* m_output = nullptr;
};

struct RoundTripCase {
    const char* name;
    std::function<std::unique_ptr<CUndoAction>(UndoRoundTrip&)> make;
    // Runs before S0 is taken; none when null.
    std::function<void(UndoRoundTrip&)> prepare = nullptr;
    // What the action answers to NeedsRecompile, where the row checks it.
    std::optional<bool> recompiles = std::nullopt;
};

using Case = RoundTripCase;

void PrintTo(const RoundTripCase& row, std::ostream* os)
{
    *os << row.name;
}

const Case kCases[] = {
    {"add link Float to Float",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_d), 1, CInstRef(w.m_a), 0, false);
        }},
    // The value a link brings goes on over values typed downstream: the
    // undo gives those back too.
    {"add link whose value goes on over a typed one",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_a), 1, CInstRef(w.m_c), 0, false);
        },
        [](UndoRoundTrip& w) { w.TypeChain(); }},
    {"value text that goes on over a typed one",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetValueText>(w.M(), CInstRef(w.m_b), "5", "3");
        },
        [](UndoRoundTrip& w) { w.TypeChain(); }},
    // A Float's value places a Module GUI; its own output hides its border,
    // which its saved flags keep: the undo gives both back.
    {"add link that places a GUI object",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_a), 1, CInstRef(w.m_gui), 2, false);
        },
        [](UndoRoundTrip& w) {
            w.ShownPanel();
            w.m_a->SetEditText("1.5");
        }},
    {"add link that hides the border of a GUI object",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_gui), 6, CInstRef(w.m_gui), 3, false);
        },
        [](UndoRoundTrip& w) { w.ShownPanel(); }},
    // A value sent round a Float's link to itself goes round as many times
    // at the redo as when the link was made.
    {"add link into a Float linked to itself",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_a), 1, CInstRef(w.m_d), 0, false);
        },
        [](UndoRoundTrip& w) {
            w.TypeChain();
            w.LinkedToItself(w.m_d);
        }},
    // A String fed by itself and by a String it feeds doubles its text on
    // every round of the loop: the text stops growing at the links' bound,
    // at the redo where it did at the do.
    {"add link that doubles a String round a loop",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoAddLink>(w.M(), CInstRef(w.m_t2), 1, CInstRef(w.m_t2), 0, false);
        },
        [](UndoRoundTrip& w) { w.StringsRoundALoop(); }},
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
    // The input takes its links again in the new order, and the value goes
    // round the Float's link to itself once more: the undo gives it back.
    {"reorder links of a Float linked to itself",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoReorderLink>(w.M(), CInstRef(w.m_b), 0, -1, 0); },
        [](UndoRoundTrip& w) {
            w.TypeChain();
            w.LinkedToItself(w.m_b);
        }},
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
    // Taking the component out again refits the module's panel, whose
    // Module GUI sends its area on over the value typed into the Int it
    // feeds: the undo gives the typed value back.
    {"add component in a module whose panel feeds a typed Int",
        [](UndoRoundTrip& w) {
            EXPECT_TRUE(w.M()->ShowInside(CInstRef(w.m_module)));
            const CInstRef made = w.M()->CreateInstAt(CInstRef(w.m_module), 100, 150, 11);
            return std::make_unique<CUndoAddInsts>(w.M(), std::vector<CInstRef>{made});
        },
        [](UndoRoundTrip& w) {
            w.PanelItem();
            w.m_t1 = w.In(w.m_module, 29, 30, 30);
            w.m_module->CreateLink(w.m_gui, w.m_t1, 1, 0);
            UndoRoundTrip::Type(w.m_t1, "-2");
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
    {"delete the panel of a module with an input",
        [](UndoRoundTrip& w) {
            EXPECT_TRUE(w.M()->ShowInside(CInstRef(w.m_module)));
            w.Pick({w.m_gui});
            return std::make_unique<CUndoDeleteInsts>(w.M());
        },
        [](UndoRoundTrip& w) {
            w.PanelItem();
            w.In(w.m_module, UndoRoundTrip::kGenericModuleInputId, 2, 4);
            w.m_module->ArrangeConnectors();
        }},
    {"remove the link into a String typed in",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoRemoveInputLink>(w.M(), CInstRef(w.m_t2), 0); },
        [](UndoRoundTrip& w) { w.TypedStrings(); }},
    {"delete the link into a String typed in",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoDeleteLink>(w.M(), CInstRef(w.m_t1), 1, CInstRef(w.m_t2), 0);
        },
        [](UndoRoundTrip& w) { w.TypedStrings(); }},
    {"delete a String and the String it feeds typed in",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_t1});
            return std::make_unique<CUndoDeleteInsts>(w.M());
        },
        [](UndoRoundTrip& w) { w.TypedStrings(); }},
    {"make module",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_b, w.m_c});
            return std::make_unique<CUndoMakeModule>(w.M());
        }},
    // The copy's link round the Float sends values round again, into the
    // copy and through the boundary links.
    {"make module of a Float linked to itself",
        [](UndoRoundTrip& w) {
            w.Pick({w.m_d});
            return std::make_unique<CUndoMakeModule>(w.M());
        },
        [](UndoRoundTrip& w) {
            w.TypeChain();
            w.LinkedToItself(w.m_d);
        }},
    {"connector type Template to Stream",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetConnectorType>(w.M(), CInstRef(w.m_port), 0, pf::conn::Stream);
        },
        [](UndoRoundTrip& w) { w.TemplatePort(); }, true},
    {"connector type Template to Float",
        [](UndoRoundTrip& w) {
            return std::make_unique<CUndoSetConnectorType>(w.M(), CInstRef(w.m_port), 0, pf::conn::Float);
        },
        [](UndoRoundTrip& w) { w.TemplatePort(); }, false},
    {"view size 3 x 2",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoSetViewSize>(w.M(), CInstRef(w.m_gui), 3.0f, 2.0f); },
        [](UndoRoundTrip& w) { w.PanelItem(); }},
    {"panel rectangle",
        [](UndoRoundTrip& w) {
            const Gdiplus::RectF old = CInstRef(w.m_module).GetPanelRect(w.M()->GetZoom());
            return std::make_unique<CUndoSetPanelRect>(w.M(), CInstRef(w.m_module), old,
                Gdiplus::RectF(old.X + 20.0f, old.Y + 10.0f, old.Width + 30.0f, old.Height + 10.0f));
        },
        [](UndoRoundTrip& w) { w.PanelItem(); }},
    {"front panel switched on",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_module)); },
        [](UndoRoundTrip& w) { w.SideModule(); }},
    {"front panel switched off",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_module)); },
        [](UndoRoundTrip& w) {
            w.SideModule();
            CInstRef(w.m_module).ToggleFrontPanelGraph();
        }},
    {"front panel switched off first of three child panels",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_child)); },
        [](UndoRoundTrip& w) { w.NestedPanels(); }},
    {"front panel switched off last of three child panels",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_lastChild)); },
        [](UndoRoundTrip& w) { w.NestedPanels(); }},
    // The new panel's input comes first among the child panels: the undo
    // gives the others their numbers back, the redo takes them again.
    {"front panel switched on beside two child panels",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_lastChild)); },
        [](UndoRoundTrip& w) { w.NestedPanels(false); }},
    {"front panel switched on over the properties",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleFrontPanel>(w.M(), CInstRef(w.m_module)); },
        [](UndoRoundTrip& w) {
            w.SideModule();
            CInstRef(w.m_module).TogglePropertiesGraph();
        }},
    {"properties switched on",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleProperties>(w.M(), CInstRef(w.m_module)); },
        [](UndoRoundTrip& w) { w.SideModule(); }},
    {"properties switched off",
        [](UndoRoundTrip& w) { return std::make_unique<CUndoToggleProperties>(w.M(), CInstRef(w.m_module)); },
        [](UndoRoundTrip& w) {
            w.SideModule();
            CInstRef(w.m_module).TogglePropertiesGraph();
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
    std::unique_ptr<CUndoAction> action = row.make(*this);
    if (row.recompiles) {
        EXPECT_EQ(action->NeedsRecompile(), *row.recompiles);
    }
    RoundTrip(s0, std::move(action), endDone);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UndoRoundTripTable, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
        std::string name = std::get<0>(info.param).name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name + (std::get<1>(info.param) ? "_endDone" : "_endUndone");
    });

// A panel edit made at one zoom and undone at another comes back exactly:
// the action keeps grid values from the zoom it was made at.
TEST_F(UndoRoundTrip, PanelEditsUndoneAtAnotherZoomComeBackExactly)
{
    struct ZoomCase {
        const char* name;
        float madeAt;
        float undoneAt;
        std::function<std::unique_ptr<CUndoAction>(UndoRoundTrip&)> make;
    };
    const ZoomCase cases[] = {
        {"panel items moved (16, 8) px at zoom 8, undone at zoom 16", 8.0f, 16.0f,
            [](UndoRoundTrip& w) {
                return std::make_unique<CUndoMovePanelItems>(w.M(), std::vector<CInstBase*>{w.m_gui}, 16.0f, 8.0f);
            }},
        {"panel rectangle moved (24, 8) px and resized at zoom 8, undone at zoom 10", 8.0f, 10.0f,
            [](UndoRoundTrip& w) {
                const Gdiplus::RectF old = CInstRef(w.m_module).GetPanelRect(8.0f);
                return std::make_unique<CUndoSetPanelRect>(w.M(), CInstRef(w.m_module), old,
                    Gdiplus::RectF(old.X + 24.0f, old.Y + 8.0f, old.Width + 16.0f, old.Height + 8.0f));
            }},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelItem();
        Modifier().SetZoom(c.madeAt);
        const std::vector<BYTE> s0 = RootBytes();
        m_window->ExecuteAction(c.make(*this));
        const std::vector<BYTE> s1 = RootBytes();
        EXPECT_NE(s1, s0);
        Modifier().SetZoom(c.undoneAt);
        ASSERT_TRUE(m_window->UndoGroup());
        Modifier().SetZoom(c.madeAt);
        EXPECT_EQ(RootBytes(), s0) << "undone";
        Modifier().SetZoom(c.undoneAt);
        ASSERT_TRUE(m_window->RedoGroup());
        Modifier().SetZoom(c.madeAt);
        EXPECT_EQ(RootBytes(), s1) << "redone";
    }
    EXPECT_TRUE(CUndoMovePanelItems(M(), {m_gui}, 1.0f, 0.0f).TargetsEditPanel());
}

// Deleting one of three child panels closes up the order numbers of the
// two left (the last is last again); the undo gives the three theirs back.
TEST_F(UndoRoundTrip, ADeletedChildPanelLeavesNoGapInTheOrder)
{
    ChildPanels();
    const std::vector<CInstWirelessInput*> partners = m_output->GetPartners();
    ASSERT_EQ(partners.size(), 3u);
    const auto orders = [&] {
        std::vector<int> numbers;
        for (CInstWirelessInput* input : partners)
            numbers.push_back(input->m_order);
        return numbers;
    };
    ASSERT_TRUE(M()->ShowInside(CInstRef(m_module)));
    Pick({partners[1]->GetParent()});
    Window().ExecuteAction(std::make_unique<CUndoDeleteInsts>(M()));
    EXPECT_EQ(orders(), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(m_output->IsLastPartner(partners[2]));
    Window().UndoGroup();
    EXPECT_EQ(orders(), (std::vector<int>{0, 1, 2}));
}

TEST_F(UndoRoundTrip, AViewSizeBelowASquareIsRefused)
{
    PanelItem();
    const std::vector<BYTE> s0 = RootBytes();
    m_window->ExecuteAction(std::make_unique<CUndoSetViewSize>(M(), CInstRef(m_gui), 0.5f, 2.0f));
    EXPECT_FALSE(History().CanUndo());
    EXPECT_EQ(RootBytes(), s0);
}

// Make Module of a View output and the last of its three child panels: the
// copied output partners the copied panel inside the new module, first in
// its order, and the original output, taken out, partners nothing in the
// graph, the do and the redo alike.
TEST_F(UndoRoundTrip, MakeModuleRelinksTheNewModuleNotTheOriginals)
{
    ChildPanels();
    const std::vector<CInstWirelessInput*> partners = m_output->GetPartners();
    ASSERT_EQ(partners.size(), 3u);
    ASSERT_TRUE(M()->ShowInside(CInstRef(m_module)));
    Pick({m_output, partners[2]->GetParent()});
    auto action = std::make_unique<CUndoMakeModule>(M());
    const CUndoMakeModule* made = action.get();
    Window().ExecuteAction(std::move(action));
    ASSERT_EQ(made->GetNewModules().size(), 1u);
    auto* module = dynamic_cast<CInstCustom*>(made->GetNewModules().front().m_pInst);
    ASSERT_NE(module, nullptr);
    const auto copiedOutput = [&]() -> CInstWirelessOutput* {
        for (CInstBase* inst : module->GetContent()->GetInsts())
            if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
                return output;
        return nullptr;
    };
    for (const char* when : {"done", "redone"}) {
        SCOPED_TRACE(when);
        ASSERT_NE(copiedOutput(), nullptr);
        ASSERT_EQ(copiedOutput()->GetPartnerCount(), 1);
        EXPECT_EQ(copiedOutput()->GetPartners()[0]->m_order, 0);
        EXPECT_EQ(m_output->GetPartnerCount(), 0);
        EXPECT_EQ(partners[0]->GetPartnerCount(), 0);
        EXPECT_EQ(partners[1]->GetPartnerCount(), 0);
        Window().UndoGroup();
        EXPECT_EQ(m_output->GetPartners(), partners);
        Window().RedoGroup();
    }
}

// A Float's text typed in its in-place editor through the window layer:
// Return records the change, which undoes and redoes; Escape, or Return on
// the text unchanged, records nothing; Tab records and opens the next
// Float's editor.
TEST_F(UndoRoundTrip, AValueTypedInPlaceIsRecordedOnReturnOnly)
{
    using pf::ui::test::KeycodeOf;
    auto* box = dynamic_cast<CInstFloat*>(Float(2, 2));
    auto* next = dynamic_cast<CInstFloat*>(Float(2, 12));
    ASSERT_TRUE(box && next);
    Type(box, "1.5");
    m_frame.ShowWindow(SW_SHOW);
    m_driver.Focus(&m_frame);
    const auto typeInto = [&](CInstFloat* value, const char* text, UINT key) {
        value->StartEdit();
        ASSERT_NE(value->m_pEditWnd, nullptr);
        if (*text)
            m_driver.Type(text);
        m_driver.Key(KeycodeOf(key));
    };
    const std::vector<BYTE> s0 = RootBytes();
    typeInto(box, "2", VK_ESCAPE);
    typeInto(box, "", VK_RETURN);
    EXPECT_FALSE(History().CanUndo()) << "Escape, and Return on the same text";
    EXPECT_EQ(RootBytes(), s0);

    typeInto(box, "2", VK_RETURN);
    ASSERT_EQ(History().GetDone().size(), 1u);
    EXPECT_NE(dynamic_cast<const CUndoSetValueText*>(History().GetDone().front().get()), nullptr);
    EXPECT_EQ(TextOf(box), "2");
    EXPECT_FLOAT_EQ(box->GetValue(), 2.0f);
    const std::vector<BYTE> s1 = RootBytes();
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(TextOf(box), "1.5");
    EXPECT_FLOAT_EQ(box->GetValue(), 1.5f);
    EXPECT_EQ(RootBytes(), s0);
    ASSERT_TRUE(m_window->RedoGroup());
    EXPECT_EQ(RootBytes(), s1);

    typeInto(box, "3", VK_TAB);
    EXPECT_EQ(History().GetDone().size(), 2u);
    EXPECT_EQ(box->m_pEditWnd, nullptr);
    ASSERT_NE(next->m_pEditWnd, nullptr) << "the next Float's editor";
    ASSERT_EQ(Modifier().GetSelection().size(), 1u);
    EXPECT_EQ(Modifier().GetSelection().front().m_pInst, next);
    m_driver.Key(KeycodeOf(VK_ESCAPE));
    EXPECT_EQ(next->m_pEditWnd, nullptr);
}

// ---------------------------------------------------------------------------
// Every kind of edit made in one of two synchronised modules is made in the
// other: the two contents are alike after do, undo and redo.
struct SyncCase {
    const char* name;
    // Builds the same content in each of the modules.
    std::function<void(UndoRoundTrip&, CInstCustom*)> build;
    // The edit in one of them.
    std::function<std::unique_ptr<CUndoAction>(UndoRoundTrip&, CInstCustom*)> make;
    // Made in the module's open edit panel, seen from the module's parent;
    // otherwise made inside the module.
    bool fromParent = false;
};

const SyncCase kSyncCases[] = {
    {"connector type",
        [](UndoRoundTrip& w, CInstCustom* m) {
            w.In(m, UndoRoundTrip::kGenericModuleInputId);
            m->ArrangeConnectors();
        },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetConnectorType>(w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), 0, pf::conn::Stream);
        }},
    {"panel items", [](UndoRoundTrip& w, CInstCustom* m) { w.PanelIn(m); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoMovePanelItems>(
                w.M(), std::vector<CInstBase*>{UndoRoundTrip::Nth(m, 0)}, 20.0f, 10.0f);
        },
        true},
    {"view size", [](UndoRoundTrip& w, CInstCustom* m) { w.PanelIn(m); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetViewSize>(w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), 3.0f, 2.0f);
        },
        true},
    {"panel rectangle",
        [](UndoRoundTrip& w, CInstCustom* m) { w.PanelIn(static_cast<CInstCustom*>(w.In(m, 1, 20, 4))); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            const CInstRef inner(UndoRoundTrip::Nth(m, 0));
            const Gdiplus::RectF old = inner.GetPanelRect(w.M()->GetZoom());
            return std::make_unique<CUndoSetPanelRect>(w.M(), inner, old,
                Gdiplus::RectF(old.X + 20.0f, old.Y + 10.0f, old.Width + 10.0f, old.Height));
        }},
    {"string", [](UndoRoundTrip& w, CInstCustom* m) { w.In(m, 88); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            CInstBase* box = UndoRoundTrip::Nth(m, 0);
            return std::make_unique<CUndoSetString>(w.M(), CInstRef(box), UndoRoundTrip::TextOf(box), "chosen", 7);
        }},
    {"colour",
        [](UndoRoundTrip& w, CInstCustom* m) {
            uint32_t colour = 0x102030u;
            CPtrArray items{&colour};
            w.In(m, 403)->OnEditDone(&items);
        },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetColour>(
                w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), 0x102030u, 0x405060u, 0);
        }},
    {"value text", [](UndoRoundTrip& w, CInstCustom* m) { UndoRoundTrip::Type(w.In(m, 11), "1.5"); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetValueText>(w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), "1.5", "2");
        }},
    {"code text", [](UndoRoundTrip& w, CInstCustom* m) { UndoRoundTrip::Type(w.In(m, 154), UndoRoundTrip::kOldCode); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetCodeText>(
                w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), UndoRoundTrip::kOldCode, "streamout out;\nout = 0.5;\n");
        }},
    {"name", [](UndoRoundTrip& w, CInstCustom* m) { w.In(m, 11); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            return std::make_unique<CUndoSetName>(w.M(), CInstRef(UndoRoundTrip::Nth(m, 0)), "renamed");
        }},
    {"front panel of a module inside", [](UndoRoundTrip& w, CInstCustom* m) { w.In(m, 1, 20, 4); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            const CInstRef inner(UndoRoundTrip::Nth(m, 0));
            w.M()->SetSelection({inner});
            return std::make_unique<CUndoToggleFrontPanel>(w.M(), inner);
        }},
    {"properties of a module inside", [](UndoRoundTrip& w, CInstCustom* m) { w.In(m, 1, 20, 4); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            const CInstRef inner(UndoRoundTrip::Nth(m, 0));
            w.M()->SetSelection({inner});
            return std::make_unique<CUndoToggleProperties>(w.M(), inner);
        }},
    {"wireless order", [](UndoRoundTrip& w, CInstCustom* m) { w.ChildPanelsIn(m); },
        [](UndoRoundTrip& w, CInstCustom* m) {
            auto* output = dynamic_cast<CInstWirelessOutput*>(UndoRoundTrip::Nth(m, 0));
            return std::make_unique<CUndoWirelessOrder>(
                w.M(), CInstRef(output->GetPartners()[0]), CInstRef(output), 2);
        },
        true},
};

void PrintTo(const SyncCase& row, std::ostream* os)
{
    *os << row.name;
}

class UndoSyncTable : public UndoRoundTrip, public ::testing::WithParamInterface<SyncCase> { };

TEST_P(UndoSyncTable, TheCopyFollowsDoUndoAndRedo)
{
    const SyncCase& row = GetParam();
    std::vector<CInstCustom*> modules;
    for (int y : {2, 30}) {
        CInstCustom* module = Module(60, y);
        module->SetSharedId(5);
        row.build(*this, module);
        modules.push_back(module);
    }
    CInstCustom* edited = modules[0];
    if (row.fromParent)
        m_window->GetEditPanel().Attach(CInstRef(edited));
    else
        ASSERT_TRUE(Modifier().ShowInside(CInstRef(edited)));
    const std::vector<BYTE> s0 = ContentBytes(*edited);
    ASSERT_EQ(ContentBytes(*modules[1]), s0) << "alike before";
    m_window->ExecuteAction(row.make(*this, edited));
    const std::vector<BYTE> s1 = ContentBytes(*edited);
    EXPECT_NE(s1, s0) << "the edit changed nothing";
    EXPECT_EQ(ContentBytes(*modules[1]), s1) << "done";
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(ContentBytes(*edited), s0);
    EXPECT_EQ(ContentBytes(*modules[1]), s0) << "undone";
    ASSERT_TRUE(m_window->RedoGroup());
    EXPECT_EQ(ContentBytes(*modules[1]), s1) << "redone";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UndoSyncTable, ::testing::ValuesIn(kSyncCases),
    [](const ::testing::TestParamInfo<SyncCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

} // namespace
