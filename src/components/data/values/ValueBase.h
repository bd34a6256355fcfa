// The bases of the value components: a value that the user sets in the
// schematic, that is stored with it, answers pulls from downstream and
// announces each change with a trigger on output 0; and, optionally, a
// control for that value on the properties panel of the module that holds
// the component.
//
// A value component is a property of its module while its property flag is
// set. It then owns a properties link (CPropertiesLink) holding a control
// module loaded from a built-in "MODULE" resource: 184 (edit box) for Float,
// Int and String, 187 (check box) for Boolean, 185 (colour swatch) for
// Colour. The module asks its property components to load, refresh and
// release these control modules as its panel switches. A resource that is
// not registered loads nothing and shows nothing: the flag still toggles and
// the link keeps the layout it read.
//
// - CInstValueBoxBase carries the property mechanism alone (Colour, Trigger
//   Button).
// - CInstValueBase adds the value text of the text-edited components
//   (Float, Int, Boolean, String), the evaluation stamps of their trigger
//   and pull protocol, the box width and the variables: the components of
//   type ids 117 to 119, which the module numbers and which, while the
//   engine shows a module entered through a Ref, read and write the text of
//   the Ref's state item instead of their own.
// - CInstTypedValue is the protocol over one typed value; the concrete
//   components give its traits.
//
// Stamps, value and text are read and written without a lock on the thread
// that pulls or pushes (the GUI thread, or a worker delivering a trigger);
// the graph mutex serialises those walks.
#pragma once

#include <vector>

#include "components/data/DataComponents.h"
#include "core/draw/PropertiesLink.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

namespace pf::data {
// Asks the engine root to repaint a component's box while its module is the
// shown one; nothing outside an engine. [any]
void RepaintWhereShown(CInstBase& inst);
} // namespace pf::data

// ---------------------------------------------------------------------------
// CGuiItemBase, CGuiNamedItem: the state items a Ref collects from the
// variables of the module it follows (slot 128), one text each. [gui]
class CPFEdit;
class CSymbolArea;

class CGuiItemBase : public CObject {
public:
    virtual CString GetName() const = 0;
    virtual void SetName(const CString& name) = 0;
};

class CGuiNamedItem : public CGuiItemBase {
public:
    explicit CGuiNamedItem(const CString& name) : m_name(name) {}
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { m_name = name; }

private:
    CString m_name;
};

// ===========================================================================
// CInstValueBoxBase
// ===========================================================================
class CInstValueBoxBase : public CInstNamedByTable<CInstBase> {
public:
    CInstValueBoxBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                      BYTE gridX, BYTE gridY);
    // Deletes the properties link and with it the control module. [gui]
    ~CInstValueBoxBase() override;

    // ----- Appended slot
    // Makes the properties link when the component has one kind; the base
    // makes none. [gui]
    virtual void CreatePropertiesLink();

    // ----- Component slots, in slot order
    // slots 3, 4: the component's own drawing, then, for a property, the
    // knob at its pixel origin (ValueBoxDraw.cpp). [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // slots 23, 24: the property flag byte, the has-link byte and, when it
    // is 1, the link's stored layout. Archive errors raise
    // CArchiveException. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 115: undo and redo of the value: a property with a link
    // refreshes its control with a new stamp; an empty record does nothing.
    // [gui]
    void OnEditDone(CPtrArray* items) override;
    bool IsSelectorLike() override; // slot 167: true [gui]
    bool GetEditFlag() override;    // slot 169: the property flag [gui]
    CPropertiesLink* GetEditValue() override; // slot 170: the link, may be null [gui]
    // slot 171: toggles the property flag. Setting it makes the link and its
    // control module where missing and refreshes the control with a new
    // stamp; clearing it keeps both. [gui]
    void CloseEdit() override;
    // slot 198: with a link, refreshes the control with a new stamp; null.
    // [gui]
    CObject* GetBuiltInModuleValue() override;
    // slot 199: with a link whose editor hold is clear, the control module
    // is detached (its layout kept by the link) and deleted. [gui]
    void UpdateBuiltInModule() override;

    // ----- Fields, in stored order
    bool m_bProperty = false;
    CPropertiesLink* m_pPropertiesLink = nullptr; // owned

