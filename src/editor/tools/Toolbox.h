// CToolboxItemWnd: the editor's toolbox, a child window docked at the edit
// mode frame's left. A filter field on top; below it every component type
// the factory can make, named by the component's display name, grouped under
// its symbol's first group word ("OSC", "Convert", "Element" ...; a symbol
// without one goes under "Other"), groups and names sorted without regard to
// case; first of all "My Modules", the modules handed to the toolbox (the
// selection's "Add to Toolbox" action, a module dropped on it), kept as
// copies outside any engine until the program ends.
//
// An item is placed by dragging it onto the attached schematic window (a
// CDragImage follows the pointer; the drop point is the component's place)
// or by Return or a double-click (at the centre of the visible area):
// through CSchematicModifier::AddToolboxItem, recorded as one CUndoAddInsts,
// the new component selected. While the root module is shown nothing is
// placed (only the top module is saved), and a type the placement rule
// refuses there is not placed; the status bar says why.
//
// A module is a program as a schematic is: one taken out of a schematic held
// back until trusted stays held in "My Modules", and placing it, or any
// stored module that holds components reaching outside the program, into a
// running schematic asks the trust question first. Run places it running;
// Open without running places it and holds the schematic back; Cancel, or
// nobody to ask, places nothing.
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/window/EditorDraw.h"
#include "editor/window/EditorWindowHelpers.h"
#include "editor/window/GuiItems.h"
#include "editor/references/InstRef.h"
#include "shell/SchematicTrust.h"
#include "platform/window/controls/Edit.h"

class CSchematicWnd;
class CSynth;

// The notification a toolbox sends its owner (its parent when it has none)
// for each module handed to it: WM_NOTIFY with code kNotifyAddModule.
struct CToolboxNotify {
    NMHDR header;
    // Where the modules were dropped, in the toolbox's client pixels.
    CPoint point;
    CInstRef module;
    CInstSpec spec;
};

// The status texts of a refused placement.
inline constexpr const char* kOnlyTopModuleSaved
    = "Only the top module is saved: open it to place components";
inline constexpr const char* kPlacementRefused = "%s cannot be placed here";
inline constexpr const char* kPlacementNotTrusted
    = "%s was not placed: it can start programs, write files or run its own machine code";
// The trust question of a held module without components that reach
// outside the program.
inline constexpr const char* kHeldQuestion = "%s comes from a schematic opened without running. Run it?";

class CToolboxItemWnd : public CWnd {
public:
    static constexpr UINT kNotifyAddModule = 1;
    // Between two entries handed over.
    static constexpr DWORD kAddPauseMs = 250;
    static constexpr UINT kFilterId = 1;
    static constexpr int kFilterHeight = 24;
    // A line of one text line; a longer text wraps in the list's width and
    // its line grows to hold every text line.
    static constexpr int kRowHeight = 18;
    // The list's width in the editor's frame.
    static constexpr int kListWidth = 200;
    // A press moved this far (either way) becomes a drag.
    static constexpr int kDragThreshold = 4;
    static constexpr const char* kMyModules = "My Modules";

    // One line of the list: a group's heading, or an item. An item's text
    // is its name, which types that share it follow with their group
    // ("Mono Out (External)") and, where that is shared too, with what a
    // user sees differ on their pins: the connector types of their own
    // ("Stream Multiply (Maths, Stream)" beside "(Maths, Mono)"), else how
    // many inputs or outputs ("Graph Lines (GUI, 4 inputs)"), else every
    // pin's type.
    struct Row {
        CString text;
        bool heading = false;
        CToolboxEntry entry;
        CString name; // an item's name alone
    };

    CToolboxItemWnd() = default;
    // The schematic window forgets the toolbox.
    ~CToolboxItemWnd() override;

    // Nothing for the window held already; the window held before forgets
    // the toolbox; a new window is told of it. Null detaches.
    void AttachSchematicWnd(CSchematicWnd* window);
    // What the schematic window calls when it lets the toolbox go on its
    // own: the pointer is cleared when it names that window.
    void ForgetSchematicWnd(const CSchematicWnd* window);
    CSchematicWnd* GetSchematicWnd() const { return m_pSchematicWnd; }
    // Who answers the trust question before a stored module is placed;
    // none: such a module is not placed.
    void SetTrustAsker(pf::TrustAsker ask) { m_ask = std::move(ask); }

    // Each selected module goes to the owner (kNotifyAddModule, while the
    // owner exists), with a pause of kAddPauseMs after every entry, module
    // or not; then the toolbox takes the focus and repaints at once. The
    // point is on the screen.
    void AddModules(CPoint screenPoint, const std::vector<CInstRef>& selection);

