// CColourSpan: one coloured range of a text, produced by the colouring
// parsers and drawn by the code views.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

class CColourSpan : public CObject {
public:
    CColourSpan(int start, int end, BYTE red, BYTE green, BYTE blue)
        : m_start(start), m_end(end), m_red(red), m_green(green), m_blue(blue)
    { }
    ~CColourSpan() override = default;

    // The colour as a Windows COLORREF (red in the low byte).
    DWORD GetColour() const { return DWORD(m_red) | DWORD(m_green) << 8 | DWORD(m_blue) << 16; }

    int32_t m_start; // offset of the first coloured character in the text
    int32_t m_end;   // offset just past the last coloured character
    BYTE m_red;
    BYTE m_green;
    BYTE m_blue;
};

// The span list a colouring pass appends to; the caller owns the spans.
using CColourSpanList = std::vector<std::unique_ptr<CColourSpan>>;
