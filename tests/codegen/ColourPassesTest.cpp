#include "codegen/colouring/ColourPasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codegen/languages/ParserEntry.h"

namespace {

std::string ColourName(const CColourSpan& span)
{
    const struct {
        BYTE red, green, blue;
        const char* name;
    } names[] = {
        {255, 0, 255, "magenta"},
        {0, 0, 255, "blue"},
        {255, 0, 0, "red"},
        {0, 128, 0, "green"},
        {0, 0, 0, "black"},
        {128, 0, 0, "maroon"},
        {128, 128, 0, "olive"},
        {64, 64, 0, "darkolive"},
    };
    for (const auto& entry : names) {
        if (span.m_red == entry.red && span.m_green == entry.green && span.m_blue == entry.blue)
            return entry.name;
    }
    return "rgb(" + std::to_string(span.m_red) + "," + std::to_string(span.m_green) + ","
        + std::to_string(span.m_blue) + ")";
}

// Each span as the text it matched (from its start up to its end offset) and
// its colour, in list order.
std::vector<std::string> Spans(const std::string& text, const CColourSpanList& spans)
{
    std::vector<std::string> out;
    for (const auto& span : spans) {
        EXPECT_LE(0, span->m_start);
        EXPECT_LE(span->m_start, span->m_end);
        EXPECT_LE(span->m_end, int(text.size()));
        out.push_back(text.substr(size_t(span->m_start), size_t(span->m_end - span->m_start)) + "|"
            + ColourName(*span));
    }
    return out;
}

// The colour each character is drawn in when the spans are painted in list
// order over [start, end), one letter per character: m magenta,
// b blue, r red, g green, k black, o either olive, M maroon, '.' no span.
std::string Painted(const std::string& text, const CColourSpanList& spans)
{
    std::string out(text.size(), '.');
    for (const auto& span : spans) {
        const std::string name = ColourName(*span);
        const char letter = name == "maroon" ? 'M'
            : name == "black"                ? 'k'
            : name == "darkolive"            ? 'o'
                                             : name[0];
        for (int i = span->m_start; i < span->m_end && i < int(text.size()); ++i)
            out[size_t(i)] = letter;
    }
    return out;
}

// The editor's sequence for assembler text: the label names of the sizing
// pass, then the colouring.
CColourSpanList ColourAsm(const std::string& text)
{
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    CStringArray labelNames;
    CWordArray labelOffsets;
    SizeCodeText(text.c_str(), &sizeInit, &size1, &size2, &size3, labelNames, labelOffsets);
    CColourSpanList spans;
    ColourAssemblerText(text.c_str(), spans, &labelNames, &labelOffsets);
    return spans;
}

CColourSpanList ColourWith(void (*entry)(CString, CColourSpanList&), const std::string& text)
{
    CColourSpanList spans;
    entry(text.c_str(), spans);
    return spans;
}

CColourSpanList ColourCodeSpans(const std::string& text)
{
    return ColourWith(ColourCodeText, text);
}
CColourSpanList ColourEventsSpans(const std::string& text)
{
    return ColourWith(ColourEventsText, text);
}

struct SSpanCase {
    const char* text;
    std::vector<std::string> spans;
};

struct SPaintCase {
    const char* text;
    const char* painted;
};

} // namespace

