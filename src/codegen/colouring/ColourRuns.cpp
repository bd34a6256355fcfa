/*
 * Turns a list of possibly overlapping spans into per-line runs in two passes. PaintSpans first
 * settles one colour per character, so overlaps are gone before LineRuns cuts each line where the
 * colour changes.
 */
#include "codegen/colouring/ColourRuns.h"

#include <algorithm>

namespace {

constexpr DWORD kBlack = 0x000000;

// The colour of every character, spans painted in list order.
std::vector<DWORD> PaintSpans(int length, const CColourSpanList& spans)
{
    std::vector<DWORD> colours(size_t(length), kBlack);
    for (const auto& span : spans) {
        // Clamping to the text lets a span that reaches outside it paint just its inside part; one
        // with nothing left is skipped.
        const int start = std::max(0, int(span->m_start));
        const int end = std::min(length, int(span->m_end));
        if (start < end)
            std::fill(colours.begin() + start, colours.begin() + end, span->GetColour());
    }
    return colours;
}

// The runs of the characters [start, end).
std::vector<SColourRun> LineRuns(const std::vector<DWORD>& colours, int start, int end)
{
    std::vector<SColourRun> runs;
    for (int i = start; i < end;) {
        int j = i + 1;
        while (j < end && colours[size_t(j)] == colours[size_t(i)])
            ++j;
        // Both ends are inclusive and relative to the line: with start 10, equal colours at 12 to
        // 14 give i = 12, j = 15 and the run {2, 4}.
        runs.push_back({i - start, j - 1 - start, colours[size_t(i)]});
        i = j;
    }
    return runs;
}

} // namespace

std::vector<std::vector<SColourRun>> BuildColourRuns(
    const char* text, int length, const CColourSpanList& spans)
{
    std::vector<std::vector<SColourRun>> lines;
    if (spans.empty() || !text || length <= 0)
        return lines;
    const std::vector<DWORD> colours = PaintSpans(length, spans);
    int start = 0;
    while (start < length) {
        int end = start;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(LineRuns(colours, start, end));
        // Steps onto the LF of a CR LF pair so that the pair counts as one break and adds no empty
        // line.
        if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}
