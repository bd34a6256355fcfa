#include "codegen/CommentSkipGrammar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace sp = boost::spirit::classic;

namespace {

// How many of the words "a" to "z" the text holds, one after the other,
// with the skipper between them; stops at the first place that is no word.
int WordsRead(const char* text)
{
    int words = 0;
    const auto count = [&words](char) { ++words; };
    const sp::parse_info<const char*> info
        = sp::parse(text, *(sp::range_p('a', 'z')[count]) >> sp::end_p, CCommentSkipGrammar());
    return info.full ? -words - 1 : words; // full reads give a negative count
}

} // namespace

TEST(CommentSkipGrammarTest, SkipsBlanksAndBothKindsOfComment)
{
    const struct {
        const char* text;
        int result; // -(words + 1) when the whole text was read, else the words read
    } cases[] = {
        {"a b\tc\r\nd\v\fe", -6},
        {"a // line\nb", -3},
        {"a // line\r\nb // then\rc", -4},
        {"a /* block */ b/**/c", -4},
        {"a /* spans\nlines */ b", -3},
        {"a // last line without an end", -2},
        {"a //", -2},
        // A "/*" inside a line comment belongs to it; a "//" inside a block
        // comment belongs to that.
        {"a // no /* block\nb", -3},
        {"a /* no // line */ b", -3},
        // Without its "*/" a "/*" is no comment: the parser stops there.
        {"a b /* open", 2},
        // Blocks do not nest: what follows the first "*/" is for the parser.
        {"a /* outer /* inner */ b */ c", 2},
        {"a / b", 1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WordsRead(c.text), c.result);
    }
}