// ---------------------------------------------------------------------------
// Assembler
// ---------------------------------------------------------------------------
TEST(ColourPassesTest, AssemblerSpansInMatchOrder)
{
    const SSpanCase cases[] = {
        // The register form is tried first: its spans stay when it fails.
        {"addps xmm0,x;",
            {"addps|magenta", "xmm0|blue", ",|black", "xmm0|blue", ",|black", "x|green", ";|black"}},
        // mov tries r,v[l] and v[l],r before r,r.
        {"mov eax, ebx;",
            {"mov|magenta", "eax|blue", ",|black", "ebx|green", "eax|green", "eax|blue", ",|black",
                "ebx|blue", ";|black"}},
        // A label's colon comes before the label as a whole; a stage's
        // number and ";" before the stage statement.
        {"top: stage 2;", {":|black", "top:|blue", "2|maroon", ";|black", "stage 2;|black"}},
        {"stage1;", {"1|maroon", ";|black", "stage1;|black"}},
        // Jump targets: blue for a label of the text (before or after the
        // jump), red otherwise; jnz also takes a number.
        {"top: jnz top;", {":|black", "top:|blue", "jnz|magenta", "top|blue", ";|black"}},
        {"jnz away;", {"jnz|magenta", "away|red", ";|black"}},
        {"jz end; end:", {"jz|magenta", "end|blue", ";|black", ":|black", "end:|blue"}},
        {"jnz 12;", {"jnz|magenta", "12|maroon", ";|black"}},
        {"jng a; jnl a; jg a; jl a;",
            {"jng|magenta", "a|red", ";|black", "jnl|magenta", "a|red", ";|black", "jg|magenta", "a|red",
                ";|black", "jl|magenta", "a|red", ";|black"}},
        // Declarations.
        {"float gain=0.5;", {"float|magenta", "gain|green", "=|black", "0.5|olive", ";|black"}},
        {"float buf[4]=rand(0,1e2);",
            {"float|magenta", "buf|green", "float|magenta", "buf|green", "[|black", "4|maroon", "]|black",
                "=|black", "=|black", "(|black", "0|olive", ",|black", "1e2|olive", ")|black", ";|black"}},
        {"float a[2]=-1.5;",
            {"float|magenta", "a|green", "float|magenta", "a|green", "[|black", "2|maroon", "]|black",
                "=|black", "-1.5|olive", ";|black"}},
        {"int t=triangle; int k=-3;",
            {"int|magenta", "t|green", "=|black", "triangle|olive", ";|black", "int|magenta", "k|green",
                "=|black", "-3|maroon", ";|black"}},
        {"streamboolin a1; memin m; polyboolout q;",
            {"streamboolin|magenta", "a1|green", ";|black", "memin|magenta", "m|green", ";|black",
                "polyboolout|magenta", "q|green", ";|black"}},
        // Small indices: x87 stack register, comparison predicate, lane.
        {"fld st(3);", {"fld|magenta", "(|black", "3|olive", ")|black", ";|black"}},
        {"cmpps xmm1,xmm2,7;",
            {"cmpps|magenta", "xmm1|blue", ",|black", "xmm2|blue", ",|black", "7|olive", ";|black"}},
        {"fistp w[3];", {"fistp|magenta", "w|green", "[|black", "3|olive", "]|black", ";|black"}},
        // Every general register, a hex number, the indexed store and the
        // displacement load ("+" uncoloured).
        {"and ecx,0xff00;", {"and|magenta", "ecx|blue", ",|black", "0xff00|maroon", ";|black"}},
        {"movaps v[eax],xmm7;",
            {"movaps|magenta", "v|green", "v|green", "[|black", "eax|blue", "]|black", ",|black", "xmm7|blue",
                ";|black"}},
        {"mov [edx],sine;",
            {"mov|magenta", "[|black", "edx|blue", "]|black", ",|black", "[|black", "edx|blue", "]|black",
                ",|black", "[|black", "edx|blue", "]|black", ",|black", "sine|olive", ";|black"}},
    };
    for (const SSpanCase& c : cases) {
        const CColourSpanList spans = ColourAsm(c.text);
        EXPECT_EQ(Spans(c.text, spans), c.spans) << c.text;
    }
}

TEST(ColourPassesTest, AssemblerPaintedText)
{
    const SPaintCase cases[] = {
        // Only the matched characters: the blank after a mnemonic is not
        // coloured.
        {"addps xmm0,x;", "mmmmm.bbbbkgk"},
        {"top: jnz top;", "bbbb.mmm.bbbk"},
        {"jnz top;", "mmm.rrrk"},
        {"stage 2;", "kkkkkkkk"},
        // Comments stay black; the statements around them are coloured.
        {"fsin; // c\n/* d */ fcos;", "mmmmk..............mmmmk"},
        // The statement after the first unreadable one stays black even
        // though it is correct; the unreadable one keeps what it matched.
        {"fsin; oops; fcos;", "mmmmk............"},
        {"fsin; addps xmm0,; fcos;", "mmmmk.mmmmm.bbbbk......."},
        // The editor passes lower case: capitals are not read.
        {"FSIN; fcos;", "..........."},
        {"mov eax,[ebp+8];", "mmm.bbbkkbbb.Mkk"},
        {"push ebx; pop ebp; call eax; inc [ecx];", "mmmm.bbbk.mmm.bbbk.mmmm.bbbk.mmm.kbbbkk"},
        {"movd eax,xmm3; pslld xmm0,23; shufps xmm1,xmm2,228;",
            "mmmm.bbbkbbbbk.mmmmm.bbbbkMMk.mmmmmm.bbbbkbbbbkMMMk"},
        {"int w=sawtooth;", "mmm.gkooooooook"},
    };
    for (const SPaintCase& c : cases) {
        const CColourSpanList spans = ColourAsm(c.text);
        EXPECT_EQ(Painted(c.text, spans), c.painted) << c.text;
    }
}

