// The drawing objects that keyword texts describe, made in one place for
// every component that answers pen, font and string-format pulls: the
// String component from its text, the Pen, Font and StringFormat components
// from their inputs, the Text component from its text. Each call makes a new
// object that the caller owns; a value the drawing layer refuses is recorded
// in the object's status, as the layer records it, and the object is still
// made. [any]
#pragma once

#include <memory>

#include "components/data/text/StringParsers.h"
#include "core/graph/ValueRecords.h"
#include "components/shared/SmallContainers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

namespace pf {

// A pen of the colour, the width in pixels (world units) and the dash style
// (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot). A width that is not
// a finite number is refused by the layer: the pen is one pixel wide and
// its status stays InvalidParameter, so that the shapes can leave it out.
std::unique_ptr<Gdiplus::Pen> MakeKeywordPen(Gdiplus::ARGB colour, float width, int dashStyle);

// A font of the installed family of that name, the em size in pixels and
// the style bits. A family that is not installed gives a font whose status
// is FontFamilyNotFound; a size that is not above 0 or not finite,
// InvalidParameter. Text drawn with such a font does not appear.
std::unique_ptr<Gdiplus::Font> MakeKeywordFont(const CString& face, float emSize, int style);

// A string format of no flags and the neutral language, given the spec's
// flags, alignment and line alignment in that order. An alignment the layer
// refuses leaves that alignment near and its status in the format, also
// when a later setting succeeds, so that the first refusal is what the
// format reports.
std::unique_ptr<Gdiplus::StringFormat> MakeKeywordStringFormat(const StringFormatSpec& spec);

// The numbers of a text (ParseFloatList) as a float list or a float array;
// none for an empty text.
std::unique_ptr<CFloatBuffer> MakeFloatList(const CString& text);
std::unique_ptr<CFloatArray> MakeFloatArray(const CString& text);

} // namespace pf
