// The text components.
//
// Text (236): a box in the schematic holding lines of text, typed into an
// editor (CMultiLineEditWnd) that a left press opens over the box. Output 0
// answers the text as a String and, for inputs of other value types, as
// the value the keyword language reads from it (StringParsers.h): area,
// colour, pen, font, string format, boolean, float list and float array;
// a pulled object stays the component's until its next pull of that kind,
// and lives on to the end of the walk that was handed it (pf::WalkOwned).
// Input 0 (String) sets the text; MIDI reaching it is printed as text
// ("NOTEON note=60 vel=100 ch=1" ...). The text keeps the line breaks the
// editor gives it (CR LF), so a list typed on two lines is two items; the
// text, its width W and height H (grid squares of the text area, at least
// 1) are stored.
//
// Draw Text (96): draws input 3's text in input 1's area of a front-panel
// view in input 2's colour, with input 4's font ("Arial Black" one grid
// square high without) and input 5's string format (centred both ways
// without); then the paint goes on down output 0.
//
// Threads: the schematic window's calls, the editor's and the pulls on the
// GUI thread, holding the graph mutex; a string reaching input 0 on any
// thread that walks the graph, MIDI on the MIDI input thread. The text is
// guarded by a mutex of its own; what reaches the editor's window is put in
// on the GUI thread, and repaints go through the engine's Redraw.
#pragma once

#include <atomic>
#include <mutex>

#include "components/gui/controls/EditWindows.h"
#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "core/graph/ValueRecords.h"
#include "core/graph/WalkOwned.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

// ===========================================================================
// CInstText (236)
// ===========================================================================
class CInstText : public CInstNamedByGuiTable<CInstBase> {
public:
    // The control id of the editor in the engine's window.
    static constexpr UINT kEditorId = 2;
    // The text area in grid squares: at least 1 by 1, at most this (the
    // output pins stand at W + 2, a byte).
    static constexpr float kMaxArea = 253.0f;

    CInstText(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // An open editor is abandoned: it closes without calling back. [gui]
    ~CInstText() override; // slot 1

    // ----- Slots, in slot order
    // The box and, above it, the caption. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // Shadow, green frame, pins, the white text area and the text. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // (W + 4) by (H + 2) squares from one square up and left of the grid
    // position; nothing without a symbol. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    void OnLButtonDown(CMouseEvent* event) override; // slot 21: a press (kind 0) opens the editor [gui]
    // The text area, in squares relative to the grid position. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23: W, H, the text [gui]
    void SaveData(CArchive& archive) override;                  // slot 24 [gui]
    // The whole box in squares: W = width - 4, H = height - 2, each kept
    // within 1 to kMaxArea; the outputs move to the right edge. [gui]
    void SetWidth(float width, float height) override;
    bool IsResizable() override; // true [gui]
    CString R2L_GetString(int stamp, short index, int mode) override;  // slot 65: the text [any]
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;       // slot 66 [any]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;       // slot 67 [any]
    // slot 68: the colour piece, when there is one, becomes the colour the
    // next pens take (opaque black at first). [gui]
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;
    bool R2L_GetBoolean(int stamp, short index) override;                  // slot 70 [any]
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override; // slot 71 [gui]
    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override; // slot 73 [gui]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;       // slot 74: none when empty [any]
    // slot 91: input 0's String (pulled with the stamp) becomes the text,
    // and the trigger goes on with the stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 93: the message printed as the text (other statuses keep it);
    // a trigger with the event's stamp unless the editor is open. [midi]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    // slot 115: the first item becomes the text, with a trigger of a new
    // stamp (undo and redo). [gui]
    void OnEditDone(CPtrArray* items) override;
    CPtrArray GetEditItems() override;  // slot 116: the text [gui]
    int GetEditMode(int x, int y) override; // slot 118: 1 [gui]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159: none when empty [any]

    // ----- From the editor
    // The editor's text changed: it becomes the text, with a trigger of a
    // new stamp inside an engine. [gui]
    void OnEditChange();
    using CInstBase::OnEditChange;
    // The editor closed: the engine's window records the edit (id 101,
    // code 1). [gui]
    void OnEndEdit(const CString& oldText, const CString& newText, bool tab, bool clickedOutside);

    // Opens the editor over the text area in the engine's window, with the
    // focus; nothing while it is open or outside a shown engine. [gui]
    void OpenEditWindow();
    // The text area as window pixels, inset by a pixel and a half at the top
    // left and half a pixel at the bottom right, each edge truncated, for a
    // grid position, zoom and view origin (pixels). [any]
    Gdiplus::Rect TextWindowRect(float gx, float gy, float zoom, float originX, float originY) const;
    // The zoom of the module's schematic (1 outside a module). [gui]
    float GetSchematicZoom() const;

    CString GetText() const;
    float GetTextWidth() const { return m_width; }
    float GetTextHeight() const { return m_height; }
    const CMultiLineEditWnd& GetEditor() const { return m_editor; }

private:
    static float ClampArea(float size);
    // The text set from outside the editor: into the editor's window too.
    void SetText(const CString& text);
    // The text into the editor, when its window is open (m_editorUpdate). [gui]
    void UpdateEditor();

    mutable std::mutex m_textMutex; // the text, written on the MIDI thread too
    CString m_text;
    Gdiplus::RectF m_area;
    Gdiplus::ARGB m_colour = 0xFF000000;
    // What the pulls of these kinds made last (replaced ones live to the end
    // of their walk).
    pf::WalkOwned<Gdiplus::Pen> m_pPen;
    pf::WalkOwned<Gdiplus::Font> m_pFont;
    pf::WalkOwned<Gdiplus::StringFormat> m_pStringFormat;
    pf::WalkOwned<CFloatBuffer> m_pFloatList;
    pf::WalkOwned<CFloatArray> m_pFloatArray;
    CMultiLineEditWnd m_editor{this};
    CMultiLineEditWnd m_renderer{nullptr};
    float m_width = 10.0f;
    float m_height = 14.0f;
    // Set on the GUI thread while the editor is open; read by MIDI printing.
    std::atomic<bool> m_editorOpen{false};
    pf::gui::EditWindowUpdate m_editorUpdate{[this] { UpdateEditor(); }};
};

// ===========================================================================
// CInstDrawText (96)
// ===========================================================================
class CInstDrawText : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 102: the text; nothing without an area or a colour, and the
    // paint goes on in every case. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
};
