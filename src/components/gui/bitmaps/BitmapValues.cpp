/*
 * Makes, copies, scales, holds and collects bitmaps as values in the graph, and pulls them from
 * inputs in either of their two forms. Components that keep one bitmap own it through Hold and
 * lend it from output 0; the array components own raw pointers in m_entries, which Store and Clear
 * delete. A bitmap pulled from an input is only borrowed, so it is cloned or redrawn before it is
 * kept. New state is in place before TriggerOutputs runs, since receivers pull it in response.
 */
#include "components/gui/bitmaps/BitmapValues.h"

#include <cmath>
#include <limits>
#include <utility>

#include "components/gui/bitmaps/ImageRecord.h"
#include "components/gui/PaintInputs_p.h"
#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/BitmapHolder.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "files/BitmapPool.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/MessageBox.h"

namespace pf::gui {

UINT BitmapImage::Width() const
{
    // The size recorded in the holder goes first, so a size is known even when the holder gave no
    // bitmap. With neither form present the size is 0.
    if (holder)
        return holder->m_width;
    return bitmap ? bitmap->GetWidth() : 0;
}

UINT BitmapImage::Height() const
{
    if (holder)
        return holder->m_height;
    return bitmap ? bitmap->GetHeight() : 0;
}

// Asks for the plain bitmap first and for the holder only if there is none. The result has three
// cases: bitmap alone, holder with the bitmap it gives (which may be null), or both null. Both
// requests use the same stamp.
BitmapImage PullBitmapImage(CInConnector* input, int stamp)
{
    BitmapImage image;
    if (!input)
        return image;
    image.bitmap = input->GetBitmap(stamp);
    if (image.bitmap)
        return image;
    image.holder = input->GetPFBitmap(stamp);
    if (image.holder)
        image.bitmap = image.holder->GetBitmap();
    return image;
}

Gdiplus::Bitmap* PullPlainBitmap(CInConnector* input, int stamp)
{
    // Does not fall back to the holder form: an input that offers only a holder counts as having
    // no bitmap.
    return input ? input->GetBitmap(stamp) : nullptr;
}

std::unique_ptr<Gdiplus::Bitmap> CopyBitmap(const Gdiplus::Bitmap& bitmap)
{
    // Copies the full area and converts it to premultiplied 32-bit pixels whatever the source
    // format; the caller owns the result.
    return std::unique_ptr<Gdiplus::Bitmap>(
        bitmap.Clone(0, 0, INT(bitmap.GetWidth()), INT(bitmap.GetHeight()), Gdiplus::PixelFormat32bppPARGB));
}

} // namespace pf::gui

namespace {

using pf::gui::PullFloat;
using pf::gui::PullInt;
using pf::gui::PullPlainBitmap;
using pf::gui::TriggerOutputs;

// A side of `pixels` scaled, truncated toward zero; 0 for a result that is
// not a number, saturated beyond the int range (the layer refuses both).
INT ScaledSide(float scale, UINT pixels)
{
    // A scale of 0.5 on 5 pixels gives 2.5 and so 2; -0.5 gives -2.
    const double side = std::trunc(double(scale) * double(pixels));
    // Tested first because a NaN compares false with both limits below and would reach the cast.
    // The limits catch infinities too; converting a double outside the int range is undefined.
    if (std::isnan(side))
        return 0;
    if (side >= double(std::numeric_limits<INT>::max()))
        return std::numeric_limits<INT>::max();
    if (side <= double(std::numeric_limits<INT>::min()))
        return std::numeric_limits<INT>::min();
    return INT(side);
}

// The image format named on an input, pulled with a new stamp.
CString FormatOf(CInstBase& inst, int input)
{
    return pf::gui::PullString(inst, input, inst.NextCallId());
}

} // namespace

// ===========================================================================
// CInstHeldBitmapBase
// ===========================================================================

CInstHeldBitmapBase::~CInstHeldBitmapBase() = default;

Gdiplus::Bitmap* CInstHeldBitmapBase::R2L_GetBitmap(int /*stamp*/, short index)
{
    return index == 0 ? m_bitmap.get() : nullptr;
}

void CInstHeldBitmapBase::Hold(std::unique_ptr<Gdiplus::Bitmap> bitmap)
{
    // Frees the bitmap held before, so pointers lent earlier end here. A caller that still reads
    // from such a bitmap must finish before calling this.
    m_bitmap = std::move(bitmap);
}

// ===========================================================================
// CInstBitmapCanvasBase
// ===========================================================================

