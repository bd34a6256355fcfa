// The Bitmap value and the components that make, copy, resize, hold and
// collect bitmaps: Bitmap Size (226), Bitmap Get At (270), Bitmap Resize
// (275), Draw to Bitmap (278), Bitmap Array from Bitmap (280), Bitmap
// Sample & Hold (281) and Bitmap Create (282).
//
// A Bitmap connector delivers its value in one of two forms: a plain bitmap
// (R2L_GetBitmap), or a CBitmapHolder (R2L_GetPFBitmap), the form of image
// files and of the schematic's image pool. Either belongs to the component
// that answered and stays valid until it answers the next pull of its kind;
// a component that keeps one keeps a copy. Takers of both forms ask for the
// plain one first (PullBitmapImage).
//
// Pixel formats: a bitmap made new (Create, Resize) is 32bppARGB with every
// pixel 0 (transparent); a copy (Draw to Bitmap, Sample & Hold, the array's
// entries) is 32bppPARGB; a stored image is read back in 32bppPARGB, the
// format its component held when it was saved (ImageRecord.h); Get At's
// clone keeps the entry's format.
//
// Sizes: the drawing layer caps every bitmap (a side above 32,767 or more
// than 2^26 pixels); beyond it, and for a side of 0 or less, the bitmap
// keeps the failure status and holds no pixels. A component that makes
// such a bitmap holds it, draws nothing into it and still sends its
// triggers; takers see a bitmap of 0 x 0.
//
// Threads: triggers and pulls arrive on any thread that walks the graph,
// holding the graph mutex; Bitmap Create and Draw to Bitmap paint their View
// chain there, into their own bitmap (no window is drawn). Loading and
// saving run on the GUI thread.
#pragma once

#include <memory>
#include <optional>

#include "components/gui/GuiComponents.h"
#include "core/graph/ValueRecords.h"
#include "platform/gdiplus/Image.h"

class CBitmapHolder;
class CInConnector;

namespace pf::gui {

// What a Bitmap input delivered: a plain bitmap, or else a holder and its
// bitmap (none when the holder has no image).
struct BitmapImage {
    Gdiplus::Bitmap* bitmap = nullptr;
    const CBitmapHolder* holder = nullptr; // set when the image came as a holder

    // The size in pixels (a holder's as it records it); 0 without an image.
    UINT Width() const;
    UINT Height() const;
};

// Asks the input for a plain bitmap with the stamp, then, when none comes,
// for a bitmap holder with the same stamp. Nothing for a null input. [any]
BitmapImage PullBitmapImage(CInConnector* input, int stamp);

// The plain bitmap of the input (null without one, or for a null input).
// [any]
Gdiplus::Bitmap* PullPlainBitmap(CInConnector* input, int stamp);

// A copy of the whole bitmap in 32bppPARGB; null when it holds no pixels or
// the copy cannot be made. [any]
std::unique_ptr<Gdiplus::Bitmap> CopyBitmap(const Gdiplus::Bitmap& bitmap);

// The most entries Bitmap Array from Bitmap grows to by its set operation.
inline constexpr int kMaxBitmapArrayEntries = 4096;

} // namespace pf::gui

// ===========================================================================
// CInstHeldBitmapBase: a component that holds at most one bitmap and answers
// it on its Bitmap output 0; the bitmap goes with the component or when it
// is replaced. Not a type of its own.
// ===========================================================================
class CInstHeldBitmapBase : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstHeldBitmapBase() override; // slot 1 [gui]

    // slot 154: the held bitmap (null when none); other outputs none. [any]
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;

protected:
    Gdiplus::Bitmap* Held() const { return m_bitmap.get(); }
    // Replaces the held bitmap (null: none). [any]
    void Hold(std::unique_ptr<Gdiplus::Bitmap> bitmap);

private:
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
};

// ===========================================================================
// CInstBitmapCanvasBase: Bitmap Create and Draw to Bitmap. Outputs: 0 the
// held bitmap, 1 a View on it, 2 Trigger. Not a type of its own.
// ===========================================================================
class CInstBitmapCanvasBase : public CInstHeldBitmapBase {
public:
    using CInstHeldBitmapBase::CInstHeldBitmapBase;

protected:
    // Holds `bitmap`; when it has pixels, paints the View chain of output 1
    // into it (a new stamp, offsets 0, the zoom, no draw owner, no clip)
    // through a graphics with smoothing mode 2 (high quality) and text hint
    // 4 (anti-alias), ended before the triggers; then triggers outputs 0
    // and 2, each with a new stamp. [any]
    void HoldAndPaint(std::unique_ptr<Gdiplus::Bitmap> bitmap, float zoom);
};

// ===========================================================================
// CInstBitmapCreate (282): inputs 0 width, 1 height (Int), 2 zoom (Float),
// 3 Trigger. A trigger at input 3 makes a new bitmap of that size and paints
// the View chain into it at the zoom.
// ===========================================================================
class CInstBitmapCreate : public CInstBitmapCanvasBase {
public:
    using CInstBitmapCanvasBase::CInstBitmapCanvasBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};

