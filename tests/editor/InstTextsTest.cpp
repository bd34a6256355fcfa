// The component reference's texts on a real engine: the label editor's text
// of Module Inputs and of other components, the names beside a module's
// connectors, the tooltip of modules and primitives, and the caption's
// label box and its hit test, measured with the program's fonts.
#include "editor/references/InstRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/module/ModuleIO.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/window/EditorDraw.h"
#include "editor/EditorTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

namespace {

using namespace pf::conn;
using editor_test::EditorWorld;
using Gdiplus::RectF;

// A primitive with a display name, as the component families give theirs.
class NamedInst : public CInstBase {
public:
    NamedInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, const char* name)
        : CInstBase(root, parent, symbol, 0, 0), m_name(name)
    { }
    // Tooltips begin with this name, so the tests can give a primitive any name without
    // registering a component type for it.
    CString GetTypeName() override { return m_name; }

    CString m_name;
};

class InstTexts : public EditorWorld {
protected:
    // Type 138 has to create a CInstAllIn, because the cast's result is used at once. Both fields
    // are set directly and not through SetLabelText, so the reading tests don't depend on the
    // splitting code.
    CInstAllIn* ModuleInput(const char* caption, const char* pinLabel)
    {
        auto* input = dynamic_cast<CInstAllIn*>(Make(138));
        input->m_caption = caption;
        input->m_pinLabel = pinLabel;
        return input;
    }
    // The box of a text as the labels measure it: "Arial" at 1.1 squares.
    static RectF Measured(const CString& text, float zoom)
    {
        // Nothing is drawn here. The tiny bitmap only supplies a Graphics to measure against, so
        // its size doesn't matter. At zoom 10 the text size passed on is 11.
        Gdiplus::Bitmap bitmap(4, 4);
        Gdiplus::Graphics graphics(&bitmap);
        return MeasureText(graphics, text, "Arial", 1.1f * zoom, 0, 1000.0f);
    }
};

// ===== The label editor's text =================================================

TEST_F(InstTexts, ModuleInputShowsItsPinLabelAfterTheTypedSeparator)
{
    // The separator is a typed backslash followed by the letter n, not a line break. A pin label
    // of "<0>" means that the separator is there with nothing behind it, while an empty pin label
    // means that there is no separator at all.
    const struct {
        const char* pinLabel;
        const char* text;
    } cases[] = {
        {"<0>", "Freq\\n"}, // the separator with nothing after it
        {"Hz", "Freq\\nHz"},
        {"", "Freq"},
    };
    for (const auto& c : cases) {
        const CInstRef ref(ModuleInput("Freq", c.pinLabel));
        EXPECT_EQ(ref.GetLabelText(), c.text) << c.pinLabel;
    }
    // Four letters plus the two characters of the separator make 6. A real line break would give
    // 5.
    EXPECT_EQ(CInstRef(ModuleInput("Freq", "<0>")).GetLabelText().GetLength(), 6);
}

TEST_F(InstTexts, StoringSplitsAModuleInputsTextAtTheFirstSeparator)
{
    // These are the reverse of the reading cases: "Gain\\n" is stored as "<0>" so that it reads
    // back with its separator and stays distinct from plain "Gain". Only the first separator
    // splits, so a later one remains part of the pin label, as in "B\\nC".
    const struct {
        const char* text;
        const char* caption;
        const char* pinLabel;
    } cases[] = {
        {"Gain\\n", "Gain", "<0>"}, {"Gain", "Gain", ""}, {"Gain\\nLevel", "Gain", "Level"},
        {"A\\nB\\nC", "A", "B\\nC"}, {"\\nLevel", "", "Level"},
        {"Two\nlines", "Two\nlines", ""}, // a real line break is no separator
    };
    for (const auto& c : cases) {
        // The input starts with a pin label, so a text without a separator passes only if storing
        // it clears "Hz". A new input for each case keeps one result from leaking into the next.
        CInstAllIn* input = ModuleInput("old", "Hz");
        CInstRef(input).SetLabelText(c.text);
        EXPECT_EQ(input->m_caption, c.caption) << c.text;
        EXPECT_EQ(input->m_pinLabel, c.pinLabel) << c.text;
    }
}

