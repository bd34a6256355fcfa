// The components that draw a bitmap onto a front-panel view: Bitmap Draw
// (106) draws a whole bitmap, optionally faded by an alpha value; Bitmap
// Area (172) draws a part of one; Bitmap Draw Transform (372) draws a whole
// bitmap through a colour matrix. Each sits on a View chain (input 0,
// output 0), draws when the paint passes and then passes it on with the
// same arguments, also when there is nothing to draw. Each takes both forms
// of the Bitmap value (PullBitmapImage, a new stamp per paint).
//
// The destination: an Area in grid squares lands on the device at
// (x z - x offset, y z - y offset, width z, height z) for the paint's zoom z;
// without one (Bitmap Draw, Bitmap Draw Transform) the bitmap is placed at
// device (0, 0), no offsets applied, W z / Default Zoom by H z / Default
// Zoom pixels large (W and H its size in pixels), so that at the "Default
// Zoom" setting it is drawn at its own size. Source areas are in pixels of
// the bitmap and are not zoomed.
//
// A missing bitmap or area draws nothing and reports nothing; a failing
// drawing call keeps its status in the graphics.
//
// Threads: the paint runs on the GUI thread, holding the graph mutex.
#pragma once

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"

// ===========================================================================
// CInstBitmapDraw (106): inputs 1 destination Area, 2 Bitmap, 3 alpha (Int,
// 255 when unlinked). An alpha other than 255 draws through the identity
// matrix whose alpha scale is alpha / 255 (values outside 0 to 255 as they
// are). A bitmap holder at alpha 255, at the "Default Zoom" and with a
// destination of its own size (within 1e-6) is drawn unscaled.
// ===========================================================================
class CInstBitmapDraw : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstBitmapDraw() override; // slot 1 [gui]

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
        CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]
};

// ===========================================================================
// CInstBitmapArea (172): inputs 1 Bitmap, 2 source Area (pixels), 3
// destination Area, 4 ColourMatrix (optional). Draws the source rectangle
// of the bitmap into the destination, through the matrix when one comes;
// nothing without both areas.
// ===========================================================================
class CInstBitmapArea : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstBitmapArea() override; // slot 1 [gui]

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
        CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]
};

// ===========================================================================
// CInstBitmapDrawTransform (372): inputs 1 destination Area, 2 Bitmap, 3
// ColourMatrix. With a matrix the whole bitmap is drawn through it; without
// one it is drawn as Bitmap Draw draws it at alpha 255.
// ===========================================================================
class CInstBitmapDrawTransform : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstBitmapDrawTransform() override; // slot 1 [gui]

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
        CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]
};