void CInstBitmapCanvasBase::HoldAndPaint(std::unique_ptr<Gdiplus::Bitmap> bitmap, float zoom)
{
    // The canvas is held before it is painted; `bitmap` is moved from, so the code below goes
    // through Held().
    Hold(std::move(bitmap));
    Gdiplus::Bitmap* canvas = Held();
    COutConnector* view = GetOutput(1);
    // A canvas without width, or a missing view output, skips the painting only; outputs 0 and 2
    // are triggered anyway.
    if (canvas && canvas->GetWidth() > 0 && view) {
        // The graphics lives in this inner block, so it is gone and its drawing finished before
        // the triggers let others read the bitmap.
        Gdiplus::Graphics graphics(canvas);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        view->DrawView(NextCallId(), &graphics, 0.0f, 0.0f, zoom, nullptr, nullptr);
    }
    TriggerOutputs(*this, {0, 2});
}

// ===========================================================================
// CInstBitmapCreate
// ===========================================================================

void CInstBitmapCreate::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 3)
        return;
    const int width = PullInt(*this, 0, NextCallId());
    const int height = PullInt(*this, 1, NextCallId());
    const float zoom = PullFloat(*this, 2, NextCallId());
    // The size is not checked here: HoldAndPaint does not paint a canvas without width.
    HoldAndPaint(std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB), zoom);
}

// ===========================================================================
// CInstDrawToBitmap
// ===========================================================================

void CInstDrawToBitmap::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    const Gdiplus::Bitmap* source = PullPlainBitmap(GetInput(0), NextCallId());
    if (!source)
        return;
    // An unlinked zoom input means the default zoom of the root, not whatever PullFloat would
    // answer.
    const float zoom
        = pf::gui::IsLinked(*this, 1) ? PullFloat(*this, 1, NextCallId()) : pf::gui::DefaultZoom(GetRoot());
    // Each trigger starts from a fresh copy, so the source stays unpainted and earlier drawings do
    // not pile up.
    HoldAndPaint(pf::gui::CopyBitmap(*source), zoom);
}

// ===========================================================================
// CInstBitmapResize
// ===========================================================================

void CInstBitmapResize::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 2)
        return;
    Gdiplus::Bitmap* source = PullPlainBitmap(GetInput(0), NextCallId());
    const float scale = PullFloat(*this, 1, NextCallId());
    if (!source)
        return;
    // Both sides are truncated separately: 0.5 on a 101 x 51 source gives 50 x 25, so the
    // proportions can shift slightly.
    const INT width = ScaledSide(scale, source->GetWidth());
    const INT height = ScaledSide(scale, source->GetHeight());
    auto resized = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    // When the size is refused nothing is drawn, but the failed bitmap still replaces the old one
    // and the outputs are triggered.
    if (resized->GetLastStatus() == Gdiplus::Ok) {
        Gdiplus::Graphics graphics(resized.get());
        graphics.DrawImage(source, Gdiplus::RectF(0.0f, 0.0f, float(width), float(height)));
    }
    Hold(std::move(resized));
    TriggerOutputs(*this, {0, 1});
}

// ===========================================================================
// CInstBitmapSampleAndHold
// ===========================================================================

void CInstBitmapSampleAndHold::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    // The image is held by this component and not by a pool, so the full pixel budget is open to
    // it.
    pf::gui::ImageRecordReader reader("Bitmap Sample & Hold", kImagePoolPixelBudget);
    try {
        Hold(reader.Read(archive).image);
    } catch (const CArchiveException&) {
        // When Read throws, the Hold above is never reached, and the image from before the load
        // would otherwise stay.
        Hold(nullptr);
        ReportMessage("The image stored in a Bitmap Sample & Hold is incomplete");
        throw;
    }
}

void CInstBitmapSampleAndHold::SaveData(CArchive& archive)
{
    Gdiplus::Bitmap* held = Held();
    // The format input is pulled only when there is an image to encode; otherwise a record for a
    // null bitmap is written.
    pf::gui::WriteImageRecord(archive, held, held ? FormatOf(*this, 2) : CString());
}

void CInstBitmapSampleAndHold::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 1)
        return;
    const Gdiplus::Bitmap* source = PullPlainBitmap(GetInput(0), NextCallId());
    // Sampling an empty input empties the hold too, and the outputs are triggered in both cases.
    Hold(source ? pf::gui::CopyBitmap(*source) : nullptr);
    TriggerOutputs(*this, {0, 1});
}

// ===========================================================================
// CInstBitmapArrayBase
// ===========================================================================

CInstBitmapArrayBase::CInstBitmapArrayBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                           BYTE gridX, BYTE gridY, const char* name)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY), m_name(name)
{ }

CInstBitmapArrayBase::~CInstBitmapArrayBase()
{
    // The vector holds raw pointers and would not delete the bitmaps by itself.
    Clear();
}