TEST(ColourPassesTest, EveryMnemonicIsReadWithItsForms)
{
    // One statement per mnemonic; the whole text must be read, so the last
    // statement's ";" gets the last span.
    const std::string text
        = "add eax,ebx; add eax,4; add eax,sine; add eax,v[1]; addps xmm0,xmm1; andps xmm0,v; andnps "
          "xmm0,xmm1;"
          "and eax,0x1f; and eax,31; call edi2; call eax; cmp eax,0; cmp eax,ebx; cmpps xmm0,v,1;"
          "cvtps2dq xmm0,xmm1; cvtdq2ps xmm0,v; divps xmm0,v; f2xm1; fadd; fcos; fild v[0]; fild [eax];"
          "fist v[1]; fistp v[2]; fld v[0]; fld v[eax]; fld [ebx]; fld st(7); fld1; fldlg2; fmul; fprem;"
          "fptan; frndint; fscale; fsin; fsincos; fst v[3]; fstp v[0]; fstp st(1); fsub; fxch; fyl2x; inc "
          "[eax];"
          "a: jnz a; jz a; jl a; jg a; jnl a; jng a; maxps xmm0,v; minps xmm0,v; minps xmm0,[eax];"
          "mov eax,v[0]; mov v[1],eax; mov eax,ebx; mov eax,5; mov eax,triangle; mov eax,[ebx]; mov "
          "[eax],ebx;"
          "mov [eax],5; mov [eax],sine; mov eax,[ebp+16]; movaps xmm0,xmm1; movaps xmm0,v; movaps "
          "xmm0,v[eax];"
          "movaps xmm0,[eax]; movaps v,xmm0; movaps v[eax],xmm0; movaps [eax],xmm0; movd eax,xmm0;"
          "mulps xmm0,v; or eax,ebx; orps xmm0,v; paddd xmm0,v; pand xmm0,v; pop eax; push eax; pslld xmm0,3;"
          "rcpps xmm0,xmm1; rdtsc; shl eax,2; shr eax,2; shufps xmm0,xmm1,0; sqrtps xmm0,xmm1; sub eax,1;"
          "sub eax,sine; subps xmm0,v;";
    // "call edi2" is no statement: cut it out and check the rest is read.
    const std::string bad = "call edi2; ";
    const std::string good = std::string(text).erase(text.find(bad), bad.size());
    const CColourSpanList spans = ColourAsm(good);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back()->m_start, int(good.size()) - 1);
    EXPECT_EQ(spans.back()->m_end, int(good.size()));

    const CColourSpanList stopped = ColourAsm(text);
    EXPECT_LT(stopped.back()->m_end, int(text.find(bad) + bad.size()));

    // Forms a mnemonic does not have stop the colouring at the statement.
    for (const char* wrong : {"or eax,1;", "movd xmm0,eax;", "inc eax;", "jz 3;", "pslld xmm0,xmm1;",
             "sub eax,ebx;", "fst st(0);", "andnps xmm0,v;", "cmpps xmm0,xmm1;", "movaps v,w;",
             "mov eax,[ebp-4];", "float a=sine;", "int a=1.5;", "memout a;", "stage x;", "1:"}) {
        const std::string wrongText = std::string("fsin; ") + wrong + " fcos;";
        const std::string painted = Painted(wrongText, ColourAsm(wrongText));
        EXPECT_EQ(painted.substr(painted.size() - 5), ".....") << wrong;
    }
}

