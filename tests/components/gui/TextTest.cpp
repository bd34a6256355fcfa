// The Text component (its editor a child of a real window of the layer,
// typed into through the test driver) and Draw Text.
#include "components/gui/drawing/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/GraphTestSupport.h"
#include "components/shared/SmallContainers.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

class TextTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 0, 640, 480)));
        m_engine->m_pSchematicWnd = &m_window;
        Root()->SetZoom(8.0f);
        Root()->SetViewOrigin(0.0f, 0.0f);
        m_text = Make<CInstText>(236, 2, 3);
        ASSERT_NE(m_text, nullptr);
        m_probe = NewTriggerProbe();
        Link(m_text, 0, m_probe, 0);
        m_driver.Pump();
        m_probe->m_triggers.clear();
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        GuiTest::TearDown();
    }
    void Open()
    {
        CMouseEvent press;
        press.kind = 0;
        m_text->OnLButtonDown(&press);
        m_driver.Pump();
    }
    bool EditorOpen() const { return m_text->GetEditor().GetSafeHwnd() != nullptr; }
    CString Output() { return m_text->R2L_GetString(m_text->NextCallId(), 0, 0); }
    void SetFromInput(const CString& text)
    {
        if (!m_source) {
            m_source = NewSource(pf::conn::String);
            Link(m_source, 0, m_text, 0);
        }
        m_source->m_string = text;
        m_source->Fire(m_text->NextCallId());
    }

    Driver m_driver;
    pf_test::EditWindow m_window;
    CInstText* m_text = nullptr;
    TriggerProbe* m_probe = nullptr;
    ValueSource* m_source = nullptr;
};

// Note-on printed with one trigger of the event's stamp; a program change
// keeps the text and still triggers; with the editor open the text and the
// editor change and nothing is sent.
TEST_F(TextTest, MidiMessagesArePrinted)
{
    m_text->L2R_MidiEvent(900, 144, 1, 60, 100, 0);
    EXPECT_EQ(Output(), "NOTEON note=60 vel=100 ch=1");
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{900}));
    m_text->L2R_MidiEvent(901, 192, 1, 5, 0, 0);
    EXPECT_EQ(Output(), "NOTEON note=60 vel=100 ch=1");
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{900, 901}));

    Open();
    ASSERT_TRUE(EditorOpen());
    m_text->L2R_MidiEvent(902, 144, 2, 61, 90, 0);
    EXPECT_EQ(Output(), "NOTEON note=61 vel=90 ch=2");
    EXPECT_EQ(m_text->GetEditor().GetText(), "NOTEON note=61 vel=90 ch=2");
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{900, 901}));
}

// Lines typed in the editor are joined by CR LF, so they are two items of
// a pen; a lone LF from input 0 is no break: one (unknown) colour item.
TEST_F(TextTest, LineBreaksSeparateItems)
{
    struct Case {
        const char* name;
        bool typed;
        CString stored;
        Gdiplus::ARGB colour;
        float width;
    };
    const Case cases[] = {
        {"typed", true, "red\r\n2", 0xFFFF0000, 16.0f},
        {"lone LF from input 0", false, "red\n2", 0xFFFFFFFF, 1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.typed) {
            Open();
            m_driver.Type("red");
            m_driver.Key(KeycodeOf(VK_RETURN));
            m_driver.Type("2");
            m_driver.Key(KeycodeOf(VK_TAB));
        } else {
            SetFromInput(c.stored);
        }
        EXPECT_EQ(m_text->GetText(), c.stored);
        EXPECT_EQ(SavedData(*m_text).size(), 8u + 1u + size_t(c.stored.GetLength()));
        const Gdiplus::Pen* pen = m_text->R2L_GetPen(m_text->NextCallId(), 8.0f, 0);
        ASSERT_NE(pen, nullptr);
        Gdiplus::Color colour;
        pen->GetColor(&colour);
        EXPECT_EQ(colour.GetValue(), c.colour);
        EXPECT_FLOAT_EQ(pen->GetWidth(), c.width);
    }
}

