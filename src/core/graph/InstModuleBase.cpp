/*
 * Constructs the module base and picks a module's displayed name, either its own caption or the
 * engine's document name.
 */
#include "core/graph/InstModuleBase.h"

#include "core/graph/SynthBase.h"

CInstModuleBase::CInstModuleBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

CInstModuleBase::~CInstModuleBase() = default;

CString CInstModuleBase::GetShownName()
{
    CSynthBase* root = GetRoot();
    // The top module is the one whose parent is the root module; the null test on root must
    // precede GetRootModule.
    if (!m_caption.IsEmpty() || !root || !m_pParentInstCustom || m_pParentInstCustom != root->GetRootModule())
        return m_caption;
    return root->GetDocumentName();
}