TEST(ColourPassesTest, AssemblerWithoutLabelTablesColoursEveryJumpRed)
{
    CColourSpanList spans;
    ColourAssemblerText("a: jnz a;", spans, nullptr, nullptr);
    EXPECT_EQ(Spans("a: jnz a;", spans),
        (std::vector<std::string>{":|black", "a:|blue", "jnz|magenta", "a|red", ";|black"}));
    // Blanks around a known name do not matter.
    const CStringArray names{" a "};
    spans.clear();
    ColourAssemblerText("jnz a;", spans, &names, nullptr);
    EXPECT_EQ(ColourName(*spans[1]), "blue");
}

// ---------------------------------------------------------------------------
// "Code"
// ---------------------------------------------------------------------------
TEST(ColourPassesTest, CodeSpansInMatchOrder)
{
    const SSpanCase cases[] = {
        {"streamin x;", {"streamin|magenta", "x|blue", ";|magenta"}},
        {"polyboolout y_2;", {"polyboolout|magenta", "y_2|blue", ";|magenta"}},
        // Declarators: the array form is tried before the scalar forms.
        {"float a, b=0.5;",
            {"float|green", "a|blue", "a|blue", "a|blue", ",|magenta", "b|blue", "b|blue", "=|magenta",
                "0.5|darkolive", ";|magenta"}},
        {"float buf[8]=rand(0,1);",
            {"float|green", "buf|blue", "[|magenta", "8|darkolive", "]|magenta", "=|magenta", "rand|green",
                "(|magenta", "0|darkolive", ",|magenta", "1|darkolive", ")|magenta", ";|magenta"}},
        // A function call, an array element and a name as factors.
        {"y = int(a[2]) % b;",
            {"y|blue", "=|magenta", "int|green", "(|magenta", "a|blue", "[|magenta", "2|darkolive",
                "]|magenta", ")|magenta", "%|magenta", "b|blue", "b|blue", ";|magenta"}},
        {"x[i] = 1;",
            {"x|blue", "x|blue", "[|magenta", "i|blue", "i|blue", "]|magenta", "=|magenta", "1|darkolive",
                ";|magenta"}},
        {"stage(2){}", {"stage|green", "(|magenta", "2|darkolive", ")|magenta", "{|magenta", "}|magenta"}},
    };
    for (const SSpanCase& c : cases) {
        const CColourSpanList spans = ColourCodeSpans(c.text);
        EXPECT_EQ(Spans(c.text, spans), c.spans) << c.text;
    }
}

TEST(ColourPassesTest, CodePaintedText)
{
    const SPaintCase cases[] = {
        {"streamin x;", "mmmmmmmm.bm"},
        {"monoinx;", "mmmmmmbm"},
        // Every operator, the functions and numbers.
        {"z=a+b-c*d/e%f&g|h;", "bmbmbmbmbmbmbmbmbm"},
        {"z=a==b!=c>d>=e<f<=g;", "bmbmmbmmbmbmmbmbmmbm"},
        {"z=sin1(a)+cos1(b)+tan1(c)+log10(d);", "bmggggmbmmggggmbmmggggmbmmgggggmbmm"},
        {"z=rndint(a)+max(b,-1.5e3)+min(c,2);", "bmggggggmbmmgggmbmoooooommgggmbmomm"},
        {"hop(4){x=x+1;}loop(2){y=(y);}", "gggmommbmbmommggggmommbmmbmmm"},
        // Blocks hold statements; a stage block also hop and loop blocks.
        {"stage(0){hop(8){a=1;}}", "gggggmommgggmommbmommm"},
        // Comments are skipped and stay black.
        {"a=1; // x\n/* y */ b=2;", "bmom..............bmom"},
        // A stage digit above 3, or a declaration after a statement, stops
        // the colouring; later statements stay black.
        {"stage(4){a=1;} b=2;", "bbbbbm............."},
        {"a=1; float c; b=2;", "bmom.bbbbb........"},
        // A block nested in a hop block does not fit.
        {"hop(2){loop(2){a=1;}}", "gggmommbbbb.........."},
    };
    for (const SPaintCase& c : cases) {
        const CColourSpanList spans = ColourCodeSpans(c.text);
        EXPECT_EQ(Painted(c.text, spans), c.painted) << c.text;
    }
}

