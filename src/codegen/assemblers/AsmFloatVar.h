// CAsmFloatVar: a named 32-bit float constant of generated code. The one-pass
// assembler makes one per "float" declaration it collects; the signal
// components make their own for the constants their code reads.
#pragma once

#include <cstdint>

#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

class CAsmFloatVar : public CObject {
public:
    CAsmFloatVar(const CString& name, float value);
    ~CAsmFloatVar() override;

    CString m_name;
    float m_value;
    // Data offset of the constant's 16-byte slot, chosen by the owner when it
    // allocates its data; -1 until then.
    int32_t m_offset = -1;
};