TEST_F(InstTexts, OtherComponentsStoreTheWholeTextAsCaption)
{
    // Type 139, the counterpart of the module input that the next test uses as a module's output,
    // is among these: it keeps the separator in its caption too.
    for (short typeId : {401, 402, 419, 139, 11, 1}) {
        SCOPED_TRACE(typeId);
        CInstBase* inst = Make(typeId);
        ASSERT_NE(inst, nullptr);
        const CInstRef ref(inst);
        ref.SetLabelText("a\\nb");
        EXPECT_EQ(ref.GetCaption(), "a\\nb");
        EXPECT_EQ(ref.GetLabelText(), "a\\nb");
    }
    // A reference without a component ignores the store and reads back as empty, so callers need
    // no check of their own.
    CInstRef().SetLabelText("lost");
    EXPECT_EQ(CInstRef().GetLabelText(), "");
}

// ===== Connector names =========================================================

TEST_F(InstTexts, AModuleNamesItsPinsAfterItsInnerBoundaryComponents)
{
    CInstCustom* module = Module();
    // The lower input is created first on purpose. The expected order, "Left" before "Right", can
    // then come only from the vertical positions 2 and 10, not from the order of creation.
    CInstBase* lower = MakeIn(module, 138, 2, 10);
    CInstBase* upper = MakeIn(module, 138, 2, 2);
    CInstBase* output = MakeIn(module, 139, 20, 2);
    lower->m_caption = "Right";
    upper->m_caption = "Left";
    dynamic_cast<CInstAllIn*>(upper)->m_pinLabel = "L";
    output->m_caption = "Out";
    // The pins are arranged once all inner components are in place and before the count and names
    // are read.
    module->ArrangeConnectors();

    const CInstRef ref(module);
    // Connector numbers run through the inputs first and then the outputs: 0 and 1 are the inputs,
    // 2 is the output. Numbers on either side of that range, -1 and 3, give an empty name.
    ASSERT_EQ(ref.GetConnectorCount(), 3);
    EXPECT_EQ(ref.GetConnectorName(0), "Left") << "the pin label plays no part";
    EXPECT_EQ(ref.GetConnectorName(1), "Right");
    EXPECT_EQ(ref.GetConnectorName(2), "Out");
    EXPECT_EQ(ref.GetConnectorName(3), "");
    EXPECT_EQ(ref.GetConnectorName(-1), "");
}

TEST_F(InstTexts, OtherComponentsNameTheirPinsThemselves)
{
    // The Signal Analyser's pins carry names in its symbol.
    const CInstRef analyser(Make(145));
    ASSERT_EQ(analyser.GetConnectorCount(), 6);
    for (int n = 0; n < 6; ++n) {
        const bool input = analyser.IsInputNumber(n);
        // Three inputs come before the outputs, so connector 4 is output 1. The outputs have their
        // own numbering from zero, hence the subtraction.
        const CString expected = input ? analyser.m_pInst->GetInput(n)->GetName()
                                       : analyser.m_pInst->GetOutput(n - 3)->GetName();
        // Without this check two empty names would compare equal and the next line would prove
        // nothing.
        EXPECT_FALSE(expected.IsEmpty()) << n;
        EXPECT_EQ(analyser.GetConnectorName(n), expected) << n;
    }
    EXPECT_EQ(analyser.GetConnectorName(6), "");
}

// ===== Tooltips ================================================================

