// The components that bring images from files into a schematic, keep them
// in it, write them back to files and take them apart into colour channels:
// Bitmap (105), ARGBtoBmp (175), BmpToARGB (176), Bitmap Array from File
// (269), Bitmap Save (274) and Bitmap Load (276).
//
// Image files: paths are used as the schematic gives them, translated at the
// file boundary (pf::ToNativePath). The three loaders read through one
// reader (ReadImageFile): regular files only, opened without blocking (a
// FIFO or a device fails at once), at most kMaxImageFileBytes, and the size
// the header announces checked against the drawing layer's cap before
// anything is decoded. A file that cannot be read that way counts as
// missing. Bitmap Save replaces its file only once all of it is written. No
// component of this file shows a message for a file; the loaders answer a
// missing file as their help says, Bitmap Save keeps a failure in the
// bitmap's last status.
//
// Trust: Bitmap, Bitmap Load, Bitmap Array from File and Bitmap Save reach
// files at paths the schematic gives; they touch no file while the engine
// holds its schematic back (CInstBase::IsHeldBack).
//
// Threads: triggers and pulls arrive on any thread that walks the graph,
// holding the graph mutex, which also guards the image pools; loading and
// saving run on the GUI thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "components/gui/bitmaps/BitmapValues.h"
#include "components/gui/GuiComponents.h"
#include "core/graph/BitmapHolder.h"
#include "core/graph/ValueRecords.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/String.h"
#include "core/graph/SystemReach.h"

class CBitmapPool;
class CSynth;

namespace pf::gui {

// The largest image file the loaders read.
inline constexpr long long kMaxImageFileBytes = 64LL * 1024 * 1024;

// The image in the file at `path` (a stored path; backslashes allowed),
// decoded into `format` (32bppARGB or 32bppPARGB); null when the file is
// not a regular file of at most kMaxImageFileBytes, when its header names no
// size the drawing layer can make, or when it cannot be decoded. [any]
std::unique_ptr<Gdiplus::Bitmap> ReadImageFile(const CString& path, Gdiplus::PixelFormat format);

} // namespace pf::gui

// ===========================================================================
// CInstBitmap (105): inputs 0 Path (String), 1 Load (Trigger); outputs 0
// Bitmap, 1 width, 2 height (Int, pixels; 0 without an image). Holds one
// reference to a holder of the image pool: the engine's, or the program-wide
// pool outside an engine. Load replaces it with the image of the file (an
// equal image already in the pool is shared) and triggers the three outputs,
// each with a new stamp; without an image it is left without one and sends
// nothing.
//
// Registered with its engine while it belongs to one. Leaving the engine
// (its module unlinked) keeps the holder's pool position and gives the
// reference back; rejoining takes the holder at that position again.
//
// Stored form: from file version 79 a mode byte (before it, mode 0):
//   mode 1  i32 the position of the holder in the engine's pool (-1: none);
//           written whenever the component belongs to an engine whose flag
//           for pooled images is set (always)
//   mode 0  i32 byte count n, then a PNG file of n bytes (0: no image);
//           written outside an engine. Read into the pool in 32bppPARGB,
//           its pixels counted against the pool's budget.
// ===========================================================================
class CInstBitmap : public CInstNamedByGuiTable<CInstBase>,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    CInstBitmap(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstBitmap() override; // slot 1 [gui]

    // slot 23: a mode other than 0 and 1, a byte count the data cannot hold
    // or a record cut short is reported and ends the load with the
    // archive's exception, the component left without an image. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]

    int R2L_GetInt(int stamp, short index) override;                      // slot 64 [any]
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override;       // slot 72 [any]
    void L2R_TriggerId(int stamp, short index) override;                   // slot 91: pin 1 [any]
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;       // slot 154 [any]
    void OnUnlinked() override;                                            // slot 160 [gui]
    void OnRelinked() override;                                            // slot 161 [gui]

    // The pool position kept while the component is away from its engine;
    // -1 when none.
    int SavedIndex() const { return m_savedIndex; }

private:
    CSynth* Engine();
    // The pool of the component's engine; the program-wide pool outside one.
    CBitmapPool& Pool();
    // Takes `holder`, which already carries this component's reference in
    // `pool` (null: no image).
    void Take(CBitmapHolder* holder, CBitmapPool& pool);
    // Gives the reference back; the component is left without an image.
    void ReleaseImage();
    void Load();
    void Register();
    void Unregister();
    void ReadPng(CArchive& archive);

    CBitmapHolder* m_holder = nullptr;
    CBitmapPool* m_pool = nullptr;         // where m_holder's reference lies
    int m_savedIndex = -1;
    CSynthBase* m_registeredWith = nullptr; // the engine it is registered with
};

