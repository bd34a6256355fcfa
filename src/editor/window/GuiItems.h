// Small pieces the editor's window helpers share: the position scale of the
// zoom control and the making of a component from a toolbox template.
//
// Everything here runs on the GUI thread.
#pragma once

class CInstBase;
class CInstModuleBase;
class CSymbol;

// ===========================================================================
// CZoomControlScale
// ===========================================================================
// The zoom control's slider position (0 to 1) of a zoom value on a
// logarithmic scale: the range's minimum sits at 0, its maximum at 1, and
// the lower part of the range is spread out. [gui]
class CZoomControlScale {
public:
    // Keeps the range in ascending order whichever end comes first, and the
    // step.
    void SetRange(float minimum, float maximum, float step);
    // Stores the position of a value: log(1 + 99 (v - min) / (max - min)) /
    // log(100), limited to [0, 1]; 0 while the range is empty or the step
    // is not above 0.
    void SetValue(float value);
    // The value at a position (0 to 1, limited to it): the position's
    // formula read backwards, min + (max - min) (100^p - 1) / 99, on the
    // step from the minimum; the minimum while the range is empty or the
    // step is not above 0.
    float ValueAt(float position) const;
    // Stores the active flag; true when it changed (the control repaints).
    bool SetActive(bool active);

    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    float GetStep() const { return m_step; }
    float GetPosition() const { return m_position; }
    bool IsActive() const { return m_active; }

private:
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    float m_step = 0.0f;
    float m_position = 0.0f;
    bool m_active = false;
};

// ===========================================================================
// Toolbox templates
// ===========================================================================
// What a toolbox item places: a component type (its symbol), a stored
// component (a module kept in the toolbox, outside any engine), or
// neither. The toolbox owns both. A stored component taken out of a
// schematic held back until trusted carries the hold (m_bHeld).
struct CToolboxEntry {
    const CSymbol* m_pSymbol = nullptr;
    CInstBase* m_pTemplate = nullptr;
    bool m_bHeld = false;
};

// A copy of the entry's stored component appended to the target module's
// content at the grid position (x / zoom + 0.5, y / zoom + 0.5), each
// truncated and kept within 0 to 255 (x, y in pixels); a module copy's
// wireless outputs are relinked throughout its tree. Null, making nothing,
// without a stored component or a target, for a negative position or a
// zoom not above 0, or when the copy cannot be made. [gui]
CInstBase* CreateFromTemplate(const CToolboxEntry& entry, CInstModuleBase* target, int x, int y, float zoom);