TEST_F(InstTexts, ModuleTooltips)
{
    // A module with a Tooltip Help fed a typed "\n": its text in two lines,
    // no help.
    CInstCustom* helped = Module();
    // This caption must not show up in the tooltip: the text fed to the help component takes
    // precedence over it.
    helped->m_caption = "Ignored";
    auto* source = new pf_test::ValueInst(m_engine.get(), helped, OwnSymbol({}, {String}));
    helped->AddContentInst(source);
    // The string holds the typed separator, while the expected tooltip holds a real line break, so
    // the conversion is tested as well.
    source->m_string = "Title\\nLine";
    CInstBase* help = MakeIn(helped, 170);
    // The text reaches the help component only through this link, so the first case means nothing
    // unless it was made.
    ASSERT_NE(CInstRef(source).CreateLink(0, CInstRef(help), 0, false), nullptr);

    CInstCustom* empty = Module();
    empty->m_caption = "Synth";
    CInstCustom* unnamed = Module();
    MakeIn(unnamed, 11);
    CInstCustom* named = Module();
    named->m_caption = "Filter";
    MakeIn(named, 11);

    // Modules with content share this help text. The empty module is compared with its own
    // GetHelpText instead.
    const std::string moduleHelp = "Module component - these are built from low-level primitives and other "
                                   "modules. Double-click to go inside";
    const struct {
        const char* what;
        CInstCustom* module;
        std::string tooltip;
    } cases[] = {
        {"tooltip help", helped, "Title\nLine"},
        {"empty, captioned", empty, "Synth\n" + CInstRef(empty).GetHelpText().std()},
        {"content, no caption", unnamed, "Module\n" + moduleHelp},
        {"content, captioned", named, "Filter\n" + moduleHelp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstRef(c.module).GetTooltipText().std(), c.tooltip) << c.what;
    // If the help were empty, the "empty, captioned" case would still match with nothing after its
    // line break.
    EXPECT_FALSE(CInstRef(empty).GetHelpText().IsEmpty());
}

TEST_F(InstTexts, PrimitiveTooltipsMarkBetaComponents)
{
    // Only the "beta" tag adds the suffix. "Effect" beside it and "rel" on the other component
    // leave no trace, and with no help to show the tooltip ends after the name, without a line
    // break.
    auto* delay = new NamedInst(m_engine.get(), Root(), Symbol({}, {}, 4, 4, {"beta", "Effect"}), "Delay");
    Root()->AddContentInst(delay);
    auto* plain = new NamedInst(m_engine.get(), Root(), Symbol({}, {}, 4, 4, {"rel"}), "Delay");
    Root()->AddContentInst(plain);
    EXPECT_EQ(CInstRef(delay).GetTooltipText(), "Delay (R&D)");
    EXPECT_EQ(CInstRef(plain).GetTooltipText(), "Delay");

    // The program's own: name, line break, help; " (R&D)" for a beta one.
    const CInstRef value(Make(11));
    EXPECT_EQ(value.GetTooltipText(), value.m_pInst->GetTypeName() + "\n" + value.GetHelpText());
    const CInstRef parser(Make(243));
    // The tag is checked first, so that a changed symbol fails here and not as a puzzling text
    // difference below.
    ASSERT_TRUE(parser.m_pInst->GetSymbol()->HasTag("beta"));
    EXPECT_EQ(parser.GetTooltipText(), parser.m_pInst->GetTypeName() + " (R&D)\n" + parser.GetHelpText());
    EXPECT_EQ(CInstRef().GetTooltipText(), "");
    EXPECT_EQ(CInstRef().GetHelpText(), "");
    EXPECT_EQ(CInstRef().GetCaption(), "");
}

// ===== The label box ===========================================================

TEST_F(InstTexts, EmptyCaptionLabelSpansTheBoxLessTwoSquares)
{
    // One square is ten pixels at this zoom, so the box of eight squares is 80 wide and the label,
    // two squares less, is 60.
    const float zoom = 10.0f;
    const float lineHeight = Measured("Dummy", zoom).Height;
    ASSERT_GT(lineHeight, 0.0f);
    const CInstRef component(Recording(Symbol({}, {}, 8, 4), 5, 6));
    CInstCustom* module = Module(5, 6);
    ASSERT_EQ(CInstRef(module).GetPixelRect(zoom).Width, 80.0f);

    const struct {
        const char* what;
        CInstRef ref;
        // The component's label starts at its own position, 5 * 10 = 50. A module's starts one
        // square further left, at 40.
        float x;
    } cases[] = {{"component", component, 50.0f}, {"module", CInstRef(module), 40.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RectF label = c.ref.GetLabelRect(zoom);
        EXPECT_FLOAT_EQ(label.X, c.x);
        // The components sit at row 6, pixel 60, and 45 is one and a half squares above that. The
        // label reaches 0.3 of a line higher still.
        EXPECT_FLOAT_EQ(label.Y, 45.0f - 0.3f * lineHeight);
        EXPECT_FLOAT_EQ(label.Width, 60.0f);
        EXPECT_FLOAT_EQ(label.Height, 1.4f * lineHeight);
    }
    EXPECT_TRUE(CInstRef().GetLabelRect(zoom).Equals(RectF()));
}

TEST_F(InstTexts, CaptionLabelTakesTheCaptionsWidthCentredWhenWider)
{
    const float zoom = 10.0f;
    const float lineHeight = Measured("Dummy", zoom).Height;
    const struct {
        const char* caption;
        float boxSquares;
    } cases[] = {{"A very long caption", 4}, {"Hi", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const CInstRef ref(Recording(Symbol({}, {}, c.boxSquares, 4), 20, 6));
        ref.m_pInst->m_caption = c.caption;
        const RectF caption = Measured(c.caption, zoom);
        const float boxWidth = c.boxSquares * zoom;
        // A caption 100 wide over a box of 40 sticks out by 30 on either side, so its label starts
        // at 170 instead of 200. A caption that fits, such as "Hi" over 120, isn't moved.
        const float shift = caption.Width > boxWidth ? (caption.Width - boxWidth) / 2.0f : 0.0f;
        const RectF label = ref.GetLabelRect(zoom);
        EXPECT_FLOAT_EQ(label.X, 200.0f - shift);
        EXPECT_FLOAT_EQ(label.Width, caption.Width + 0.6f * caption.Height);
        // The height follows the line height of a fixed sample text, the same as for an empty
        // caption.
        EXPECT_FLOAT_EQ(label.Height, 1.4f * lineHeight);
    }
    EXPECT_GT(Measured("A very long caption", zoom).Width, 40.0f) << "the first case is wider than its box";
}

TEST_F(InstTexts, ModuleCaptionsCentreOverTheModulesGridWidth)
{
    const float zoom = 10.0f;
    CInstCustom* module = Module(10, 6);
    module->m_caption = "A caption wider than six squares";
    const RectF caption = Measured(module->m_caption, zoom);
    ASSERT_GT(caption.Width, 60.0f);
    const RectF label = CInstRef(module).GetLabelRect(zoom);
    // The centring uses six squares, 60 pixels, and starts one square left of the module's
    // position. A caption 160 wide would be moved by 50, from 90 to 40.
    EXPECT_FLOAT_EQ(label.X, 90.0f - (caption.Width - 60.0f) / 2.0f);
    EXPECT_FLOAT_EQ(label.Width, caption.Width + 0.6f * caption.Height);
}

TEST_F(InstTexts, LabelHitTestIsHalfOpen)
{
    const float zoom = 10.0f;
    const CInstRef ref(Recording(Symbol({}, {}, 8, 4), 5, 6));
    const RectF label = ref.GetLabelRect(zoom);
    // Hit tests take whole pixels but the label's top is fractional. With a line height of 12 the
    // label runs from 41.4 to 58.2, so row 42 is the first inside and row 59 the first below.
    const int top = int(std::ceil(label.Y));
    const int bottom = int(std::ceil(label.GetBottom()));
    // The label covers 50 up to but not including 110, so 50 and 109 hit while 49 and 110 miss.
    EXPECT_TRUE(ref.HitLabel(50, top, zoom)) << "left edge";
    EXPECT_FALSE(ref.HitLabel(110, top, zoom)) << "right edge";
    EXPECT_TRUE(ref.HitLabel(109, top, zoom));
    EXPECT_FALSE(ref.HitLabel(49, top, zoom));
    EXPECT_FALSE(ref.HitLabel(50, bottom, zoom)) << "bottom edge and below";
    EXPECT_FALSE(CInstRef().HitLabel(50, top, zoom));
}

} // namespace
