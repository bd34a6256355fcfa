/*
 * Turns text into a 5 x 5 colour matrix, edits single entries of it as it is pulled, and reads and
 * writes single bitmap pixels. Parsing is driven by triggers: the grammar writes straight into the
 * component's own matrix, and later pulls get a second copy of it. Matrix edits happen inside the
 * pull itself, on the floats the upstream component handed out. The pixel components pull their
 * bitmap and coordinates when triggered and share one bounds test.
 */
#include "components/gui/bitmaps/ColourMatrix.h"

#include <string>

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include "components/gui/bitmaps/BitmapValues.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Numbers.h"

namespace sp = boost::spirit::classic;

// ===========================================================================
// The colour matrix value
// ===========================================================================

namespace pf::gui {

ColourMatrixValues IdentityColourMatrix()
{
    // The braces zero all 25 entries; the loop then sets entries 0, 6, 12, 18 and 24.
    ColourMatrixValues matrix{};
    for (int i = 0; i < 5; ++i)
        matrix[size_t(5 * i + i)] = 1.0f;
    return matrix;
}

void SetBitmapColourMatrix(Gdiplus::ImageAttributes& attributes, const float* matrix)
{
    Gdiplus::ColorMatrix colours;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
            colours.m[row][column] = matrix[5 * row + column];
    attributes.SetColorMatrix(&colours, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
}

} // namespace pf::gui

// ===========================================================================
// CColourMatrixGrammar
// ===========================================================================

namespace {

using RunState = CColourMatrixGrammar::SRunState;

// Spirit copies actions by value, so this holds a pointer: every copy then counts in the same run
// state.
struct SNumberAct {
    RunState* run;
    void operator()(const char* first, const char* last) const { run->Number(first, last); }
};

} // namespace

template <class ScannerT> struct CColourMatrixGrammar::definition {
    using Rule = sp::rule<ScannerT>;
    Rule matrix, number;

    explicit definition(const CColourMatrixGrammar& self)
    {
        // A rule has no value of its own: its action gets the text matched.
        number = sp::real_p;
        // end_p skips the white space that ends the text.
        matrix = sp::repeat_p(pf::gui::kColourMatrixEntries)[number[SNumberAct{&self.m_run}] >> ',']
            >> sp::end_p;
    }

    const Rule& start() const { return matrix; }
};

CColourMatrixGrammar::CColourMatrixGrammar(float* slots)
{
    m_run.slots = slots;
}

// Copies the matched characters into a string of their own, because the match has no terminator
// where it ends. The count test keeps writes within the 25 slots.
void RunState::Number(const char* first, const char* last)
{
    if (count < pf::gui::kColourMatrixEntries)
        slots[count++] = float(pf::AtofC(std::string(first, size_t(last - first)).c_str()));
}

bool CColourMatrixGrammar::Parse(const CString& text) const
{
    // Filling restarts at slot 0, so the same grammar object can parse again.
    m_run.count = 0;
    const char* first = text.GetString();
    // The full flag demands that the whole text was consumed, not just a matching start.
    return sp::parse(first, first + text.GetLength(), *this, sp::space_p).full;
}

// ===========================================================================
// CInstColourMatrix
// ===========================================================================

CInstColourMatrix::~CInstColourMatrix() = default;

void CInstColourMatrix::OnAfterLoad()
{
    Parse();
}

bool CInstColourMatrix::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == 1 && m_success;
}

void CInstColourMatrix::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 1)
        Parse();
}

float* CInstColourMatrix::R2L_GetColorMatrix(int /*stamp*/, short /*index*/)
{
    // Refreshed on each pull, so changes made downstream never reach m_matrix, whose entries a
    // short parse keeps. The address stays the same, so a new pull also resets the floats an
    // earlier taker still points to.
    m_handOut = m_matrix;
    return m_handOut.data();
}

