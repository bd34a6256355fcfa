// The colouring passes of the code editor: one per language of the code
// component (assembler, "Code", "Events") and a "test" pass.
//
// A pass parses text (up to its first zero byte) with a grammar of its
// language and appends a CColourSpan for every coloured token or statement in
// the order the rules matched; spans of an inner rule come before the span of
// the rule holding it, so an enclosing rule's colour wins where the caller
// paints later spans over earlier ones. Spans made inside an alternative
// that the grammar then abandons stay in the list. Parsing stops silently at
// the first statement the grammar cannot read; the rest gets no span. An
// expression nested more than 200 levels deep also ends the colouring there,
// rather than the stack.
//
// A span covers [m_start, m_end): from the offset of the first matched
// character to the offset just after the match, so it colours exactly the
// matched characters; a token that ends the text ends at the text's length.
// The code editors turn the spans into per-line runs (ColourRuns.h).
//
// The assembler pass and the "Code" pass skip white space and comments
// (CCommentSkipGrammar) between tokens; the "Events" and "test" passes skip
// white space only, so a comment ends their colouring. Each pass keeps its
// state for the one call; the caller passes lower-case text.
#pragma once

#include "codegen/colouring/ColourSpan.h"
#include "platform/mfc/Collections.h"

// Assembler text. A jump target is blue when it equals one of labelNames (the
// labels SizeCodeText found in the same text; null for none), else red;
// labelOffsets is not read. [gui]
void ColourAssembler(
    const char* text, CColourSpanList& spans, const CStringArray* labelNames, const CWordArray* labelOffsets);

// "Code" language text. [gui]
void ColourCode(const char* text, CColourSpanList& spans);

// "Events" script text. [gui]
void ColourEvents(const char* text, CColourSpanList& spans);

// Colours every word "test" from the start of text, up to the first other
// word, magenta. [gui]
void ColourTest(const char* text, CColourSpanList& spans);