    // ----- The list
    // Every type id with a symbol and a registered class, named by its
    // component's display name. (graph lock taken here)
    void Populate();
    // A copy of the module (outside any engine) joins "My Modules", named
    // by its caption ("Module" without one), held when its schematic is
    // held back. Nothing for a component that is not a module. (graph lock
    // taken here)
    void AddModuleTemplate(const CInstRef& module);
    // Only items whose text holds the filter text (case ignored) are
    // listed; the filter field shows it. The best match becomes the
    // selection and the first line shown: the item of exactly that name or
    // text (of several, the lowest type id), else the first whose text
    // begins with the filter text, else the first listed.
    void SetFilter(const CString& text);
    CString GetFilter() const { return m_filter; }
    // The listed lines, headings included.
    const std::vector<Row>& GetRows() const { return m_rows; }
    // The selected item's line; -1 for none.
    int GetSelectedRow() const { return m_selected; }
    // Selects an item's line (a heading or a line outside the list selects
    // nothing) and scrolls it into view.
    void SelectRow(int row);
    // The line of the first item of that name or text; -1 when none is
    // listed.
    int FindRow(const CString& name) const;
    // The client rectangle of a line, as tall as its wrapped text.
    CRect GetRowRect(int row) const;
    // The line under a client point; -1 above the list or below its end.
    int RowAt(CPoint client) const;
    // How many labels were laid out (wrapped in the list's width and
    // measured where they may wrap) since the toolbox was made: each label
    // once in each width the list had, when its line was first asked for.
    size_t GetLabelLayoutCount() const { return m_labelLayouts; }

    // ----- Placing
    // The entry placed in the attached window's shown module at a client
    // point of that window: one CUndoAddInsts, the new component the
    // selection. A stored module is asked about first (above). Null, with
    // the reason in the status bar, when nothing was placed.
    CInstRef PlaceEntry(const CToolboxEntry& entry, CPoint schematicClient);
    // The selected item at the centre of the visible area.
    CInstRef PlaceSelected();

    // ----- CWnd
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Return places, Up and Down move the selection, from the filter field
    // or the list.
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    struct Item {
        CString name;
        CString group;
        CToolboxEntry entry;
        CString text; // what its line shows (Row)
    };

    // Every item's text, from the names and groups of all of them.
    void NameItems();
    void RebuildRows();
    // The lines are laid out anew, in the window's width (kListWidth before
    // the window has its size), at every fill, filter and size; each line's
    // top, from its text wrapped in that width, is found when it is first
    // asked for (a paint asks for the lines on view, a scroll to the end for
    // all of them). A label is measured the first time it is laid out in a
    // width; later layouts in that width find it measured.
    void LayoutRows();
    // The lines above `row` are laid out, so that m_rowTops holds its top,
    // and more until one ends below `below` (or the list ends).
    void LayoutTo(size_t row, int below = -1) const;
    // The top of a line in the list; of m_rows.size(), the list's end.
    int RowTop(int row) const;
    int ListEnd() const;
    int BestMatch() const;
    // Moves the selection by a number of items, skipping headings.
    void StepSelection(int step);
    void ScrollTo(int row);
    int ListHeight() const;
    // The dragged item's picture follows the pointer.
    void BeginItemDrag(CPoint client);
    void EndItemDrag(CPoint client, bool drop);
    void ShowStatus(const CString& text, CPoint schematicClient) const;
    CString NameOf(const CToolboxEntry& entry) const;
    // Whether the entry may be placed into the engine, asking the trust
    // question where it must; Open without running holds the engine back.
    bool TrustedToPlace(const CToolboxEntry& entry, CSynth& engine, CPoint schematicClient);

    CSchematicWnd* m_pSchematicWnd = nullptr;
    pf::TrustAsker m_ask;
    CEdit m_filterEdit;
    std::vector<Item> m_items;
    std::vector<std::unique_ptr<CInstBase>> m_templates;
    std::vector<Row> m_rows;
    // m_rowTops[i] is the top of line i in the list, for the lines laid
    // out so far, and the bottom of the last of them: the list's height
    // once it holds one more entry than lines. Laid out in m_layoutWidth.
    mutable std::vector<int> m_rowTops{0};
    int m_layoutWidth = kListWidth;
    // The height of every label laid out in a list width, by width and by
    // label; a heading's apart from an item's of the same text, as they
    // differ in style and indent; and one text line's height per style.
    // The editor's frame gives the list one width; at most kKeptWidths
    // widths' labels are kept (one more starts afresh).
    static constexpr size_t kKeptWidths = 4;
    struct LabelHeights {
        std::unordered_map<std::string, int> headings;
        std::unordered_map<std::string, int> items;
        std::map<int, float> lines;
    };
    mutable std::map<int, LabelHeights> m_labelHeights;
    mutable size_t m_labelLayouts = 0;
    CString m_filter;
    int m_selected = -1;
    int m_scroll = 0;
    // A press on an item, and the drag it became.
    bool m_bPressed = false;
    CPoint m_pressPoint;
    CDragImage m_dragImage;
    bool m_bDragging = false;
};