protected:
    // With a link and no control module: loads the MODULE resource with the
    // engine root and attaches it; nothing while the resource is not
    // registered. [gui]
    void AttachControlModule(int resourceId);
    // A trigger into pin 0 of the control module while the component is a
    // property with a link. [any]
    void TriggerControl(int stamp);
    // The has-link byte and the layout behind it. A stored link is read into
    // the component's link (made first when missing). [gui]
    void LoadPropertiesLink(CArchive& archive, WORD fileVersion);
    void SavePropertiesLink(CArchive& archive);
    // pf::data::RepaintWhereShown for this component. [any]
    void RepaintWhereShown() { pf::data::RepaintWhereShown(*this); }
    // The property knob: its shadow, the dark-grey knob and its bar, and
    // the P glyph, at the component's pixel origin. [gui]
    static void DrawPropertyKnob(Gdiplus::Graphics* graphics, float x, float y, float zoom);
};

// ===========================================================================
// CInstValueBase
// ===========================================================================
class CInstValueBase : public CInstValueBoxBase {
public:
    // A box of 10 grid squares with an empty value text. [gui]
    CInstValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                   BYTE gridY);
    // An open in-place editor is abandoned: it closes without calling back.
    // [gui]
    ~CInstValueBase() override;

    // ----- Appended slots
    // Parses the value text into the typed value and announces the change;
    // the base announces only: unless silent, a new stamp becomes the last
    // sent stamp and goes out with a trigger on output 0. [gui]
    virtual void ApplyText();
    // The link: owner this, no module, trigger index 0. [gui]
    void CreatePropertiesLink() override;

    // The text of an edit arrives: a variable seen through a Ref writes it
    // into the Ref's item (when the item exists) and keeps its own text;
    // any other component takes it as its value text. Then ApplyText. [gui]
    void ApplyEditedText(const CString& text);

    // ----- The in-place editor (CPFEdit, m_pEditWnd), which calls these two;
    // both take the graph mutex (the change is announced, the end executed)
    // Every change of the editor's text: its text is applied as an edit
    // (ApplyEditedText; the value announced unless silent), then the
    // navigator strip is refreshed at once (ValueBoxEdit.cpp). [gui]
    void OnEditChange();
    using CInstValueBoxBase::OnEditChange;
    // The end of an edit, while the editor is open: the schematic window is
    // told (CSchematicViewBase::NotifyValueChange, id 100, code 1, the
    // editor as the sender window) with the silent flag set, so that the
    // undoable change it executes at once announces nothing more. [gui]
    void SendEditNotify(const CString& oldText, const CString& newText, bool tab, bool clickedOutside);

    // ----- Component slots, in slot order
    // slot 3: the box one grid square above the component's pixel position
    // (DrawAt adds it back), then the caption centred over the box width +
    // 4 squares. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    // slot 4: the value box at a pixel position one grid square above the
    // component: shadows, the green body (with the knob of a property),
    // the pins of input 0 and output 0, the white text box (grey for a
    // component that is no variable while the engine shows a module
    // through a Ref), the P glyph of a property and the text. Nothing
    // without an "editArea" (ValueBoxDraw.cpp). [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // slot 13: the symbol's extent with the width replaced by the box width
    // + 4 squares, each value truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // slots 23, 24: the box width (read from version 4), the property flag
    // (from 53), the has-link byte and the link's layout (from 54). A
    // version-53 property makes an empty link. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 41: box width = width - 4, limited to 1 to 250 squares (a width
    // that is not a number gives 1); every output's pin column becomes
    // trunc(box width + 2) and its index its position. [gui]
    void SetWidth(float width, float height) override;
    bool IsResizable() override; // slot 42: true [gui]
    // slot 21: a press (kind 0) opens the in-place editor; other kinds do
    // nothing (ValueBoxEdit.cpp). [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 22: whether a point in the component's grid squares lies in the
    // text box (half-open); false without an "editArea". [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // slot 115: undo and redo: the first string of a record becomes the
    // value text and is applied (announced unless silent); an empty record
    // does nothing. [gui]
    void OnEditDone(CPtrArray* items) override;
    // slot 116: one entry, the address of the value text. [gui]
    CPtrArray GetEditItems() override;
    void SetEditText(const CString& text) override; // slot 117: the value text, applied [gui]
    // slot 118: 1, the text cursor over the whole box. [gui]
    int GetEditMode(int x, int y) override;
    bool IsValueBox() override;                     // slot 120: true [gui]
    // slot 121: opens the in-place editor over the text box, a child (id
    // 1) of the engine's edit-box parent, with the value text (a variable
    // seen through a Ref: its item's, empty without one) put in silently,
    // the focus and everything selected. Nothing without an "editArea",
    // while an editor is open, or outside an engine with a window. [gui]
    void StartEdit() override;
    bool HasFrontPanel() override;                  // slot 127: the variable flag [gui]
    // slot 128: a variable appends a new named item holding its value text.
    // [gui]
    void SetShowInParent(std::vector<CObject*>* items) override;
    void SetStateValue(int value) override; // slot 129: the variable index [gui]

    // ----- What an undo gives back
    // The value text and the stored value (as the component saves it).
    struct CHeldValue {
        CString text;
        std::vector<BYTE> value;
        bool operator==(const CHeldValue& other) const { return text == other.text && value == other.value; }
        bool operator!=(const CHeldValue& other) const { return !(*this == other); }
    };
    // Both as they stand. [gui]
    CHeldValue HoldValue();
    // Both put back as held, announcing nothing: an undo gives back what
    // the change it reverts sent on into this component, and the
    // components this one feeds get theirs back the same way. Repainted
    // where shown. [gui]
    void PutBackValue(const CHeldValue& held);

    // ----- Fields after the property mechanism, in order
    CString m_valueText;
    bool m_bVariable = false; // set by the factory for the type ids 117 to 119
    int m_variableIndex = 0;
    // Set while the component itself writes its edit text or reports the end
    // of an edit: changes made meanwhile are not announced.
    bool m_bSilent = false;
    int m_lastSentStamp = -1;   // the last trigger sent or passed on
    int m_lastPulledStamp = -1; // the last pull answered
    // The open in-place editor; it owns itself and clears this before it
    // deletes itself.
    CPFEdit* m_pEditWnd = nullptr;
    float m_boxWidth = 10.0f;   // grid squares, 1 to 250

    // The stored value alone, as SaveData writes it after the rest, and
    // read back into the value without touching the text; the base has
    // none. [gui]
    virtual void WriteValue(CArchive& archive);
    virtual void ReadValue(CArchive& archive);

    // The symbol's "editArea" (grid squares from the component's grid
    // position); null when the symbol has none. [any]
    const CSymbolArea* EditArea() const;
    // The zoom of the module holding the component; 1 outside one. [gui]
    float ModuleZoom() const;

