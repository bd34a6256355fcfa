/*
 * Each action holds a component reference with an old and a new value; Do applies the new one and
 * Undo the old one, both only while IsLive() holds. Texts and colours go through HandOverText and
 * HandOverColour, while connector types and names go through setters on the reference. Those last
 * two also carry the wireless side, relinking in RelinkWireless and counting relinks in
 * AfterApply. CloneFor builds the same action on a mapped reference and passes it through
 * InitCopy.
 */
#include "editor/undo/UndoValueActions.h"

#include "core/graph/InstBase.h"
#include "core/module/ModuleIO.h"
#include "editor/operations/SchematicModifier.h"

namespace {

void HandOverText(const CInstRef& inst, const CString& text)
{
    // A reference may hold no instance; Do and Undo then pass without effect.
    if (!inst.m_pInst)
        return;
    // The array carries a pointer to this local copy, which is valid only until OnEditDone
    // returns, so the component has to copy the text and not keep the pointer.
    CString handed = text;
    CPtrArray items{&handed};
    inst.m_pInst->OnEditDone(&items);
}

// Takes the same route as HandOverText, but the item points to a 32-bit value instead of a
// CString. The array has no type, so the component must be one that expects a colour.
void HandOverColour(const CInstRef& inst, uint32_t colour)
{
    if (!inst.m_pInst)
        return;
    uint32_t handed = colour;
    CPtrArray items{&handed};
    inst.m_pInst->OnEditDone(&items);
}

// A wireless component counts its relinks after the change.
void CountRelinksIfWireless(const CInstRef& inst)
{
    if (inst.IsWireless())
        inst.CountRelinks();
}

// The result tells the caller whether a relink ran; it is false for a component that is not
// wireless.
bool RelinkIfWireless(const CInstRef& inst)
{
    if (!inst.IsWireless())
        return false;
    inst.RelinkWireless();
    return true;
}

} // namespace

// ===========================================================================
// CUndoSetConnectorType
// ===========================================================================

CUndoSetConnectorType::CUndoSetConnectorType(
    CSchematicModifier* modifier, const CInstRef& inst, int number, int newType)
    : CUndoSetConnectorType(modifier, inst, number, inst.GetConnectorType(number), newType)
{ }

// Takes the old type as given, so that a clone carries the source's old type instead of reading
// whatever type its own component has at that moment.
CUndoSetConnectorType::CUndoSetConnectorType(
    CSchematicModifier* modifier, const CInstRef& inst, int number, int oldType, int newType)
    : CUndoAction(modifier), m_inst(inst), m_number(number), m_oldType(oldType), m_newType(newType)
{ }

// The pointer leads into the component itself: Do reads through it and Undo writes through it. It
// is looked up afresh on each call, and a reference without an instance falls through both casts
// to null.
BYTE* CUndoSetConnectorType::TypeFlags() const
{
    if (auto* input = dynamic_cast<CInstAllIn*>(m_inst.m_pInst))
        return input->IsGeneric() ? &input->m_typeFlags : nullptr;
    if (auto* output = dynamic_cast<CInstAllOut*>(m_inst.m_pInst))
        return output->IsGeneric() ? &output->m_typeFlags : nullptr;
    return nullptr;
}

void CUndoSetConnectorType::Do()
{
    if (!IsLive())
        return;
    // Read before the type is set, because setting it rewrites the flags. A redo reads them again.
    if (const BYTE* flags = TypeFlags())
        m_oldFlags = *flags;
    m_inst.SetConnectorType(m_number, m_newType);
}

void CUndoSetConnectorType::Undo()
{
    if (!IsLive())
        return;
    // The type goes first: setting it rewrites the flags, so flags put back earlier would be lost.
    m_inst.SetConnectorType(m_number, m_oldType);
    if (BYTE* flags = TypeFlags())
        *flags = m_oldFlags;
}

bool CUndoSetConnectorType::NeedsRecompile() const
{
    // Leaving a compiled kind counts as much as entering one, and the answer is the same for do
    // and undo.
    return IsCompiledKind(m_oldType) || IsCompiledKind(m_newType);
}

bool CUndoSetConnectorType::InvolvesWireless() const
{
    return m_inst.IsWireless();
}

void CUndoSetConnectorType::AfterApply(bool, bool, bool)
{
    CountRelinksIfWireless(m_inst);
}

bool CUndoSetConnectorType::RelinkWireless(bool, bool, bool)
{
    return RelinkIfWireless(m_inst);
}

std::unique_ptr<CUndoAction> CUndoSetConnectorType::CloneFor(
    const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // The constructor with both types is private and out of reach of make_unique, hence the plain
    // new. The flags are not passed on; the copy's Do reads those of its own component.
    std::unique_ptr<CUndoSetConnectorType> copy(new CUndoSetConnectorType(m_pModifier,
        m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_number, m_oldType, m_newType));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetString
// ===========================================================================

CUndoSetString::CUndoSetString(
    CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText, BYTE flag)
    : CUndoAction(modifier), m_inst(inst), m_oldText(oldText), m_newText(newText), m_flag(flag)
{ }

void CUndoSetString::Do()
{
    if (IsLive())
        HandOverText(m_inst, m_newText);
}

void CUndoSetString::Undo()
{
    if (IsLive())
        HandOverText(m_inst, m_oldText);
}

std::unique_ptr<CUndoAction> CUndoSetString::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoSetString>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_oldText, m_newText, m_flag);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetColour
// ===========================================================================