// ===========================================================================
// CInstArgbToBmp (175): inputs 0 w, 1 h (Int), 2 A, 3 R, 4 G, 5 B
// (IntArray), 6 Trigger; output 0 Bitmap. On a trigger with a stamp other
// than the last one, and when a link of an input changes, it reads w and h
// and the four arrays (each with a new stamp) and assembles a w x h bitmap
// in 32bppARGB, row after row, each channel clamped to 0-255; when w or h is
// below 1, the size is beyond the drawing layer's cap, or an array does not
// hold exactly w x h entries, it holds none. It answers the bitmap as a
// plain bitmap and as a bitmap holder (a 32bppPARGB copy); it sends no
// trigger, and a new link sends it none.
// ===========================================================================
class CInstArgbToBmp : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstArgbToBmp() override; // slot 1 [gui]

    void OnInLinkChanged(short inIndex) override;                    // slot 49 [gui]
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override; // slot 72 [any]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    bool TriggerOnNewLink(short inIndex) override;                   // slot 138 [gui]
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override; // slot 154 [any]

private:
    void Assemble();

    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    std::unique_ptr<CBitmapHolder> m_holder;
};

// ===========================================================================
// CInstBmpToArgb (176): input 0 Bitmap; outputs 0 A, 1 R, 2 G, 3 B
// (IntArray), 4 Trigger. A trigger at any input, and the end of a load,
// split the bitmap holder of input 0 (nothing happens without one) into four
// arrays of width x height values, row after row: alpha, red, green and
// blue of each pixel, unpremultiplied; a pixel that cannot be read counts
// as opaque black. Outputs 0 to 3 are then triggered with one new stamp and
// answer their arrays; output 4 stays silent, and a new link sends no
// trigger.
// ===========================================================================
class CInstBmpToArgb : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void OnAfterLoad() override;                                  // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;          // slot 91 [any]
    bool TriggerOnNewLink(short inIndex) override;                // slot 138 [gui]
    CIntArray* R2L_GetIntArray(int stamp, short index) override;  // slot 156 [any]

private:
    void Split();

    std::array<CIntArray, 4> m_channels; // alpha, red, green, blue
};

// ===========================================================================
// CInstBitmapArrayFromFile (269): inputs 0 Path (String), 1 Index (Int), 2
// Load (Trigger), 3 Enc (String), 4 Clear (Trigger); outputs 0 BitmapArray,
// 1 Trigger. Load puts the image of the file at the index (in 32bppPARGB),
// growing the array with empty entries up to it; an index below 0 or at
// kMaxBitmapArrayEntries or above, or a file that cannot be read, changes
// nothing; outputs 0 and 1 are triggered in every case, each with a new
// stamp. Clear frees every entry and sends nothing. Stored as the array
// base stores, in the format Enc names ("none": no images).
// ===========================================================================
class CInstBitmapArrayFromFile : public CInstBitmapArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    CInstBitmapArrayFromFile(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                             BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

private:
    void Load();
};

// ===========================================================================
// CInstBitmapSave (274): inputs 0 Bitmap, 1 Path (String), 2 Save
// (Trigger), 3 Enc (String); output 0 Trigger. Save writes the plain bitmap
// of input 0 (nothing happens without one) to the path in the encoder Enc
// names: exactly "bmp", "jpeg", "gif", "tiff" or "png", anything else
// "png". A failure is kept in the bitmap's last status; output 0 is
// triggered with a new stamp in every case.
// ===========================================================================
class CInstBitmapSave : public CInstNamedByGuiTable<CInstBase>,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 2 [any]
};

// ===========================================================================
// CInstBitmapLoad (276): inputs 0 Path (String), 1 Load, 2 Clear (Trigger);
// outputs 0 Bitmap, 1 Trigger. Load reads the file, keeps the image's BMP
// file (the layer's encoder) and holds the bitmap made from it, in
// 32bppARGB; a file that cannot be read leaves the bitmap as it was. Both
// outputs are triggered in every case, each with a new stamp. Clear frees
// the bitmap and sends nothing. A new link sends no trigger.
// ===========================================================================
class CInstBitmapLoad : public CInstHeldBitmapBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstHeldBitmapBase::CInstHeldBitmapBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: pins 1, 2 [any]
    bool TriggerOnNewLink(short inIndex) override;       // slot 138 [gui]

    // The BMP file the bitmap was made from; empty without a bitmap.
    const std::vector<BYTE>& StoredBmp() const { return m_bmp; }

private:
    void Load();

    std::vector<BYTE> m_bmp;
};
