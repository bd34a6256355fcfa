// The keyword language in which texts describe drawing values (areas,
// colours, pens, fonts, string formats), float lists and the text form of
// MIDI messages. Every parser is a pure function of its text; lists are cut
// with the program's list splitter (SplitCommaList). Numbers are read in the
// C locale; an int beyond the 32-bit range saturates. Nothing here reports:
// what does not parse gives the documented default. [any]
#pragma once

#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

namespace pf {

// "x, y, width, height" in grid squares, blanks trimmed at both ends: the
// first three fields end at a comma (a missing comma leaves the field empty
// and the text whole), the rest is the height; empty fields read 0.
Gdiplus::RectF ParseAreaSpec(CString text);

// Upper-cased first. "(a:r:g:b)" (leading "(" and trailing ")" removed, the
// four numbers each limited to 0 to 255), or one of the words BLACK, WHITE,
// RED, GREEN, BLUE, YELLOW, GREY, each also with a T in front for half
// transparency (alpha 128). Anything else is opaque white.
Gdiplus::ARGB ParseColourSpec(CString text);

// "colour, width, dash": the colour as ParseColourSpec (present only when
// the text has a first item), the width in grid squares (0.2 when absent)
// times scale, the dash style as ParseDashStyleItem.
struct PenSpec {
    bool hasColour = false;
    Gdiplus::ARGB colour = 0;
    float width = 0.0f;
    int dashStyle = 0;
};
PenSpec ParsePenSpec(const CString& text, float scale);

// "face, size, style": with two items or more the face and the size (grid
// squares), with three the style as ParseFontStyleItem. A text with one item
// keeps "Arial" at size 1.
struct FontSpec {
    CString face = "Arial";
    float size = 1.0f;
    int style = 0;
};
FontSpec ParseFontSpec(const CString& text);

// "flags, alignment, line alignment", each item read by the item parser of
// its place below.
struct StringFormatSpec {
    int flags = 0;
    int alignment = 0;
    int lineAlignment = 0;
};
StringFormatSpec ParseStringFormatSpec(const CString& text);

// ----- The items of those texts, which the Pen, Font and StringFormat
// components read from inputs of their own.
// A dash style: the whole item, upper-cased, is "1" or "DASH" (1), "2" or
// "DOT" (2), "3" or "DASHDOT" (3), "4" or "DASHDOTDOT" (4); anything else,
// blanks around a word included, is 0 (solid).
int ParseDashStyleItem(const CString& item);
// Font style bits: the item as a number, or, when that reads 0, the words
// BOLD (1), ITALIC (+2), UNDERLINE (+4) and STRIKE (+8) found anywhere in it.
int ParseFontStyleItem(const CString& item);
// String format flags: a number, or words RIGHTTO (1), VERT (+2), NOWRAP
// (+4096).
int ParseFormatFlagsItem(const CString& item);
// An alignment: a number, or the first of CENT (1), RIGHT (2), FAR (2)
// found; 0 without one.
int ParseAlignmentItem(const CString& item);
// A line alignment: a number, or the first of CENT (1), BOTT (2), DOWN (2),
// FAR (2) found; 0 without one.
int ParseLineAlignmentItem(const CString& item);

// True when the whole text, upper-cased, is TRUE, YES, T, Y or ON (no
// trimming: "true " is false, and so is "1").
bool ParseBooleanText(CString text);

// The comma-separated numbers of a text in order (an empty item reads 0);
// none for an empty text.
std::vector<float> ParseFloatList(const CString& text);

// The text of a MIDI message (status without its channel bits) for note-off
// (128), note-on (144), control change (176), channel aftertouch (208) and
// pitch bend (224); false, text untouched, for any other status. The four
// numbers are read as the 16-bit values they travel as.
bool MidiEventText(int status, int channel, int data1, int data2, CString& text);

} // namespace pf
