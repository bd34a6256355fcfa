// The draw-string language: drawing statements executed straight onto a
// graphics as they are read.
//
//   "DrawLine" "(" x1 "," y1 "," x2 "," y2 ")" ";"
//   "DrawRectangle" "(" x "," y "," w "," h ")" ";"
//
// Blanks between tokens are skipped. Each statement draws with a new opaque
// yellow pen (ARGB 0xFFFFFF00) of width 4, its four numbers each multiplied by
// the scale in single precision. Reading stops silently at the end of the
// text or at the first text that is neither statement.
#pragma once

#include <boost/spirit/include/classic_grammar.hpp>

namespace Gdiplus {
class Graphics;
}

class CDrawStringGrammar : public boost::spirit::classic::grammar<CDrawStringGrammar> {
public:
    template <class ScannerT> struct definition;

    CDrawStringGrammar(Gdiplus::Graphics* graphics, float scale);
    CDrawStringGrammar(const CDrawStringGrammar&) = delete;
    CDrawStringGrammar& operator=(const CDrawStringGrammar&) = delete;

    // Reads text to its first zero byte and draws its statements.
    void Run(const char* text);

    struct SRunState {
        Gdiplus::Graphics* graphics = nullptr;
        float scale = 1.0f;
        float number = 0.0f; // the number last read
        float slot[4] = {0.0f, 0.0f, 0.0f, 0.0f};

        void Number(const char* first, const char* last);
        void Keep(int slotIndex) { slot[slotIndex] = number; }
        void DrawLine();
        void DrawRectangle();
    };

private:
    mutable SRunState m_run;
};

// The driver: draws the statements of text on graphics (nothing when it is
// null). `keep` is held for the run and never read. [gui]
void RunDrawString(const char* text, void* keep, Gdiplus::Graphics* graphics, float scale);
