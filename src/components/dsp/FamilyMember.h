// The shared parts of a component family whose classes differ only in data
// (a row of the family's table).
#pragma once

#include "components/dsp/ClassWideCode.h"
#include "core/graph/InstBase.h"

// CInstMemberOf: a member class of the family. The family's class takes the
// member as its last constructor argument; the member class has the
// factory's constructor, so the component table names one class per member.
template <class Family, auto Member> class CInstMemberOf : public Family {
public:
    CInstMemberOf(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
        : Family(root, parent, symbol, gridX, gridY, Member)
    { }
};

// CInstTableFamily: a family's class over its stream base, taking its names
// and the choice between a class-wide and an own code block from its row.
template <class Base> class CInstTableFamily : public Base {
public:
    CString GetTypeName() override { return m_name; }     // [any]
    CString GetHelpText() override { return m_helpText; } // [any]
    // Frees the class-wide block, when the member has one; the next instance
    // assembles it again. [gui]
    void ReleaseShared() override
    {
        if (m_pClassCode)
            m_pClassCode->Release();
    }

    // The class-wide block of the member's class; null for a member that
    // assembles its text per instance. [gui]
    const pf::ClassWideCode* GetClassCode() const { return m_pClassCode; }

protected:
    using Base::Base;

    // Names the member and assembles its text (m_asmText): into the
    // class-wide block when one is given, else for the instance. [gui]
    void Assemble(const char* name, const char* helpText, pf::ClassWideCode* classCode)
    {
        m_name = name;
        m_helpText = helpText;
        m_pClassCode = classCode;
        if (classCode)
            classCode->CompileFor(*this);
        else
            this->BuildCode();
    }

private:
    const char* m_name = "";
    const char* m_helpText = "";
    pf::ClassWideCode* m_pClassCode = nullptr; // not owned: the class's
};
