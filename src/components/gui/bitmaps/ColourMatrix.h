// The colour matrix value and the pixel components: Colour Matrix (373)
// reads a matrix from a text, Colour Matrix Set (374) changes one entry of a
// matrix on its way downstream, Get Pixel (375) and Set Pixel (376) read and
// write one pixel of a plain bitmap.
//
// A colour matrix (connector type ColourMatrix) is 25 floats, the 5 x 5
// matrix by rows (entry 5 x row + column; row 3, column 3 scales alpha),
// that maps a pixel's row vector [r g b a 1] (unpremultiplied, 0 to 1) as a
// bitmap is drawn. The component that answers a pull owns the floats.
//
// Threads: pulls and triggers on any thread that walks the graph, holding
// the graph mutex; each parse runs in a grammar object of its own.
#pragma once

#include <array>

#include <boost/spirit/include/classic_grammar.hpp>

#include "components/gui/GuiComponents.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/mfc/String.h"

namespace pf::gui {

inline constexpr int kColourMatrixEntries = 25;
using ColourMatrixValues = std::array<float, kColourMatrixEntries>;

// The identity matrix.
ColourMatrixValues IdentityColourMatrix();

// Image attributes that draw bitmaps through the 25 floats (colour-adjust
// type bitmap, default flags); a matrix with an entry that is not finite is
// refused by the layer, which then draws the bitmap unchanged. [any]
void SetBitmapColourMatrix(Gdiplus::ImageAttributes& attributes, const float* matrix);

} // namespace pf::gui

// ===========================================================================
// CColourMatrixGrammar: exactly 25 items, each a real number (an optional
// sign, digits with an optional fraction, an optional exponent) followed by
// ","; white space (the isspace set) may stand before every token and at the
// end. Each number matched, also one whose "," is missing, is read in the C
// locale into the next of the 25 slots the grammar was given, in order; the
// slots after the last number read keep their values.
// ===========================================================================
class CColourMatrixGrammar : public boost::spirit::classic::grammar<CColourMatrixGrammar> {
public:
    template <class ScannerT> struct definition;

    explicit CColourMatrixGrammar(float* slots);
    CColourMatrixGrammar(const CColourMatrixGrammar&) = delete;
    CColourMatrixGrammar& operator=(const CColourMatrixGrammar&) = delete;

    // True when the whole text is the 25 items. [any]
    bool Parse(const CString& text) const;
    // The numbers read by the parse. [any]
    int NumbersRead() const { return m_run.count; }

    struct SRunState {
        float* slots = nullptr;
        int count = 0;

        void Number(const char* first, const char* last);
    };

private:
    mutable SRunState m_run;
};

// ===========================================================================
// CInstColourMatrix (373): inputs 0 matrix text (String), 1 Trigger parse;
// outputs 0 ColourMatrix, 1 Boolean success. A trigger at input 1, and one
// parse after the schematic has loaded, read the text into the component's
// own matrix (initially the identity): trailing white space removed, a ","
// appended unless the text is empty or ends with one, then the grammar.
// Entries the parse did not reach keep this component's previous values.
// The text comes from input 0; when input 0 has no link, from input 1 (the
// parse input), where older schematics give it. After a parse, with the
// matrix taken, output 1 is triggered with a new stamp.
// ===========================================================================
class CInstColourMatrix : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstColourMatrix() override; // slot 1 [gui]

    void OnAfterLoad() override;                          // slot 47 [gui]
    bool R2L_GetBoolean(int stamp, short index) override; // slot 65: output 1's success [any]
    void L2R_TriggerId(int stamp, short index) override;  // slot 91 [any]
    // slot 203: the matrix copied into the hand-out copy, which a Colour
    // Matrix Set downstream may change until the next pull. [any]
    float* R2L_GetColorMatrix(int stamp, short index) override;

private:
    void Parse();

    pf::gui::ColourMatrixValues m_matrix = pf::gui::IdentityColourMatrix();
    pf::gui::ColourMatrixValues m_handOut = pf::gui::IdentityColourMatrix();
    bool m_success = false;
};

// ===========================================================================
// CInstColourMatrixSet (374): inputs 0 ColourMatrix, 1 row, 2 column (Int),
// 3 value (Float); output 0 ColourMatrix: the matrix of input 0 itself, its
// entry (row, column) set to the value when both lie in 0 to 4; none
// without one.
// ===========================================================================
class CInstColourMatrixSet : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstColourMatrixSet() override; // slot 1 [gui]

    float* R2L_GetColorMatrix(int stamp, short index) override; // slot 203 [any]
};

// ===========================================================================
// CInstGetPixel (375): inputs 0 Bitmap, 1 x, 2 y (Int), 3 Trigger; output 0
// Colour. A trigger at input 3 reads the unpremultiplied ARGB of pixel
// (x, y) of the plain bitmap of input 0 (opaque black outside it or without
// one) and triggers output 0 with the trigger's stamp.
// ===========================================================================
class CInstGetPixel : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstGetPixel() override; // slot 1 [gui]

    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override; // slot 67 [any]
    void L2R_TriggerId(int stamp, short index) override;          // slot 91 [any]

private:
    Gdiplus::ARGB m_colour = 0xFF000000;
};

// ===========================================================================
// CInstSetPixel (376): inputs 0 Bitmap, 1 x, 2 y (Int), 3 Colour, 4 Trigger.
// A trigger at input 4 sets pixel (x, y) of the plain bitmap of input 0
// (which belongs to the component upstream) to the colour of input 3;
// nothing changes outside the bitmap, without one or without a colour.
// ===========================================================================
class CInstSetPixel : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstSetPixel() override; // slot 1 [gui]

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};
