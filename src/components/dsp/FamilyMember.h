// CInstMemberOf: a member of a component family whose classes differ only in
// data (a row of the family's table). The family's class takes the member
// as its last constructor argument; the member class has the factory's
// constructor, so the component table names one class per member.
#pragma once

#include "core/InstBase.h"

template <class Family, auto Member> class CInstMemberOf : public Family {
public:
    CInstMemberOf(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
        : Family(root, parent, symbol, gridX, gridY, Member)
    { }
};
