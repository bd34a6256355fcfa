// CSchematicModifier's selection: the selected components of the shown
// module, in the order they were selected.
#include "editor/SchematicModifier.h"

#include <algorithm>

#include "exe/AppSettings.h"

bool CSchematicModifier::IsSelected(const CInstRef& ref) const
{
    // Refs count as the same when they point to the same component, so two separately made refs to
    // it match.
    return std::any_of(m_selection.begin(), m_selection.end(),
        [&](const CInstRef& selected) { return selected.m_pInst == ref.m_pInst; });
}

void CSchematicModifier::SetSelected(const CInstRef& ref, bool selected)
{
    // An unchanged state returns here, which keeps the list free of duplicates and keeps an
    // already selected component at its place in the order.
    if (ref.IsEmpty() || selected == IsSelected(ref))
        return;
    if (selected) {
        m_selection.push_back(ref);
        return;
    }
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                          [&](const CInstRef& entry) { return entry.m_pInst == ref.m_pInst; }),
        m_selection.end());
}

void CSchematicModifier::ClearSelection(bool notify)
{
    m_bPlainPaint = true;
    if (notify && GetAppSettings().m_bAutoCloseProperties) {
        // The panels toggle while the list is still filled; it is emptied only afterwards.
        for (const CInstRef& ref : m_selection)
            if (ref.IsShowingPropertiesGui() && !ref.GetModuleFlag())
                ref.TogglePanelView();
    }
    m_bPlainPaint = false;
    m_selection.clear();
}
