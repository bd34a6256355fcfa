// The code editor's colouring: the passes of the component's modes on the
// lower-cased text, turned into per-line runs by the shared run builder, and
// the headless editor drawing them.
#include "components/code/CodeEditWnd.h"

#include <string>

#include "CodeTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

namespace code_test {
namespace {

// A run's colour as one letter: m magenta, b blue, r red, g green, k black,
// o either olive, M maroon.
char Letter(DWORD colour)
{
    switch (colour) {
    case 0xff00ff: return 'm';
    case 0xff0000: return 'b';
    case 0x0000ff: return 'r';
    case 0x008000: return 'g';
    case 0x000000: return 'k';
    case 0x008080: return 'o';
    case 0x004040: return 'o';
    case 0x000080: return 'M';
    default: return '?';
    }
}

// The runs of a text in a mode, one letter per character, lines joined by
// "|"; "plain" when there are no runs at all.
std::string Coloured(const std::string& text, int mode)
{
    const CColourSpanList spans = ColourCodeComponentText(text.c_str(), mode);
    const auto lines = BuildColourRuns(text.c_str(), int(text.size()), spans);
    if (lines.empty())
        return "plain";
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '|';
        for (const SColourRun& run : lines[i])
            out.append(size_t(run.last - run.first + 1), Letter(run.colour));
    }
    return out;
}

TEST(CodeEditWndTest, EachModeColoursExactlyTheMatchedCharacters)
{
    struct Case {
        const char* what;
        const char* text;
        int mode;
        const char* coloured;
    };
    const Case cases[] = {
        {"an instruction: the blank after the mnemonic stays black", "addps xmm0, x;", 0,
            "mmmmmkbbbbkkgk"},
        {"upper case is coloured as the lower-case text", "ADDPS XMM0, X;", 0, "mmmmmkbbbbkkgk"},
        {"a jump to a label the text defines", "jnz done;\r\ndone:", 0, "mmmkbbbbk|bbbbb"},
        {"a jump to a label it does not define", "jnz done;", 0, "mmmkrrrrk"},
        {"a Code input declaration", "streamin a;", 2, "mmmmmmmmkbm"},
        {"colouring stops at the first bad statement", "fsin; oops; fcos;", 0, "mmmmkkkkkkkkkkkkk"},
        {"a comment in Events ends the colouring", "floatin a; // x\r\nfloatout b;", 3,
            "mmmmmmmkbkkkkkk|kkkkkkkkkkk"},
        {"a comment in assembler is skipped and black", "fsin; // x\r\nfcos;", 0, "mmmmkkkkkk|mmmmk"},
        {"a comment in Code is skipped and black", "a=1; /* x */ b=2;", 2, "bmomkkkkkkkkkbmom"},
        {"plain text is not coloured", "addps xmm0, x;", 1, "plain"},
        {"modes outside the languages are not coloured", "addps xmm0, x;", 7, "plain"},
        {"a token ending the text ends its run at the last character", "x=1;", 2, "bmom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Coloured(c.text, c.mode), c.coloured) << c.what;
}

class HeadlessEditorTest : public CodeTest { };

TEST_F(HeadlessEditorTest, KeepsTheRunsOfItsTextAndDrawsThemInTheirColours)
{
    CInstCode* code = MakeCode(22, "ADDPS XMM0, X;");
    auto* display = dynamic_cast<CHeadlessCodeEditWnd*>(code->GetDisplayEditor());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->GetRuns().size(), 1u);
    ASSERT_FALSE(display->GetRuns()[0].empty());
    EXPECT_EQ(display->GetRuns()[0][0].last, 4);
    EXPECT_EQ(display->GetRuns()[0][0].colour, 0xff00ffu);

    Gdiplus::Bitmap bitmap(200, 40);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0xffffffff));
        display->DrawContent(&graphics, Gdiplus::Rect(0, 0, 200, 40), 16.0f);
    }
    // The mnemonic's ink is magenta, the register's blue.
    int magenta = 0, blue = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            Gdiplus::Color c;
            bitmap.GetPixel(x, y, &c);
            magenta += c.GetValue() == 0xffff00ff;
            blue += c.GetValue() == 0xff0000ff;
        }
    EXPECT_GT(magenta, 10);
    EXPECT_GT(blue, 10);

    code->SetText("addps xmm0, x;");
    code->SetMode(CInstCode::kModeText);
    display->RefreshColouring();
    EXPECT_TRUE(display->GetRuns().empty());
}

} // namespace
} // namespace code_test