protected:
    // The text the box shows: the value text, or for a variable seen
    // through a Ref its item's text ("NULL" without one). [gui]
    CString ShownText();
    // A change the component makes itself (a drag, a click): a new stamp
    // becomes the last sent one and goes out on output 0 and into the
    // control of a property. [gui]
    void SendOwnChange();
    // The navigator strip of the engine's window repainted at once. [gui]
    void RefreshNavigatorNow();
    // The schematic window told of an edit (id 100, code 1) with the silent
    // flag set; nothing without a window. [gui]
    void NotifyWindowOfEdit(const void* sender, const CString& oldText, const CString& newText, bool tab,
                            bool clickedOutside);
    // A change the component made itself (a click, a drag), from oldText to
    // the text it has now, told to the schematic window as an edit of the
    // value with the window itself as the sender (no editor was opened), so
    // that the document is modified and the change undone as a typed one
    // is; nothing when the text is the same. [gui]
    void RecordOwnEdit(const CString& oldText);
    // A value taken from the control module while the in-place editor is
    // open goes into the editor, silently: true then, and the caller sends
    // nothing. False with no editor open. [gui]
    bool ShowInOpenEditor();
    // Steps 1 to 4 of the pull cache; true when step 5 is to re-read input
    // 0: a new stamp while the engine fans a trigger out (always outside an
    // engine), the input linked, the stamp not the component's own. [any]
    bool PullsInput(int stamp);
    // An upstream trigger passed on with its stamp: output 0, the control
    // of a property, a repaint where shown. The caller has taken the input's
    // value. [any]
    void PassOnTrigger(int stamp);
    // A change reported by the control module: false (ignored) without a
    // link holding a control module or for the component's own last stamp;
    // otherwise the stamp becomes the last sent one. [gui]
    bool TakeControlChange(int stamp);
    // The control's value taken: output 0 with the stamp, not back into the
    // control, and a repaint where shown. [gui]
    void SendControlChange(int stamp);
    // Before the announcement of an own change: unless silent, a property
    // with a link refreshes its control with a stamp of its own. [gui]
    void TriggerControlWithNewStamp();
    // A variable while the engine shows a module through a Ref, and the
    // Ref's item for it (null when the Ref has none at that number). [any]
    bool IsSeenThroughReference();
    CGuiItemBase* ReferenceItem();
};