// The keyword pulls: a boolean word, a list with an empty item, an area.
TEST_F(TextTest, KeywordPulls)
{
    SetFromInput("On");
    EXPECT_TRUE(m_text->R2L_GetBoolean(1, 0));
    SetFromInput("1,,3");
    EXPECT_FALSE(m_text->R2L_GetBoolean(2, 0));
    const CFloatBuffer* list = m_text->R2L_GetFloatList(3, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<float>(list->m_pData, list->m_pData + list->m_count), (std::vector<float>{1, 0, 3}));
    const CFloatArray* array = m_text->R2L_GetFloatArray(4, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(*array, (std::vector<float>{1, 0, 3}));
    EXPECT_EQ(Values(*m_text->R2L_GetArea(5, 0)), (AreaValues{1, 0, 0, 3}));
    SetFromInput("");
    EXPECT_EQ(m_text->R2L_GetFloatList(6, 0), nullptr);
}

// The text area in window pixels, and the double-click hit test.
TEST_F(TextTest, TextAreaGeometry)
{
    const Gdiplus::Rect rect = m_text->TextWindowRect(2, 3, 8.0f, 16.0f, 8.0f);
    EXPECT_EQ(rect.X, 9);
    EXPECT_EQ(rect.Y, 17);
    EXPECT_EQ(rect.GetRight(), 87);
    EXPECT_EQ(rect.GetBottom(), 127);
    struct Case {
        float x, y;
        bool hit;
    };
    for (const Case& c : {Case{1, 0, true}, Case{11, 0, false}, Case{0.5f, 5, false}})
        EXPECT_EQ(m_text->OnLButtonDblClk(c.x, c.y), c.hit) << c.x << ", " << c.y;
    int x = 0, y = 0, width = 0, height = 0;
    m_text->GetExtent(x, y, width, height, 8.0f);
    EXPECT_EQ(CRect(x, y, x + width, y + height), CRect(8, 16, 8 + 112, 16 + 128));
}

// Opened, typed on two lines and closed by a press outside: the text and
// one notice for the window's undo; the editor is gone. It sits over the
// text area, a child of the engine's window with id 2, with the focus.
TEST_F(TextTest, AnEditEndsWithOneNotice)
{
    Open();
    ASSERT_TRUE(EditorOpen());
    EXPECT_EQ(m_text->GetEditor().GetParent(), &m_window);
    EXPECT_EQ(m_text->GetEditor().GetDlgCtrlID(), int(CInstText::kEditorId));
    CRect rect;
    m_text->GetEditor().GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(25, 25, 103, 135));
    m_driver.Type("a");
    m_driver.Key(KeycodeOf(VK_RETURN));
    m_driver.Type("b");
    EXPECT_EQ(m_probe->m_triggers.size(), 3u) << "one per change";
    m_driver.Click(CPoint(300, 300));
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(Output(), "a\r\nb");
    ASSERT_EQ(m_window.m_notices.size(), 1u);
    const CValueChangeNotify& notice = m_window.m_notices[0];
    EXPECT_EQ(notice.idFrom, 101u);
    EXPECT_EQ(notice.code, 1u);
    EXPECT_EQ(notice.component, m_text);
    EXPECT_EQ(notice.oldText, "");
    EXPECT_EQ(notice.newText, "a\r\nb");
    EXPECT_FALSE(notice.flagA);
    EXPECT_TRUE(notice.flagB);

    // The undo gives the old text back with a trigger.
    m_probe->m_triggers.clear();
    CString old = notice.oldText;
    CPtrArray items{&old};
    m_text->OnEditDone(&items);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);
}

