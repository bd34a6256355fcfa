// The undo actions of links and bend points (UndoHistory.h): a link drawn,
// deleted, taken off its input, moved to another input or moved in its
// input's order, and a link's bend points changed.
//
// A link an action takes out is kept by the action (the same object comes
// back on undo or redo) and deleted by its destructor only while it is out.
// The places of a link taken out (module list, connector orders) are
// recorded and restored on undo, so that the schematic saves the same bytes
// afterwards. Each action acts on the link it made or found when it was
// first done, never on whichever link is last on an input by then.
#pragma once

#include <memory>
#include <vector>

#include "core/module/LinkPlaces.h"
#include "editor/undo/KeptValues.h"
#include "editor/undo/UndoHistory.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

class CLink;

// ===========================================================================
// The edit text of a value component (Float, Int, String, Boolean, Text)
// at a link's end. A link coming into such a component replaces its text
// with the value the link brings, so an action that brings a link back
// gives the text from before back after it. Nothing for other components.
class CKeptEditText {
public:
    void Save(const CInstRef& inst);
    // Gives a disabled link back; a link into a component whose text was
    // saved brings no value in (nothing is sent on from the component
    // through its other links), Restore gives the component its text back.
    bool EnableLink(CLink* link) const;
    // The saved text into the component, as an edit of it ends.
    void Restore(const CInstRef& inst) const;

private:
    bool m_bSaved = false;
    CString m_text;
};

// ===========================================================================
// A new link from connector startNumber of start to input endInput of end.
class CUndoAddLink : public CUndoAction {
public:
    const char* GetActionName() const override { return "Link"; }
    // A value component at the end (Float, Int, String, Boolean, Text) has
    // its edit text saved, to be given back on undo.
    CUndoAddLink(CSchematicModifier* modifier, const CInstRef& start, int startNumber, const CInstRef& end,
        int endInput, bool grouped);
    // While undone the link is out and goes with the action.
    ~CUndoAddLink() override;

    // Creates the link; a link kept from an undo is put back instead.
    void Do() override;
    // Takes out the action's own link; the end's saved text comes back.
    void Undo() override;
    void Redo() override;
    bool NeedsRecompile() const override;
    bool InvolvesWireless() const override;
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    CLink* GetLink() const { return m_pLink; }

private:
    CInstRef m_start;
    int m_startNumber;
    CInstRef m_end;
    int m_endInput;
    CLink* m_pLink = nullptr;
    CKeptEditText m_endText;
    CKeptValues m_values;
};

// ===========================================================================
// The link into input endInput of end that comes from connector
// startNumber of start, deleted.
class CUndoDeleteLink : public CUndoAction {
public:
    const char* GetActionName() const override { return "Delete Link"; }
    CUndoDeleteLink(
        CSchematicModifier* modifier, const CInstRef& start, int startNumber, const CInstRef& end, int endInput);
    ~CUndoDeleteLink() override;

    void Do() override;
    void Undo() override;
    bool NeedsRecompile() const override;
    bool InvolvesWireless() const override;
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_start;
    int m_startNumber;
    CInstRef m_end;
    int m_endInput;
    CLink* m_pLink = nullptr;
    CLinkPlaces m_places;
    CKeptEditText m_endText;
    CKeptValues m_values;
};

// ===========================================================================
// The last link of an input, dropped where there is no connector.
class CUndoRemoveInputLink : public CUndoAction {
public:
    const char* GetActionName() const override { return "Remove Link"; }
    CUndoRemoveInputLink(CSchematicModifier* modifier, const CInstRef& inst, int input);
    ~CUndoRemoveInputLink() override;

    // The first time the input's last link is taken; later the same one.
    void Do() override;
    void Undo() override;
    bool NeedsRecompile() const override;
    bool InvolvesWireless() const override;
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    // The components at the link's two ends.
    std::vector<CInstRef> LinkEnds() const;

    CInstRef m_inst;
    int m_input;
    CLink* m_pLink = nullptr;
    CLinkPlaces m_places;
    CKeptEditText m_text;
    CKeptValues m_values;
};

// ===========================================================================
// The last link of one input moved to another input.
class CUndoMoveLinkEnd : public CUndoAction {
public:
    const char* GetActionName() const override { return "Move Link End"; }
    CUndoMoveLinkEnd(
        CSchematicModifier* modifier, const CInstRef& from, int fromInput, const CInstRef& to, int toInput);

    void Do() override;
    void Undo() override;
    bool NeedsRecompile() const override;
    bool InvolvesWireless() const override;
    // Both components are retriggered as wireless outputs.
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_from;
    int m_fromInput;
    CInstRef m_to;
    int m_toInput;
    CLink* m_pLink = nullptr;
    CLinkPlaces m_places;
    CKeptEditText m_fromText;
    CKeptEditText m_toText;
    CKeptValues m_values;
};

// ===========================================================================
// A link moved in its input's order (the window makes it with from -1, the
// last link, and to 0). Grouped with the action before it unless made as
// an edit of its own (a link end dropped back on its input). The input
// takes its links again in the new order and sends the value on, round a
// loop too: the values are kept as for the other link edits.
class CUndoReorderLink : public CUndoAction {
public:
    const char* GetActionName() const override { return "Reorder Links"; }
    CUndoReorderLink(CSchematicModifier* modifier, const CInstRef& inst, int input, int from, int to, bool grouped = true);

    void Do() override;
    void Undo() override;
    bool NeedsRecompile() const override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_inst;
    int m_input;
    int m_from;
    int m_to;
    CKeptValues m_values;
};

// ===========================================================================
// A link's bend points replaced, as pixel points at the zoom of the shown
// module when the action is made; that zoom is kept, so an undo after a
// zoom change gives back the same grid points.
class CUndoLinkPoints : public CUndoAction {
public:
    const char* GetActionName() const override { return "Bend Link"; }
    CUndoLinkPoints(CSchematicModifier* modifier, CLink* link, std::vector<Gdiplus::PointF> oldPoints,
        std::vector<Gdiplus::PointF> newPoints);

    void Do() override;
    void Undo() override;
    // The link between the counterparts of its ends.
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    float GetStoredZoom() const { return m_zoom; }

private:
    CLink* m_pLink;
    std::vector<Gdiplus::PointF> m_oldPoints;
    std::vector<Gdiplus::PointF> m_newPoints;
    float m_zoom;
};
