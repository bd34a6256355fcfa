// The "test" colouring pass: its only rule is the word "test".
#include <cstring>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/colouring/ColourPasses.h"
#include "codegen/colouring/ColourPasses_p.h"
#include "codegen/languages/ParserEntry.h"

namespace sp = boost::spirit::classic;

namespace {

using TestColourPolicies
    = sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SColourActionPolicy>;
using TestColourScanner = sp::scanner<const char*, TestColourPolicies>;

} // namespace

// Applies one repeated word to the text, skipping white space, and paints each match magenta
// through the pass held by the scanner's action policy. For "test test x" it appends [0, 4) and
// [5, 9) and stops at "x". The scanner advances first, while text stays put as the origin of the
// offsets.
void ColourTest(const char* text, CColourSpanList& spans)
{
    CColourPass pass(text, spans);
    const char* first = text;
    const TestColourScanner scan(first, text + std::strlen(text),
        TestColourPolicies(sp::skipper_iteration_policy<>(), sp::match_policy(), SColourActionPolicy(&pass)));
    (*sp::str_p("test")[SPaint{kColourMagenta}]).parse(scan);
}

void ColourTestText(CString text, CColourSpanList& spans)
{
    // The scanner works on pointers into this buffer, which must live until the call returns; the
    // spans keep offsets only.
    const CString copy = text;
    ColourTest(copy.GetString(), spans);
}