void CInstColourMatrix::Parse()
{
    CString text = pf::gui::PullString(*this, pf::gui::IsLinked(*this, 0) ? 0 : 1, NextCallId());
    // Trimming comes first so that the test below sees the last real character: "1,0 " becomes
    // "1,0" and then "1,0,".
    text.TrimRight();
    if (!text.IsEmpty() && text[text.GetLength() - 1] != ',')
        text += ',';
    // Numbers land in m_matrix as they are matched, so a failed parse can still change it: "2,3,x"
    // sets entries 0 and 1, keeps the other 23 and gives false. A 26th item also gives false, with
    // all 25 entries replaced.
    m_success = CColourMatrixGrammar(m_matrix.data()).Parse(text);
    // The matrix is whole before the trigger goes out, so that what the
    // trigger sets off reads the new one.
    m_handOut = m_matrix;
    // Sent after a failed parse too; takers pull output 1 to tell the two apart.
    pf::gui::TriggerOutputs(*this, {1});
}

// ===========================================================================
// CInstColourMatrixSet
// ===========================================================================

CInstColourMatrixSet::~CInstColourMatrixSet() = default;

float* CInstColourMatrixSet::R2L_GetColorMatrix(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    float* matrix = input ? input->GetColorMatrix(stamp) : nullptr;
    if (!matrix)
        return nullptr;
    const int row = pf::gui::PullInt(*this, 1, stamp);
    const int column = pf::gui::PullInt(*this, 2, stamp);
    const float value = pf::gui::PullFloat(*this, 3, stamp);
    // Row and column are tested separately because the index alone would not show a bad column:
    // row 0, column 5 gives 5, the entry of row 1, column 0. Out of range, the matrix passes on
    // unchanged.
    if (row >= 0 && row < 5 && column >= 0 && column < 5)
        matrix[5 * row + column] = value;
    return matrix;
}

// ===========================================================================
// CInstGetPixel
// ===========================================================================

namespace {

bool Inside(const Gdiplus::Bitmap& bitmap, int x, int y)
{
    return x >= 0 && y >= 0 && UINT(x) < bitmap.GetWidth() && UINT(y) < bitmap.GetHeight();
}

} // namespace

CInstGetPixel::~CInstGetPixel() = default;

Gdiplus::ARGB* CInstGetPixel::R2L_GetColor(int /*stamp*/, short /*index*/)
{
    return &m_colour;
}

void CInstGetPixel::L2R_TriggerId(int stamp, short index)
{
    if (index != 3)
        return;
    const Gdiplus::Bitmap* bitmap = pf::gui::PullPlainBitmap(GetInput(0), stamp);
    const int x = pf::gui::PullInt(*this, 1, stamp);
    const int y = pf::gui::PullInt(*this, 2, stamp);
    // Black stands unless a pixel is read, so a miss replaces the previous colour instead of
    // keeping it.
    Gdiplus::Color colour(Gdiplus::Color::Black);
    if (bitmap && Inside(*bitmap, x, y))
        bitmap->GetPixel(x, y, &colour);
    m_colour = colour.GetValue();
    // The colour is stored before this, since a pull set off by the trigger reads m_colour.
    pf::gui::TriggerOutputs(*this, {0}, stamp);
}

// ===========================================================================
// CInstSetPixel
// ===========================================================================

CInstSetPixel::~CInstSetPixel() = default;

void CInstSetPixel::L2R_TriggerId(int stamp, short index)
{
    if (index != 4)
        return;
    Gdiplus::Bitmap* bitmap = pf::gui::PullPlainBitmap(GetInput(0), stamp);
    if (!bitmap)
        return;
    const int x = pf::gui::PullInt(*this, 1, stamp);
    const int y = pf::gui::PullInt(*this, 2, stamp);
    if (!Inside(*bitmap, x, y))
        return;
    // Tests whether a colour came, not its value, so a fully transparent 0 is written as well.
    if (const std::optional<Gdiplus::ARGB> colour = pf::gui::PullColour(*this, 3, stamp))
        bitmap->SetPixel(x, y, Gdiplus::Color(*colour));
}