CUndoSetColour::CUndoSetColour(
    CSchematicModifier* modifier, const CInstRef& inst, uint32_t oldColour, uint32_t newColour, BYTE flag)
    : CUndoAction(modifier), m_inst(inst), m_oldColour(oldColour), m_newColour(newColour), m_flag(flag)
{ }

void CUndoSetColour::Do()
{
    if (IsLive())
        HandOverColour(m_inst, m_newColour);
}

void CUndoSetColour::Undo()
{
    if (IsLive())
        HandOverColour(m_inst, m_oldColour);
}

std::unique_ptr<CUndoAction> CUndoSetColour::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoSetColour>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_oldColour, m_newColour, m_flag);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetValueText
// ===========================================================================

CUndoSetValueText::CUndoSetValueText(
    CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText)
    : CUndoAction(modifier), m_inst(inst), m_oldText(oldText), m_newText(newText)
{ }

void CUndoSetValueText::Do()
{
    if (!IsLive())
        return;
    // The values downstream are kept unless the box shows the new text
    // already: an in-place edit has sent each change on as it was typed,
    // so that what stands now is not what the undo is to give back.
    const CPtrArray items = m_inst.m_pInst ? m_inst.m_pInst->GetEditItems() : CPtrArray();
    // The order of the tests matters: no items, then a null first item, then the comparison. If
    // the box already reads "12" when "12" is the new text, nothing is saved; on a redo after an
    // undo it reads the old "1", so the values are saved.
    const bool shown = !items.empty() && items[0] && *static_cast<const CString*>(items[0]) == m_newText;
    // Emptied on every run, so that a redo that saves nothing cannot leave Undo with the values of
    // an earlier Do.
    m_values = CKeptValues();
    if (!shown)
        m_values.Save(m_pModifier->GetSynth());
    HandOverText(m_inst, m_newText);
}

void CUndoSetValueText::Undo()
{
    if (!IsLive())
        return;
    // The text goes first because handing it over can send values downstream, which would
    // overwrite the restored ones if it came last.
    HandOverText(m_inst, m_oldText);
    m_values.Restore();
}

std::unique_ptr<CUndoAction> CUndoSetValueText::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // The kept values stay behind; the copy's own Do decides whether to save any.
    auto copy = std::make_unique<CUndoSetValueText>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_oldText, m_newText);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetCodeText
// ===========================================================================

CUndoSetCodeText::CUndoSetCodeText(
    CSchematicModifier* modifier, const CInstRef& inst, const CString& oldText, const CString& newText)
    : CUndoAction(modifier), m_inst(inst), m_oldText(oldText), m_newText(newText)
{ }

void CUndoSetCodeText::Do()
{
    if (IsLive())
        HandOverText(m_inst, m_newText);
}

void CUndoSetCodeText::Undo()
{
    if (IsLive())
        HandOverText(m_inst, m_oldText);
}

std::unique_ptr<CUndoAction> CUndoSetCodeText::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    auto copy = std::make_unique<CUndoSetCodeText>(
        m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_oldText, m_newText);
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}

// ===========================================================================
// CUndoSetName
// ===========================================================================

CUndoSetName::CUndoSetName(CSchematicModifier* modifier, const CInstRef& inst, const CString& newName)
    : CUndoSetName(modifier, inst, inst.GetLabelText(), newName)
{ }

// Takes both names as given, so that a clone does not read its old name from a component that may
// already be renamed.
CUndoSetName::CUndoSetName(
    CSchematicModifier* modifier, const CInstRef& inst, const CString& oldName, const CString& newName)
    : CUndoAction(modifier), m_inst(inst), m_oldName(oldName), m_newName(newName)
{ }

void CUndoSetName::Do()
{
    if (!IsLive())
        return;
    // Saved before the label changes, while the partners of the old name still stand. For a
    // component that is not wireless nothing is saved.
    if (m_inst.IsWireless())
        m_orders.SaveTreeOf(m_inst);
    m_inst.SetLabelText(m_newName);
}

void CUndoSetName::Undo()
{
    if (IsLive())
        m_inst.SetLabelText(m_oldName);
}

bool CUndoSetName::InvolvesWireless() const
{
    return m_inst.IsWireless();
}

void CUndoSetName::AfterApply(bool, bool, bool undone)
{
    // Do and redo end with the count and keep the order numbers the relink gave; an undo alone
    // goes on to restore the saved ones.
    CountRelinksIfWireless(m_inst);
    // The relink numbered the inputs the new name partnered; the relink
    // back drops them but leaves them those numbers.
    if (undone)
        m_orders.Restore();
}

bool CUndoSetName::RelinkWireless(bool, bool, bool)
{
    return RelinkIfWireless(m_inst);
}

std::unique_ptr<CUndoAction> CUndoSetName::CloneFor(const CInstRef& sourceRoot, const CInstRef& copyRoot) const
{
    // As for the connector type, the private constructor rules out make_unique. The saved orders
    // are not passed on, since the copy's Do saves its own.
    std::unique_ptr<CUndoSetName> copy(
        new CUndoSetName(m_pModifier, m_inst.MapToCopy(sourceRoot, copyRoot, copyRoot.m_bFlag), m_oldName, m_newName));
    InitCopy(*copy, sourceRoot, copyRoot);
    return copy;
}
