// Fuzz entry of the keyword parsers of the String component
// (components/data/text/StringParsers.h): every parser runs on the input as text;
// the first byte also gives the pen's scale and the first eight bytes the
// four 16-bit numbers of a MIDI message. Properties that hold for every
// text: colours read the same in any letter case; a float list has one
// value per item of the list splitter; a MIDI text exists exactly for the
// five message kinds.
//
// Header-only, so that libFuzzer (StringParsersFuzz.cpp) and the data
// component tests run the same entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "components/data/text/StringParsers.h"
#include "components/shared/CommaList.h"

namespace pf_fuzz {

inline bool FuzzStringParsers(const uint8_t* data, size_t size)
{
    const CString text(reinterpret_cast<const char*>(data), int(size));
    const float scale = size > 0 ? float(data[0]) / 8.0f : 1.0f;

    CString upper = text, lower = text;
    upper.MakeUpper();
    lower.MakeLower();
    const Gdiplus::ARGB colour = pf::ParseColourSpec(text);
    if (colour != pf::ParseColourSpec(upper) || colour != pf::ParseColourSpec(lower))
        return false;

    pf::ParseAreaSpec(text);
    pf::ParsePenSpec(text, scale);
    pf::ParseFontSpec(text);
    pf::ParseStringFormatSpec(text);

    CStringArray items;
    if (!text.IsEmpty())
        SplitCommaList(text, items, ",");
    if (pf::ParseFloatList(text).size() != items.size())
        return false;

    if (size >= 8) {
        int16_t numbers[4];
        std::memcpy(numbers, data, sizeof numbers);
        CString midi;
        const bool known = numbers[0] == 128 || numbers[0] == 144 || numbers[0] == 176 ||
                           numbers[0] == 208 || numbers[0] == 224;
        if (pf::MidiEventText(numbers[0], numbers[1], numbers[2], numbers[3], midi) != known ||
            midi.IsEmpty() == known)
            return false;
    }
    return true;
}

} // namespace pf_fuzz
