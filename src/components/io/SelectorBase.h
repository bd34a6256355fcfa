// CInstSelectorBase: the base of the components whose schematic symbol is a
// list of items the user clicks to select (the audio and MIDI device
// components, the Index Selector, the Settings components).
//
// It keeps the item texts and the selection in one of two modes: single
// selection (one index or -1) or multiple selection (a flag per item, the
// flag array possibly shorter than the list). It draws itself as a grey body
// with a white title bar and one row per item, toggles the row under a
// click, and stores its width and its selection. Subclasses fill the list
// and act on selection through the seven operations the base adds after the
// component interface (SetItemSelected ... GetGridHeight).
//
// Everything here runs on the GUI thread with the graph mutex held.
#pragma once

#include <functional>
#include <vector>

#include "core/graph/InstBase.h"
#include "core/module/PresetServices.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

class CInstSelectorBase : public CInstBase, public CSelectorItemsBase {
public:
    static constexpr float kMinWidth = 6.0f;
    // Widths read from a file are kept where a pin column (a byte) can be.
    static constexpr float kMaxWidth = 250.0f;
    static constexpr WORD kStoredSelectionVersion = 13;

    // The width of a text in pixels.
    using TextMeasure = std::function<float(const CString& text)>;

    CInstSelectorBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                      BYTE gridY);
    ~CInstSelectorBase() override;

    // ===== Slots of CInstBase ================================================
    // DrawAt at the grid position, then the caption in a label box centred
    // over the body, 1.5 grid units above it. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // Shadow, body, rows (or the empty-list text), pins, title bar. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // Left (grid x - 1) x zoom, top grid y x zoom, width (width + 2) x zoom,
    // height GetGridHeight() x zoom, truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // Toggles every row under the event point (grid units) unless the event
    // is handled already, and repaints. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // Whether the point (grid units, relative to the component) lies in the
    // box of all rows. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // Above version 12: width, second size, then the selection (single: one
    // index; multiple: a count and the indices); each index inside the list
    // and available is selected with SelectItem. A count beyond the data
    // left throws the archive's end-of-file error. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // [gui]
    // width = outer width - 2, kept in [kMinWidth, kMaxWidth]; every output
    // gets its index and the width as its pin column. [gui]
    void SetWidth(float width, float height) override;
    bool IsResizable() override { return true; } // [gui]

    // ===== Operations the base adds ==========================================
    // The selection without side effects: single mode sets the index (-1
    // clears); multiple mode sets the item's flag, growing the flags; a
    // negative index changes nothing in multiple mode. [gui]
    virtual void SetItemSelected(int index);
    // Re-reads the list; nothing in the base. [gui]
    void RefreshItems() override;
    // As SetItemSelected but a negative index is ignored in multiple mode;
    // devices open their device first. Answers the index. [gui]
    virtual int SelectItem(int index);
    // Single mode: -1; multiple mode: the item's flag 0 (nothing for an
    // index outside the flags). [gui]
    virtual void DeselectItem(int index);
    virtual bool IsItemUnavailable(int index); // false [gui]
    virtual CString GetEmptyListText();        // "<no options>" [gui]
    virtual int GetGridHeight();               // 2 x items + 3, at least 5 [gui]

    // ===== Queries and helpers ===============================================
    // Single mode the index; multiple mode the first flagged item; -1. [any]
    int GetSelectedIndex() const;
    bool IsItemSelected(int index) const override; // [any]
    // Deselects a selected item, else selects it unless unavailable. [gui]
    void ToggleItem(int index) override;
    int GetSelectedCount() const; // [any]
    // A copy of the text; empty beyond the list. [any]
    CString GetItemText(int index) const override;
    int GetItemCount() const override { return int(m_items.size()); } // [any]
    // Repaints the component through its engine; nothing without one. [gui]
    void InvalidateSymbol();

    // The rectangle (pixels) of row `index` for the component at grid
    // position (x, y) and zoom. [any]
    Gdiplus::RectF GetRowRect(int index, float x, float y, float zoom) const;
    // The text, or the longest proper prefix that with "..." stays narrower
    // than `limit` (grown one character at a time from 1), or "..." alone;
    // the text itself when it is narrower than the limit. [any]
    static CString FitItemText(const CString& text, float limit, const TextMeasure& measure);

    float GetWidth() const { return m_width; }
    float GetSecondSize() const { return m_secondSize; }

protected:
    // A click's toggle of a row: ToggleItem here; the audio device
    // components fall back from a device that does not start. [gui]
    virtual void ToggleClickedItem(int index) { ToggleItem(index); }
    // The look and mode a subclass constructor chooses.
    void SetLook(bool singleSelection, bool showLinkLine, bool rowsAtLeft, Gdiplus::ARGB outline,
                 Gdiplus::ARGB selected);
    // The list as it is now; the selection is kept.
    void SetItems(const CStringArray& items) { m_items = items; }
    // 2 x items + 3, at least 5: the base height the subclasses build on.
    int GetListGridHeight() const;

    float m_width = 12.0f;
    float m_secondSize = 8.0f;
    CStringArray m_items;
    std::vector<BYTE> m_selectedFlags;
    int m_selectedIndex = -1;
    bool m_bRowsAtLeft = true;
    bool m_bSingleSelection = true;
    bool m_bShowLinkLine = true;
    Gdiplus::ARGB m_outlineColour = 0xFFFF8080;
    Gdiplus::ARGB m_selectedColour = 0xFF600000;
    float m_textIndent = 0.0f;

private:
    void DrawRow(Gdiplus::Graphics* graphics, int index, float x, float y, float zoom);
    void DrawRowText(Gdiplus::Graphics* graphics, const CString& text, const Gdiplus::RectF& row, float zoom,
                     bool selected, Gdiplus::ARGB colour);
    void DrawTitleBar(Gdiplus::Graphics* graphics, float x, float y, float zoom);
};
