#include "core/graph/InstModuleBase.h"

CInstModuleBase::CInstModuleBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                 BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

CInstModuleBase::~CInstModuleBase() = default;