// ---------------------------------------------------------------------------
// "Events"
// ---------------------------------------------------------------------------
TEST(ColourPassesTest, EventsSpansInMatchOrder)
{
    const SSpanCase cases[] = {
        {"floatin a; floatout b; a.trigger() { b.trigger(); }",
            {"floatin|magenta", "a|blue", "floatout|magenta", "b|blue", "a|blue", "trigger|green", "b|blue",
                "b|blue", "trigger|green", ";|magenta"}},
        {"monoin m; polyin p; monoout o; polyout q;",
            {"monoin|magenta", "m|blue", "polyin|magenta", "p|blue", "monoout|magenta", "o|blue",
                "polyout|magenta", "q|blue"}},
        // The trigger header is tried first; the MIDI header's words and
        // punctuation stay black.
        {"in1.midievent(status,channel,data1,data2){x_1=2.5;}",
            {"in1|blue", "in1|blue", "midievent|green", "x_1|blue", "2.5|darkolive", ";|magenta"}},
        // An expression assignment keeps the spans its number form made.
        {"a.trigger(){y=1+2*(3-4);}",
            {"a|blue", "trigger|green", "y|blue", "1|darkolive", "=|magenta", ";|magenta"}},
        {"a.trigger(){out.midievent(noteoff);}",
            {"a|blue", "trigger|green", "out|blue", "out|blue", "out|blue", "midievent|green", "(|magenta",
                "noteoff|blue", ")|magenta", ";|magenta"}},
        {"a.trigger(){sleep();}",
            {"a|blue", "trigger|green", "sleep|blue", "sleep|blue", "sleep|blue", "sleep|green", "(|magenta",
                ")|magenta", ";|magenta"}},
    };
    for (const SSpanCase& c : cases) {
        const CColourSpanList spans = ColourEventsSpans(c.text);
        EXPECT_EQ(Spans(c.text, spans), c.spans) << c.text;
    }
}

TEST(ColourPassesTest, EventsPaintedText)
{
    const SPaintCase cases[] = {
        {"floatin a; a.trigger() { out.midievent(noteon); }",
            "mmmmmmm.b..b.ggggggg.....bbb.gggggggggmbbbbbbmm.."},
        // Only white space is skipped: a comment ends the colouring.
        {"floatin a; // note\nfloatout b;", "mmmmmmm.b....................."},
        // A statement the grammar cannot read stops the colouring there.
        {"a.trigger(){x=;y=1;}", "b.ggggggg...bm......"},
    };
    for (const SPaintCase& c : cases) {
        const CColourSpanList spans = ColourEventsSpans(c.text);
        EXPECT_EQ(Painted(c.text, spans), c.painted) << c.text;
    }
}

// ---------------------------------------------------------------------------
// "test" pass and what all passes share
// ---------------------------------------------------------------------------
TEST(ColourPassesTest, TestPassColoursEachLeadingWordTest)
{
    const SSpanCase cases[] = {
        {"test  test\ntesttest", {"test|magenta", "test|magenta", "test|magenta", "test|magenta"}},
        {"test x test", {"test|magenta"}},
        {"tes", {}},
        {"// test", {}},
    };
    for (const SSpanCase& c : cases) {
        const CColourSpanList spans = ColourWith(ColourTestText, c.text);
        EXPECT_EQ(Spans(c.text, spans), c.spans) << c.text;
    }
}

TEST(ColourPassesTest, EmptyTextGivesNoSpanAndTheListIsOnlyAppendedTo)
{
    EXPECT_TRUE(ColourAsm("").empty());
    EXPECT_TRUE(ColourCodeSpans("").empty());
    EXPECT_TRUE(ColourEventsSpans("").empty());
    EXPECT_TRUE(ColourWith(ColourTestText, "").empty());
    CColourSpanList none;
    ColourAssembler("", none, nullptr, nullptr);
    ColourCode("", none);
    ColourEvents("", none);
    ColourTest("", none);
    EXPECT_TRUE(none.empty());

    CColourSpanList spans;
    spans.push_back(std::make_unique<CColourSpan>(7, 9, 1, 2, 3));
    ColourCodeText("a=1;", spans);
    ColourEventsText("", spans);
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0]->m_start, 7);
}

