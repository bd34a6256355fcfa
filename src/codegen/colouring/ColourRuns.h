// The colour runs of a code view: the spans of a colouring pass turned into
// one list of runs per text line, the form the code editors draw from.
//
// Spans cover [m_start, m_end) of the whole text; a character no span
// covers is black, and where spans overlap the later one in the list wins
// (an enclosing rule's span comes after the spans of its parts). Lines end
// at CR LF, at a lone CR and at a lone LF, as the text views break them.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/colouring/ColourSpan.h"
#include "platform/mfc/Types.h"

// One stretch of equal colour within a line: characters first to last
// (inclusive, byte offsets from the line's start) in a COLORREF.
struct SColourRun {
    int32_t first;
    int32_t last;
    DWORD colour;
};

// The runs of each line, in line order; a line's runs cover all its
// characters and an empty line has none. No spans give no lines at all (the
// text is drawn plain), and a break at the very end starts no further line.
// Runs time proportional to the text plus the characters the spans cover.
// [any]
std::vector<std::vector<SColourRun>> BuildColourRuns(
    const char* text, int length, const CColourSpanList& spans);
