// The displays that draw a graph of a float array in the schematic itself,
// inside a resizable black body: Wave Display (51), the raw array; FFT
// Display (26), its spectrum in decibels; FFT Display (logged) (48), the
// spectrum on a logarithmic frequency axis with frequency and level grid
// lines and labels. They are not front-panel components: they paint through
// the component's Draw, and ask the engine to redraw them when a trigger
// brings new data while their module is shown.
//
// Body and plot, at zoom s with the body's top-left at (x, y), in pixels:
//   body  (x, y), (width - 2) s wide, height s high, rounded by s;
//   plot  left x + 5 s, top y + (top margin + 1) s,
//         (width - 9) s wide, (height - 2 - top margin - bottom margin) s high.
// Point i of count lands at the plot's left for i = 0, else at
// left + plot width t with t = i / (count - 1), or on a logarithmic axis
// t = log2(i / (count - 1)) / 10 + 1 (ten octaves, the last point at the
// right edge); its height is that of a value centred (-1..1) or from the
// bottom (0..1). Points that are not finite numbers, and grid lines at
// such a place, are left out: the layer is never handed one.
//
// Stored: the width and the height in grid squares, as floats. Sizes are
// kept within 1 to 500 squares; a size that is not a number counts as the
// default. The points are not stored.
//
// Threads: the GUI thread, holding the graph mutex.
#pragma once

#include <vector>

#include "components/gui/GuiComponents.h"
#include "core/graph/InstBase.h"
#include "platform/gdiplus/Graphics.h"

class CSynth;

// ===========================================================================
// CInstDisplayBase: the points, the body, the plot and its axes, and the
// two grid-line helpers. Not a type of its own.
// ===========================================================================
class CInstDisplayBase : public CInstBase {
public:
    static constexpr float kDefaultWidth = 40.0f;
    static constexpr float kDefaultHeight = 20.0f;
    static constexpr float kMinSize = 1.0f;
    static constexpr float kMaxSize = 500.0f;

    // Where one drawing of the display goes, in pixels.
    struct Layout {
        float x, y;        // the body's top-left
        float zoom;        // pixels per grid square
        Gdiplus::RectF plot;
    };

    using CInstBase::CInstBase;
    ~CInstDisplayBase() override; // slot 1 [gui]

    // slot 3: DrawAt at the grid position, then the caption in a label box
    // 1.5 squares above it. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // slot 4: body, axes, overlay, points (clipped to the plot's columns),
    // output then input connectors. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // slot 13: from the symbol's extent origin, width and height s times
    // the body's size, truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                    // slot 24 [gui]
    void SetWidth(float width, float height) override;            // slot 41 [gui]
    bool IsResizable() override;                                  // slot 42: true [gui]

    // Appended: the type's own grid and labels, drawn after the axes and
    // before the points; nothing in the base. [gui]
    virtual void DrawOverlay(Gdiplus::Graphics& graphics, const Layout& layout);

    float GetWidth() const { return m_width; }   // [any]
    float GetHeight() const { return m_height; } // [any]
    int GetCount() const { return m_count; }     // [any]
    const std::vector<float>& GetPoints() const { return m_points; } // [any]

protected:
    // A line across the plot at a fraction of its width, grey or (with
    // highlight) red, with an axis label below the plot when the label is
    // not empty. [gui]
    void DrawVerticalGridLine(Gdiplus::Graphics& graphics, const Layout& layout, float fraction,
                              const CString& label, bool highlight);
    // A line at a fraction of the plot's height from its top, from 2 squares
    // into the body over its width less 6, with an axis label 3 squares into
    // the body. [gui]
    void DrawHorizontalGridLine(Gdiplus::Graphics& graphics, const Layout& layout, float fraction,
                                const CString& label, bool highlight);
    // Asks the engine to repaint the display when its module is shown. [gui]
    void RedrawWhereShown();