// Tab and Escape end the edit with one notice each, the typed text kept
// (Escape restores nothing); a press inside keeps it open.
TEST_F(TextTest, TabAndEscapeEndTheEdit)
{
    struct Case {
        UINT key;
        bool tab;
    };
    for (const Case& c : {Case{VK_TAB, true}, Case{VK_ESCAPE, false}}) {
        SCOPED_TRACE(c.key);
        m_window.m_notices.clear();
        SetFromInput("old");
        Open();
        m_driver.Click(CPoint(30, 30));
        EXPECT_TRUE(EditorOpen()) << "a press inside";
        m_driver.Key(KeycodeOf(VK_END));
        m_driver.Type("x");
        m_driver.Key(KeycodeOf(c.key));
        EXPECT_FALSE(EditorOpen());
        EXPECT_EQ(Output(), "oldx");
        ASSERT_EQ(m_window.m_notices.size(), 1u);
        EXPECT_EQ(m_window.m_notices[0].oldText, "old");
        EXPECT_EQ(m_window.m_notices[0].newText, "oldx");
        EXPECT_EQ(m_window.m_notices[0].flagA, c.tab);
        EXPECT_FALSE(m_window.m_notices[0].flagB);
    }
}

// Deleted while its editor is open: the editor closes and nothing reaches
// the component (the sanitizer trees check it) or the window.
TEST_F(TextTest, DeletedWhileItsEditorIsOpen)
{
    Open();
    const HWND editor = m_text->GetEditor().GetSafeHwnd();
    ASSERT_NE(editor, nullptr);
    Root()->GetContent()->DetachInst(m_text);
    delete m_text;
    m_text = nullptr;
    EXPECT_EQ(CWnd::FromHandle(editor), nullptr);
    m_driver.Type("x");
    m_driver.Key(KeycodeOf(VK_TAB));
    EXPECT_TRUE(m_window.m_notices.empty());
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// The size: the smallest box gives a 1 by 1 text area with the output at
// x 3; W, H and the text read back; every truncation is refused, in a
// file's module record with the reader's message.
TEST_F(TextTest, SizeAndStoredData)
{
    m_text->SetWidth(3, 2);
    EXPECT_EQ(m_text->GetTextWidth(), 1.0f);
    EXPECT_EQ(m_text->GetTextHeight(), 1.0f);
    EXPECT_EQ(m_text->GetOutput(0)->m_pinX, 3);
    m_text->SetWidth(16, 12);
    SetFromInput("kept\r\ntext");
    const std::vector<BYTE> bytes = SavedData(*m_text);
    auto* copy = Make<CInstText>(236);
    ASSERT_TRUE(LoadSavedData(*copy, bytes));
    EXPECT_EQ(copy->GetTextWidth(), 12.0f);
    EXPECT_EQ(copy->GetTextHeight(), 10.0f);
    EXPECT_EQ(copy->GetText(), "kept\r\ntext");
    EXPECT_EQ(copy->GetOutput(0)->m_pinX, 14);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(LoadSavedData(*copy, std::vector<BYTE>(bytes.begin(), bytes.begin() + long(length)))) << length;
    ExpectEveryRecordCutRefused(m_engine.get(), *m_text);
}

// The box drawn in the schematic: the text in black inside the white text
// area, nothing of it outside.
TEST_F(TextTest, TheBoxShowsTheText)
{
    SetFromInput("MMMM\r\nMMMM");
    Gdiplus::Bitmap image(200, 200);
    Gdiplus::Graphics graphics(&image);
    Gdiplus::SolidBrush back{Gdiplus::Color(0xFF0000FF)};
    graphics.FillRectangle(&back, 0, 0, 200, 200);
    m_text->Draw(&graphics, 8.0f, nullptr, nullptr);
    // The text area is (24, 24) to (104, 136).
    EXPECT_EQ(pf_test::PixelAt(image, 30, 130), 0xFFFFFFFFu);
    EXPECT_EQ(pf_test::PixelAt(image, 16, 60), 0xFF006000u) << "the frame";
    int dark = 0;
    for (int y = 24; y < 60; ++y)
        for (int x = 24; x < 104; ++x)
            dark += (pf_test::PixelAt(image, x, y) & 0xFF) < 0x40;
    EXPECT_GT(dark, 50);
}

// Draw Text with no font and no format: the text centred in the area in
// "Arial Black" one square high; without a colour nothing is drawn, and
// the paint goes on in both cases.
TEST_F(TextTest, DrawTextCentresItsTextByDefault)
{
    auto* draw = Make<CInstDrawText>(96);
    ASSERT_NE(draw, nullptr);
    Link(Head(), 0, draw, 0);
    PaintProbe* after = NewPaintProbe();
    Link(draw, 0, after, 0);
    ValueSource* area = NewSource(pf::conn::Area);
    area->m_area = Gdiplus::RectF(2, 2, 12, 4);
    Link(area, 0, draw, 1);
    ValueSource* colour = NewSource(pf::conn::Colour);
    Link(colour, 0, draw, 2);
    ValueSource* text = NewSource(pf::conn::String);
    text->m_string = "HH";
    Link(text, 0, draw, 3);

    const float zoom = 20.0f;
    Render(zoom);
    EXPECT_EQ(after->m_paints.size(), 1u) << "no colour";
    colour->m_colour = 0xFF000000;
    const std::unique_ptr<Gdiplus::Bitmap> image = Render(zoom);
    EXPECT_EQ(after->m_paints.size(), 2u);
    const pf_test::InkBox ink = pf_test::InkBounds(*image, 0xFFFFFFFF, 60);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 160.0, 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 80.0, 2.0);

    Gdiplus::Bitmap reference(200, 100);
    Gdiplus::Graphics graphics(&reference);
    Gdiplus::SolidBrush white{Gdiplus::Color(0xFFFFFFFF)};
    graphics.FillRectangle(&white, 0, 0, 200, 100);
    const Gdiplus::Font font("Arial Black", zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
    graphics.DrawString("HH", 2, &font, Gdiplus::PointF(20, 20), &black);
    EXPECT_NEAR(ink.Height(), pf_test::InkBounds(reference, 0xFFFFFFFF, 60).Height(), 1);
}

// A Draw Text showing a text far longer than its area, with its formats
// centring it, shows the first lines from the top of the area, as it shows
// any beginning of that text which runs well past the area too.
TEST_F(TextTest, DrawTextShowsTheFirstLinesOfALongText)
{
    auto* draw = Make<CInstDrawText>(96);
    ASSERT_NE(draw, nullptr);
    Link(Head(), 0, draw, 0);
    ValueSource* area = NewSource(pf::conn::Area);
    area->m_area = Gdiplus::RectF(2, 2, 12, 4);
    Link(area, 0, draw, 1);
    ValueSource* colour = NewSource(pf::conn::Colour);
    colour->m_colour = 0xFF000000;
    Link(colour, 0, draw, 2);
    ValueSource* text = NewSource(pf::conn::String);
    Link(text, 0, draw, 3);

    // One unbroken run of letters in which no two lines look alike.
    std::string letters;
    uint32_t state = 1;
    while (letters.size() < 4000) {
        state = state * 1103515245u + 12345u;
        letters += char('a' + (state >> 16) % 26);
    }
    const float zoom = 20.0f;
    text->m_string = CString(letters.substr(0, 400).c_str());
    const std::unique_ptr<Gdiplus::Bitmap> beginning = Render(zoom);
    text->m_string = CString(letters.c_str());
    const std::unique_ptr<Gdiplus::Bitmap> whole = Render(zoom);
    const pf_test::InkBox ink = pf_test::InkBounds(*whole, 0xFFFFFFFF, 60);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GT(ink.top, 40) << "the first line whole below the top of the area";
    EXPECT_LT(ink.top, 40 + zoom);
    EXPECT_EQ(pf_test::DifferingPixels(*whole, *beginning), 0);
}

} // namespace
} // namespace gui_test