// ===========================================================================
// CInstTypedValue: the trigger, pull and control protocol over one value.
//
// Traits give: Type; the control module's resource number kControlResource;
// kControlMarksPull (a change from the control also becomes the last pulled
// stamp); FromText and ToText; Pull (an input connector's value with a
// stamp) and PullControl (the properties link's); Read and Write of the
// stored value.
// ===========================================================================
template <class Traits>
class CInstTypedValue : public CInstValueBase {
public:
    using ValueType = typename Traits::Type;

    using CInstValueBase::CInstValueBase;

    ValueType GetValue() const { return m_value; }
    // Stores the value and rewrites the value text from it; no trigger. [any]
    void SetValue(const ValueType& value)
    {
        m_value = value;
        HoldForReaders(m_value);
        m_valueText = Traits::ToText(m_value);
    }

    // Appended slot: the text parsed, the control refreshed and the change
    // announced, each with a new stamp. [gui]
    void ApplyText() override
    {
        m_value = Traits::FromText(m_valueText);
        HoldForReaders(m_value);
        TriggerControlWithNewStamp();
        CInstValueBase::ApplyText();
    }

    // slot 23, 24: the base's fields, then the value. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override
    {
        CInstValueBase::LoadData(archive, fileVersion);
        ValueType value{};
        Traits::Read(archive, value);
        SetValue(value);
    }
    void SaveData(CArchive& archive) override
    {
        CInstValueBase::SaveData(archive);
        WriteValue(archive);
    }
    void WriteValue(CArchive& archive) override { Traits::Write(archive, m_value); }
    void ReadValue(CArchive& archive) override
    {
        Traits::Read(archive, m_value);
        HoldForReaders(m_value);
    }
    // slot 91: the input's value with the trigger's stamp, then passed on
    // with it; a repeated stamp is not filtered. [any]
    void L2R_TriggerId(int stamp, short /*index*/) override
    {
        m_lastSentStamp = stamp;
        SetValue(PullInput(stamp));
        PassOnTrigger(stamp);
    }
    // slot 168: the control module's value, once per stamp; it goes on
    // out of output 0, or, while the in-place editor is open, into the
    // editor without a trigger. [gui]
    void OnEditChange(int stamp, int /*index*/) override
    {
        if (!TakeControlChange(stamp))
            return;
        if (Traits::kControlMarksPull)
            m_lastPulledStamp = stamp;
        SetValue(Traits::PullControl(*m_pPropertiesLink, stamp));
        if (!ShowInOpenEditor())
            SendControlChange(stamp);
    }
    // slot 197: the control module of the traits. [gui]
    void CreateBuiltInModule() override { AttachControlModule(Traits::kControlResource); }

protected:
    // A long text is held once by every reader it is pulled by and by the
    // value text (CString::Share); other values are copied.
    static void HoldForReaders(CString& value) { value.Share(); }
    template <class T>
    static void HoldForReaders(T&)
    {
    }

    // The pull answer through the cache. [any]
    ValueType Answer(int stamp)
    {
        if (PullsInput(stamp))
            SetValue(PullInput(stamp));
        return m_value;
    }

    ValueType m_value{};

private:
    ValueType PullInput(int stamp)
    {
        CInConnector* input = GetInput(0);
        return input ? Traits::Pull(*input, stamp) : ValueType{};
    }
};
