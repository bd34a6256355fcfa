// The undo actions of what a component holds (UndoHistory.h): a
// connector's type, a chosen text or colour, a value box's text, a text or
// code component's text, and a component's name.
//
// Texts and colours reach the component through its OnEditDone, as its own
// editor hands them over; undo hands over the old one the same way.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/undo/KeptValues.h"
#include "editor/undo/UndoHistory.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// ===========================================================================
// Connector `number` (inputs first, then outputs) of a component set to a
// new type; the old type is read at construction. A module input or output
// of the generic kind also gets back the type flags it had (which of them
// it follows, set as links came and went), which an explicit setting
// rewrites.
class CUndoSetConnectorType : public CUndoAction {
public:
    const char* GetActionName() const override { return "Connector Type"; }
    CUndoSetConnectorType(CSchematicModifier* modifier, const CInstRef& inst, int number, int newType);

    void Do() override;
    void Undo() override;
    // Either type belongs to a compiled section.
    bool NeedsRecompile() const override;
    bool InvolvesWireless() const override;
    // A wireless component counts its relinks.
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CUndoSetConnectorType(CSchematicModifier* modifier, const CInstRef& inst, int number, int oldType, int newType);

    // The type flags of a generic module input or output; null for other
    // components.
    BYTE* TypeFlags() const;

    CInstRef m_inst;
    int m_number;
    int m_oldType;
    int m_newType;
    BYTE m_oldFlags = 0;
};

// ===========================================================================
// A text a component asked for as one change (a chosen file, say). The
// flag goes with the copies for the window's records; doing and undoing
// ignore it.
class CUndoSetString : public CUndoAction {
public:
    const char* GetActionName() const override { return "Text"; }
    CUndoSetString(CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText,
        BYTE flag);

    void Do() override;
    void Undo() override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    BYTE GetFlag() const { return m_flag; }

private:
    CInstRef m_inst;
    CString m_oldText;
    CString m_newText;
    BYTE m_flag;
};

// ===========================================================================
// A colour a component asked for (its colour dialog), as the 32-bit value
// the component hands over; the flag as for CUndoSetString.
class CUndoSetColour : public CUndoAction {
public:
    const char* GetActionName() const override { return "Colour"; }
    CUndoSetColour(CSchematicModifier* modifier, const CInstRef& inst, uint32_t oldColour, uint32_t newColour,
        BYTE flag);

    void Do() override;
    void Undo() override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

    BYTE GetFlag() const { return m_flag; }

private:
    CInstRef m_inst;
    uint32_t m_oldColour;
    uint32_t m_newColour;
    BYTE m_flag;
};

// ===========================================================================
// A value box's text, changed in its in-place edit.
class CUndoSetValueText : public CUndoAction {
public:
    const char* GetActionName() const override { return "Value"; }
    CUndoSetValueText(CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText);

    void Do() override;
    void Undo() override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_inst;
    CString m_oldText;
    CString m_newText;
    CKeptValues m_values;
};

// ===========================================================================
// A text or code component's text, changed in its editor. Code compiles:
// the engine always recompiles.
class CUndoSetCodeText : public CUndoAction {
public:
    const char* GetActionName() const override { return "Code"; }
    CUndoSetCodeText(CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText);

    void Do() override;
    void Undo() override;
    bool NeedsRecompile() const override { return true; }
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CInstRef m_inst;
    CString m_oldText;
    CString m_newText;
};

// ===========================================================================
// A component renamed (its label); the old label text is read at
// construction, the very text that SetLabelText takes back (a caption alone
// would lose a module connector's pin label). A wireless component's name is
// its channel: its partners change.
class CUndoSetName : public CUndoAction {
public:
    const char* GetActionName() const override { return "Rename"; }
    CUndoSetName(CSchematicModifier* modifier, const CInstRef& inst, const CString& newName);

    void Do() override;
    void Undo() override;
    bool InvolvesWireless() const override;
    void AfterApply(bool done, bool redone, bool undone) override;
    bool RelinkWireless(bool done, bool redone, bool undone) override;
    std::unique_ptr<CUndoAction> CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const override;

private:
    CUndoSetName(CSchematicModifier* modifier, const CInstRef& inst, const CString& oldName, const CString& newName);

    CInstRef m_inst;
    CString m_oldName;
    CString m_newName;
    // The tree's wireless order numbers before a wireless rename.
    CWirelessOrders m_orders;
};
