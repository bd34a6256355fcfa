/*
 * Applies a finished text or colour change straight to the component through OnEditDone; the old
 * value and the flag go unused.
 */
#include "core/graph/SchematicViewBase.h"

#include "core/graph/InstBase.h"

void CSchematicViewBase::DoStringChange(CInstBase* component, const CString& /*oldText*/,
                                        const CString& newText, BYTE /*flag*/)
{
    if (!component)
        return;
    // The array holds this local copy's address, valid only until OnEditDone returns.
    CString text = newText;
    CPtrArray items{&text};
    component->OnEditDone(&items);
}

void CSchematicViewBase::DoColourChange(CInstBase* component, uint32_t /*oldColour*/, uint32_t newColour,
                                        BYTE /*flag*/)
{
    if (!component)
        return;
    uint32_t colour = newColour;
    CPtrArray items{&colour};
    component->OnEditDone(&items);
}
