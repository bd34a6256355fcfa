/*
 * Reads drawing statements with a small Boost.Spirit Classic grammar and draws each one as soon as
 * it is complete. Number actions fill four slots in the run state, and the action on the whole
 * statement then draws from them. The rules hold a pointer to that state, so it belongs to one
 * grammar object, which RunDrawString creates afresh for each text.
 */
#include "codegen/languages/DrawString.h"

#include <cstring>
#include <string>

#include <boost/spirit/include/classic_core.hpp>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Numbers.h"

namespace sp = boost::spirit::classic;

namespace {

// Every action gets the sub-match's iterators: numbers are read from their text.
struct SDrawActionPolicy {
    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const
    {
        actor(first, last);
    }
};

using DrawPolicies
    = sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SDrawActionPolicy>;
using DrawScanner = sp::scanner<const char*, DrawPolicies>;
using DrawRunState = CDrawStringGrammar::SRunState;

struct SNumberAct {
    DrawRunState* run;
    int slot;
    void operator()(const char* first, const char* last) const
    {
        // Number leaves its result in the run state and Keep copies it to the slot, so the two
        // calls must stay in this order.
        run->Number(first, last);
        run->Keep(slot);
    }
};

struct SDrawAct {
    DrawRunState* run;
    void (DrawRunState::*draw)();
    void operator()(const char*, const char*) const { (run->*draw)(); }
};

constexpr Gdiplus::ARGB kPenColour = 0xFFFFFF00;
constexpr float kPenWidth = 4.0f;

} // namespace

template <class ScannerT> struct CDrawStringGrammar::definition {
    using Rule = sp::rule<ScannerT>;
    Rule program, statement, numbers, line, rectangle;

    explicit definition(const CDrawStringGrammar& self)
    {
        // Spirit passes the grammar as const, and the actions write through this pointer, which is
        // why m_run is mutable.
        DrawRunState* run = &self.m_run;
        const auto number = [run](int slot) { return sp::real_p[SNumberAct{run, slot}]; };
        numbers = sp::ch_p('(') >> number(0) >> ',' >> number(1) >> ',' >> number(2) >> ',' >> number(3)
            >> ')' >> ';';
        // The action covers the semicolon too: "DrawLine(1,2,3,4)" without one fills the slots but
        // draws nothing.
        line = (sp::str_p("DrawLine") >> numbers)[SDrawAct{run, &DrawRunState::DrawLine}];
        rectangle = (sp::str_p("DrawRectangle") >> numbers)[SDrawAct{run, &DrawRunState::DrawRectangle}];
        statement = line | rectangle;
        program = *statement;
    }

    const Rule& start() const { return program; }
};

CDrawStringGrammar::CDrawStringGrammar(Gdiplus::Graphics* graphics, float scale)
{
    m_run.graphics = graphics;
    m_run.scale = scale;
}

void DrawRunState::Number(const char* first, const char* last)
{
    // The sub-match is not zero-terminated, so it is copied into a string before conversion.
    number = float(pf::AtofC(std::string(first, size_t(last - first)).c_str()));
}

void DrawRunState::DrawLine()
{
    Gdiplus::Pen pen(Gdiplus::Color(kPenColour), kPenWidth);
    graphics->DrawLine(&pen, slot[0] * scale, slot[1] * scale, slot[2] * scale, slot[3] * scale);
}

void DrawRunState::DrawRectangle()
{
    Gdiplus::Pen pen(Gdiplus::Color(kPenColour), kPenWidth);
    // With scale 0.5, "DrawRectangle(10,20,100,50);" is drawn at 5, 10 with size 50 by 25; the
    // pen's width is not multiplied.
    graphics->DrawRectangle(&pen, slot[0] * scale, slot[1] * scale, slot[2] * scale, slot[3] * scale);
}

void CDrawStringGrammar::Run(const char* text)
{
    const char* first = text;
    DrawScanner scan(first, text + std::strlen(text));
    parse(scan); // reading stops silently where no statement fits
}

void RunDrawString(const char* text, void* keep, Gdiplus::Graphics* graphics, float scale)
{
    // Checked before the text is touched, so nothing is parsed without a graphics.
    if (graphics == nullptr)
        return;
    // The caller's pointer belongs to the run's context but is never read.
    static_cast<void>(keep);
    CDrawStringGrammar grammar(graphics, scale);
    grammar.Run(text);
}