TEST(ColourPassesTest, TokenAtTheEndEndsAtTheTextLength)
{
    const struct {
        const char* text;
        CColourSpanList (*colour)(const std::string&);
    } cases[] = {{"end:", ColourAsm}, {"x=1;", ColourCodeSpans}, {"a.trigger(){x=1;", ColourEventsSpans}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        const CColourSpanList spans = c.colour(text);
        int end = -1;
        for (const auto& span : spans)
            end = std::max(end, int(span->m_end));
        EXPECT_EQ(end, int(text.size())) << text;
        EXPECT_NE(Painted(text, spans).back(), '.') << text;
    }
}

TEST(ColourPassesTest, LongTextsAreColouredToTheirEnd)
{
    const struct {
        CColourSpanList (*colour)(const std::string&);
        const char* line;
    } passes[] = {
        {ColourAsm, "addps xmm0,x; // more\r\n"},
        {ColourCodeSpans, "x = x * 0.5; /* more */\n"},
        {ColourEventsSpans, "monoin x;\n"},
    };
    for (const auto& pass : passes) {
        std::string text;
        while (text.size() <= 12000)
            text += pass.line;
        const CColourSpanList spans = pass.colour(text);
        ASSERT_FALSE(spans.empty()) << pass.line;
        // The last span is the last line's last coloured token.
        const std::string line = pass.line;
        const int lastLine = int(text.size() - line.size());
        EXPECT_GT(spans.back()->m_start, lastLine) << pass.line;
    }
}

TEST(ColourPassesTest, DeepNestingStopsTheColouringWithoutACrash)
{
    // Parentheses nested far deeper than any program: colouring stops inside
    // them, and the statement before them keeps its colours.
    const std::string open(100000, '(');
    const std::string close(100000, ')');
    const std::string code = "a=1; b=" + open + "1" + close + ";";
    const CColourSpanList codeSpans = ColourCodeSpans(code);
    EXPECT_EQ(Painted(code, codeSpans).substr(0, 5), "bmom.");
    EXPECT_EQ(Painted(code, codeSpans).back(), '.');
    const std::string events = "a.trigger(){b=" + open + "1" + close + ";}";
    const CColourSpanList eventsSpans = ColourEventsSpans(events);
    EXPECT_EQ(Painted(events, eventsSpans).substr(0, 10), "b.ggggggg.");
    EXPECT_EQ(Painted(events, eventsSpans).substr(events.size() - 2), "..");

    // Moderate nesting is read whole.
    const std::string moderate = "b=" + std::string(100, '(') + "1" + std::string(100, ')') + ";";
    const CColourSpanList moderateSpans = ColourCodeSpans(moderate);
    EXPECT_EQ(moderateSpans.back()->m_end, int(moderate.size()));
}

TEST(ColourPassesTest, RandomTextsGiveSpansInsideTheText)
{
    // Texts built from the languages' own words and characters, so that the
    // grammars get deep into their rules before failing.
    const char* const pieces[] = {
        "addps",
        "mov",
        "movaps",
        "eax",
        "xmm0",
        "xmm9",
        "x",
        "[",
        "]",
        "(",
        ")",
        ",",
        ";",
        ":",
        "=",
        "+",
        "-",
        "0x",
        "1",
        "0.5",
        "e",
        "st",
        "fld",
        "float",
        "int",
        "rand",
        "stage",
        "sine",
        "jnz",
        "{",
        "}",
        "hop",
        "loop",
        "sin1",
        "max",
        ".",
        "trigger",
        "midievent",
        "noteon",
        "sleep",
        "monoin",
        "//",
        "/*",
        "*/",
        " ",
        "\n",
        "_",
        "%",
        "<=",
        "!",
        "\"",
        "\x7f",
        "\xff",
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 600; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i)
            text += pieces[piece(random)];
        for (auto colour : {ColourAsm, ColourCodeSpans, ColourEventsSpans}) {
            const CColourSpanList spans = colour(text);
            for (const auto& span : spans) {
                ASSERT_LE(0, span->m_start) << text;
                ASSERT_LE(span->m_start, span->m_end) << text;
                ASSERT_LE(span->m_end, int(text.size())) << text;
            }
        }
    }
}