// ===========================================================================
// CInstDrawToBitmap (278): inputs 0 Bitmap, 1 zoom (Float), 2 Trigger. A
// trigger at any input copies the plain bitmap of input 0 (nothing happens
// without one) and paints the View chain onto the copy, at input 1's zoom
// when input 1 is linked, else at the "Default Zoom" setting.
// ===========================================================================
class CInstDrawToBitmap : public CInstBitmapCanvasBase {
public:
    using CInstBitmapCanvasBase::CInstBitmapCanvasBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};

// ===========================================================================
// CInstBitmapResize (275): inputs 0 Bitmap, 1 scale (Float), 2 Trigger;
// outputs 0 Bitmap, 1 Trigger. A trigger at input 2 holds a new bitmap of
// the plain bitmap's size times the scale (each side truncated) with the
// bitmap drawn stretched into it; nothing happens without a bitmap.
// ===========================================================================
class CInstBitmapResize : public CInstHeldBitmapBase {
public:
    using CInstHeldBitmapBase::CInstHeldBitmapBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};

// ===========================================================================
// CInstBitmapSampleAndHold (281): inputs 0 Bitmap, 1 Trigger, 2 image
// format (String); outputs 0 Bitmap, 1 Trigger. A trigger at input 1 holds
// a copy of the plain bitmap of input 0, or none when none comes. Stores one
// image record, in the format input 2 names when it is saved.
// ===========================================================================
class CInstBitmapSampleAndHold : public CInstHeldBitmapBase {
public:
    using CInstHeldBitmapBase::CInstHeldBitmapBase;

    // slot 23: a record cut short is reported and ends the load with the
    // archive's exception. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;           // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};

// ===========================================================================
// CInstBitmapArrayBase: a component that holds an array of bitmaps (owned;
// any entry may be empty) and answers it on its BitmapArray output 0.
// Stores the entry count (u32) and one image record per entry, in the
// format its input 3 names when it is saved; loading keeps only the entries
// that hold an image, in their order, and a stored image that cannot be
// read as an empty entry (ImageRecord.h). Not a type of its own.
// ===========================================================================
class CInstBitmapArrayBase : public CInstNamedByGuiTable<CInstBase> {
public:
    ~CInstBitmapArrayBase() override; // slot 1 [gui]

    // slot 23: a count or a record the bytes cannot hold is reported and
    // ends the load with the archive's exception, keeping the entries read
    // before it. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;                         // slot 24 [gui]
    CBitmapArray* R2L_GetBitmapArray(int stamp, short index) override; // slot 153 [any]

protected:
    // `name` names the component in the messages of a load.
    CInstBitmapArrayBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                         BYTE gridY, const char* name);

    // Replaces the entry at `index` (0 to kMaxBitmapArrayEntries - 1) with
    // `bitmap` (null: empty), growing the array with empty entries up to
    // it. [any]
    void Store(int index, std::unique_ptr<Gdiplus::Bitmap> bitmap);
    // Frees every entry and empties the array. [any]
    void Clear();

private:
    const char* m_name;
    CBitmapArray m_entries; // owned; any entry may be null
};

// ===========================================================================
// CInstBitmapArrayFromBitmap (280): inputs 0 Bitmap, 1 index (Int), 2
// Trigger set, 3 image format (String), 4 Trigger clear; outputs 0
// BitmapArray, 1 Trigger. Set stores a copy of the plain bitmap (or an empty
// entry without one) at the index, growing the array with empty entries up
// to it; an index below 0 or at kMaxBitmapArrayEntries or above does
// nothing. Clear frees every entry.
// ===========================================================================
class CInstBitmapArrayFromBitmap : public CInstBitmapArrayBase {
public:
    CInstBitmapArrayFromBitmap(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                               BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

private:
    void Set();
};

// ===========================================================================
// CInstBitmapGetAt (270): inputs 0 BitmapArray, 1 index (Int), 2 Trigger;
// outputs 0 Bitmap, 1 Trigger. A trigger at input 2 holds a clone of the
// array's entry at the index, in the entry's pixel format, and triggers
// both outputs with the trigger's stamp; nothing happens without an array,
// for an index outside it or for an empty entry. Done once more after the
// schematic has loaded.
// ===========================================================================
class CInstBitmapGetAt : public CInstHeldBitmapBase {
public:
    using CInstHeldBitmapBase::CInstHeldBitmapBase;

    void OnAfterLoad() override;                         // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

private:
    // Fetches the entry; triggers with `stamp`, or new stamps without one.
    void Fetch(std::optional<int> stamp);
};

// ===========================================================================
// CInstBitmapSize (226): input 0 Bitmap; outputs 0 width, 1 height (Int) of
// the plain bitmap, or else of the bitmap holder, on input 0 (0 without
// either). A trigger at the input leaves on both outputs with its stamp.
// ===========================================================================
class CInstBitmapSize : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};