    std::vector<float> m_points;
    float m_width = kDefaultWidth;
    float m_height = kDefaultHeight;
    int m_count = 256;
    bool m_bLogX = false;
    bool m_bCentred = true;
    float m_topMargin = 0.0f;
    float m_bottomMargin = 0.0f;

private:
    Layout LayoutAt(float x, float y, float zoom) const;
    void DrawPoints(Gdiplus::Graphics& graphics, const Layout& layout);
};

// ===========================================================================
// CInstWaveDisplay (51): input 0 the array, input 1 its full-scale value.
// A trigger takes the array and divides it by its peak: the larger of the
// largest value and the size of the smallest, or, with input 1 linked, of
// input 1's value and 0. A peak that is not above 0 leaves every point at 0
// (the zero line). Shows two sine cycles until the first array.
// ===========================================================================
class CInstWaveDisplay : public CInstNamedByGuiTable<CInstDisplayBase> {
public:
    CInstWaveDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstWaveDisplay() override; // slot 1 [gui]

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [gui]
};

// ===========================================================================
// CInstFftDisplayBase: the spectrum of an array: n the largest power of two
// within its length (at least 2 values), the levels in decibels of the
// first n / 2 bins normalised into 0..1 between the smallest and the
// largest. A bin of no energy (-inf dB) lies on the floor and takes no part
// in the range; levels without spread (a flat spectrum, or one bin with
// energy among silent ones) lie at the top; silence leaves the range at
// -inf and every point on the floor. Not a type of its own.
// ===========================================================================
class CInstFftDisplayBase : public CInstNamedByGuiTable<CInstDisplayBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // Input 0 only. [gui]
    void L2R_TriggerId(int stamp, short index) override; // slot 91

    float GetMaxDb() const { return m_maxDb; } // [any]
    float GetMinDb() const { return m_minDb; } // [any]

protected:
    // The factor of the forward transform's bins (scaled by 1/n) for a
    // spectrum of n points. [any]
    virtual double MagnitudeScale(int n) const = 0;
    // The levels of the first m_count points in decibels, their largest and
    // smallest, then the type's look at them, then the normalisation. [gui]
    void TakeLevels();
    // Between the range and the normalisation. [gui]
    virtual void OnLevels() {}

    float m_maxDb = 0.0f;
    float m_minDb = 0.0f;
};

// ===========================================================================
// CInstFftDisplay (26): the levels of the forward transform scaled by 1/n,
// from the bottom on a linear axis, with a grid line in the middle.
// ===========================================================================
class CInstFftDisplay : public CInstFftDisplayBase {
public:
    CInstFftDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstFftDisplay() override; // slot 1 [gui]

    void DrawOverlay(Gdiplus::Graphics& graphics, const Layout& layout) override; // [gui]

protected:
    double MagnitudeScale(int n) const override; // 1 [any]
};

// ===========================================================================
// CInstFftDisplayLogged (48): the levels of the unscaled transform, from
// the bottom on a logarithmic frequency axis from a tenth octave below half
// the sample rate (22,050 Hz without an engine) to it; grid lines at 55 Hz
// to 14,080 Hz by octaves, at the peak bin's frequency (highlighted), at
// 0 dB to -120 dB where they lie within the levels, and at the largest and
// smallest level; a square of margin below the plot for the labels. Labels
// are written in the C locale.
// ===========================================================================
class CInstFftDisplayLogged : public CInstFftDisplayBase {
public:
    CInstFftDisplayLogged(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                          BYTE gridY);
    ~CInstFftDisplayLogged() override; // slot 1 [gui]

    void DrawOverlay(Gdiplus::Graphics& graphics, const Layout& layout) override; // [gui]

    float GetPeakHz() const { return m_peakHz; } // [any]
    // The place of a frequency on the axis, as a fraction of the plot's
    // width. [any]
    float FrequencyFraction(float hz) const;

protected:
    double MagnitudeScale(int n) const override; // n [any]
    // The peak: the first largest level's bin frequency. [gui]
    void OnLevels() override;

private:
    // Half the engine's sample rate, 22,050 Hz without an engine. [any]
    float NyquistHz() const;

    const CSynth* m_pEngine;
    float m_peakHz = 0.0f;
};
