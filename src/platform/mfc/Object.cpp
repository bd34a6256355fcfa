/*
 * Answers run-time class queries by following base records up from an object's own.
 */
#include "platform/mfc/Object.h"

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Records are matched by address, not by name; a null base matches nothing.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return true;
    }
    return false;
}

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
