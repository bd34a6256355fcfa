// What the user changes through the components themselves in the editor,
// with the pointer (off-screen, the driver's pointer): a Slider dragged, a
// knob of a front panel turned, a value box dragged by its spinner. Each
// changes what the schematic stores, so each makes the document differ from
// its saved state (the title's "*", the question at closing, Save writing
// the new value); a value box's drag is one edit of the history, undone as
// a typed value is; a press that changes nothing leaves the document as it
// was. The program's edit mode, real engine, real files.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "components/data/values/ScalarValues.h"
#include "components/data/values/ValueSpinner.h"
#include "components/gui/controls/Slider.h"
#include "components/gui/input/DragAccumulate.h"
#include "editor/EditorMouseTestSupport.h"
#include "editor/tools/EditorFrame.h"
#include "editor/undo/UndoValueActions.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace editor_test {
namespace {

constexpr short kSlider = 71;

std::string FrameTitle(CWnd& frame)
{
    CString title;
    frame.GetWindowText(title);
    return title.std();
}

class ComponentInput : public EditorMouseWorld {
protected:
    CEditorFrame& Frame() { return *m_host->Windows().EditorFrame(); }
    // The Slider's handle, at its value (the middle of its 18 x 2 squares
    // at the start), on the screen.
    CPoint HandleOf(const CInstSlider& slider)
    {
        return Screen(Gdiplus::PointF((float(slider.m_gridX) + 1.0f + 18.0f * slider.GetValue()) * kZoom,
            (float(slider.m_gridY) + 2.0f) * kZoom));
    }
    // The component of the type in a module's content, the n-th of them.
    static CInstBase* Find(CInstCustom& module, short type, int n = 0)
    {
        for (int i = 0; i < module.GetContentSize(); ++i)
            if (module.GetContentInst(i)->GetTypeId() == type && n-- == 0)
                return module.GetContentInst(i);
        return nullptr;
    }
};

// A Slider dragged in a new schematic: the document differs from its saved
// state, closing asks about it, Save writes the new value and makes that the
// saved state. No edit of the history records the drag: undo has nothing
// to take back. A press on the handle that moves nothing changes nothing.
TEST_F(ComponentInput, ASliderDraggedModifiesTheDocumentAndSaveWritesItsValue)
{
    auto* slider = dynamic_cast<CInstSlider*>(Place(kSlider, 4, 4));
    ASSERT_NE(slider, nullptr);
    m_window->RedrawAll();
    Click(HandleOf(*slider));
    EXPECT_FALSE(m_window->IsDocumentModified()) << "a press that moved nothing";
    EXPECT_EQ(FrameTitle(Frame()), "Untitled - Patchforge Editor");

    const CPoint from = HandleOf(*slider);
    Drag(from, from + CPoint(45, 0));
    // 4.5 of the 18 squares: from a half to three quarters.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(m_window->IsDocumentModified());
    EXPECT_EQ(FrameTitle(Frame()), "Untitled* - Patchforge Editor");
    EXPECT_FALSE(m_window->UndoGroup());
    EXPECT_TRUE(m_window->IsDocumentModified());

    const size_t boxes = m_driver.ShownBoxes().size();
    m_driver.AnswerMessageBoxes(IDCANCEL);
    Frame().SendMessage(WM_CLOSE);
    m_driver.Pump();
    m_driver.AnswerMessageBoxes(0);
    ASSERT_EQ(m_driver.ShownBoxes().size(), boxes + 1);
    EXPECT_EQ(m_driver.ShownBoxes().back().text, "Save changes to Untitled?");
    ASSERT_NE(Frame().GetSafeHwnd(), nullptr) << "Cancel keeps the frame";

    const std::string path = pf_test::ScratchDir("component-input-slider") + "/slider.pfe";
    ASSERT_TRUE(Frame().SaveTo(path.c_str()));
    EXPECT_FALSE(m_window->IsDocumentModified());
    EXPECT_EQ(FrameTitle(Frame()), "slider.pfe - Patchforge Editor");
    m_host.reset();
    pf_test::EditorHost saved(path, true);
    ASSERT_TRUE(saved.Opened());
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const auto* loaded = dynamic_cast<const CInstSlider*>(Find(*saved.Doc().GetTopModule(), kSlider));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(loaded->GetValue(), 0.75f);
}

// The front-panel demo opened in the editor, its root shown: the top
// module's panel takes the mouse, and its Frequency knob dragged up (a
// Mouse Area feeding a Y Drag Accumulate, -10 Hz a square) raises the
// frequency it stores, so the document differs from its file.
TEST_F(ComponentInput, AKnobOfAFrontPanelTurnedModifiesTheDocument)
{
    constexpr short kYDragAccumulate = 108;
    const std::string path = pf_test::ScratchDir("component-input-knob") + "/panel.pfe";
    pf_test::WriteFileBytes(path, pf_test::ReadFileBytes(PF_PANEL_SCHEMATIC).data(),
        pf_test::ReadFileBytes(PF_PANEL_SCHEMATIC).size());
    m_driver.AnswerFileDialog(path);
    Frame().OnFileOpen();
    ASSERT_EQ(FrameTitle(Frame()), "panel.pfe - Patchforge Editor");
    m_window = m_host->Schematic();
    CInstCustom* top = m_host->Doc().GetTopModule();
    auto* frequency = dynamic_cast<CInstDragAccumulateBase*>(Find(*top, kYDragAccumulate));
    ASSERT_NE(frequency, nullptr);
    ASSERT_FLOAT_EQ(frequency->GetValue(0), 440.0f);
    ASSERT_TRUE(Modifier().ShowParentModule());
    Modifier().SetZoom(kZoom);
    Modifier().SetViewOrigin(0.0f, 0.0f);
    m_window->RedrawAll();
    m_driver.Pump();
    EXPECT_FALSE(m_window->IsDocumentModified());

    // The knob's middle: (6.5, 11.5) of the panel's view, which starts a
    // square into the module's box.
    const CPoint knob = Screen(Gdiplus::PointF(
        (float(top->m_gridX) + 1.0f + 6.5f) * kZoom, (float(top->m_gridY) + 1.0f + 11.5f) * kZoom));
    Drag(knob, knob - CPoint(0, 5 * int(kZoom)));
    EXPECT_FLOAT_EQ(frequency->GetValue(0), 490.0f);
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(m_window->IsDocumentModified());
    EXPECT_EQ(FrameTitle(Frame()), "panel.pfe* - Patchforge Editor");
}

// A Float's box dragged by its spinner (its last square; up a step each 8
// pixels, the step growing to the right): one edit of the value's text, as
// a typed value is, so the document is modified and undo takes the value
// back to the saved state.
TEST_F(ComponentInput, AValueBoxDraggedByItsSpinnerIsOneEditThatUndoes)
{
    auto* value = dynamic_cast<CInstFloat*>(Place(kFloat, 4, 4));
    ASSERT_NE(value, nullptr);
    m_window->RedrawAll();
    // The middle of the strip (view pixels, the origin at 0).
    const Gdiplus::Rect box = CInstRef(value).GetGridRect();
    Gdiplus::Rect strip(0, 0, 0, 0);
    for (int y = int(float(box.Y) * kZoom); y < int(float(box.Y + box.Height) * kZoom); ++y)
        for (int x = int(float(box.X) * kZoom); x < int(float(box.X + box.Width) * kZoom); ++x)
            if (CValueSpinner::Contains(*value, x, y))
                strip = strip.Width ? Gdiplus::Rect(strip.X, strip.Y, x - strip.X + 1, y - strip.Y + 1)
                                    : Gdiplus::Rect(x, y, 1, 1);
    ASSERT_GT(strip.Width, 0);
    const CPoint spinner
        = Screen(Gdiplus::PointF(float(strip.X + strip.Width / 2), float(strip.Y + strip.Height / 2)));
    const CString before = value->m_valueText;
    // Up five drag units of 8 pixels, two to the right: five steps of 2.
    Drag(spinner, spinner + CPoint(16, -40));
    EXPECT_EQ(value->m_valueText, CString("10"));
    ASSERT_EQ(History(), std::vector<std::string>{"other"});
    EXPECT_NE(dynamic_cast<const CUndoSetValueText*>(m_window->GetUndoHistory().GetDone().front().get()), nullptr);
    EXPECT_TRUE(m_window->IsDocumentModified());
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(value->m_valueText, before);
    EXPECT_FALSE(m_window->IsDocumentModified());
    EXPECT_EQ(FrameTitle(Frame()), "Untitled - Patchforge Editor");
}

} // namespace
} // namespace editor_test