void CInstBitmapArrayBase::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    // The old entries must be deleted first, as the read fills the same vector.
    Clear();
    pf::gui::ReadImageArray(archive, m_entries, m_name);
}

void CInstBitmapArrayBase::SaveData(CArchive& archive)
{
    pf::gui::WriteImageArray(archive, m_entries, *this, 3);
}

CBitmapArray* CInstBitmapArrayBase::R2L_GetBitmapArray(int /*stamp*/, short /*index*/)
{
    // Lends the array itself, not a copy: later Store and Clear calls change what the receiver
    // sees, and the entries stay owned here.
    return &m_entries;
}

void CInstBitmapArrayBase::Store(int index, std::unique_ptr<Gdiplus::Bitmap> bitmap)
{
    // The index must not be negative; callers check its range beforehand. Storing at 4 in an array
    // of 2 grows it to 5, with 2 and 3 left null.
    if (size_t(index) >= m_entries.size())
        m_entries.resize(size_t(index) + 1, nullptr);
    // Deleting a null entry is fine, so fresh slots need no special case. A null `bitmap` empties
    // the slot.
    delete m_entries[size_t(index)];
    m_entries[size_t(index)] = bitmap.release();
}

void CInstBitmapArrayBase::Clear()
{
    for (Gdiplus::Bitmap* entry : m_entries)
        delete entry;
    m_entries.clear();
}

// ===========================================================================
// CInstBitmapArrayFromBitmap
// ===========================================================================

CInstBitmapArrayFromBitmap::CInstBitmapArrayFromBitmap(CSynthBase* root, CInstModuleBase* parent,
                                                       const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBitmapArrayBase(root, parent, symbol, gridX, gridY, "Bitmap Array from Bitmap")
{ }

void CInstBitmapArrayFromBitmap::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 2)
        Set();
    else if (index == 4)
        Clear();
}

void CInstBitmapArrayFromBitmap::Set()
{
    const int index = PullInt(*this, 1, NextCallId());
    // An index out of range ends here without a trigger, before the source is even pulled.
    if (index < 0 || index >= pf::gui::kMaxBitmapArrayEntries)
        return;
    const Gdiplus::Bitmap* source = PullPlainBitmap(GetInput(0), NextCallId());
    // The copy is complete before Store deletes the old entry, so the source may be that very
    // entry. No source stores an empty entry.
    Store(index, source ? pf::gui::CopyBitmap(*source) : nullptr);
    TriggerOutputs(*this, {0, 1});
}

// ===========================================================================
// CInstBitmapGetAt
// ===========================================================================

void CInstBitmapGetAt::OnAfterLoad()
{
    // After a load there is no trigger whose stamp could be passed on, hence no stamp.
    Fetch(std::nullopt);
}

void CInstBitmapGetAt::L2R_TriggerId(int stamp, short index)
{
    if (index == 2)
        Fetch(stamp);
}

void CInstBitmapGetAt::Fetch(std::optional<int> stamp)
{
    CInConnector* input = GetInput(0);
    const CBitmapArray* entries = input ? input->GetBitmapArray(NextCallId()) : nullptr;
    const int index = PullInt(*this, 1, NextCallId());
    // The sign is tested before the cast to size_t. An index out of range or an empty entry keeps
    // the bitmap held so far and triggers nothing.
    if (!entries || index < 0 || size_t(index) >= entries->size() || !(*entries)[size_t(index)])
        return;
    const Gdiplus::Bitmap& entry = *(*entries)[size_t(index)];
    // Keeps the entry's own pixel format, unlike CopyBitmap, which converts.
    std::unique_ptr<Gdiplus::Bitmap> clone(
        entry.Clone(0, 0, INT(entry.GetWidth()), INT(entry.GetHeight()), entry.GetPixelFormat()));
    if (!clone)
        return;
    Hold(std::move(clone));
    TriggerOutputs(*this, {0, 1}, stamp);
}

// ===========================================================================
// CInstBitmapSize
// ===========================================================================

int CInstBitmapSize::R2L_GetInt(int /*stamp*/, short index)
{
    // Other outputs are answered without pulling the input.
    if (index != 0 && index != 1)
        return 0;
    const pf::gui::BitmapImage image = pf::gui::PullBitmapImage(GetInput(0), NextCallId());
    return int(index == 0 ? image.Width() : image.Height());
}

void CInstBitmapSize::L2R_TriggerId(int stamp, short /*index*/)
{
    // No size is stored: the trigger is passed on with its stamp, and receivers that ask have
    // R2L_GetInt measure the input at that moment.
    TriggerOutputs(*this, {0, 1}, stamp);
}
