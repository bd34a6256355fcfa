// The text dump of a code block: declarations, variables and code bytes for
// a person to read (the value text of "Code" connectors).
#include "codegen/languages/Code.h"

#include <algorithm>

namespace {

// "size=%d" style heading value, then the bytes as "%.2X ", ten to a line,
// each line opened by "\r\n" and the index of its first byte.
void AppendBytes(CString& text, const char* sizeLabel, const BYTE* code, int size)
{
    text.AppendFormat("%s=%d", sizeLabel, size);
    for (int i = 0; i < size; ++i) {
        if (i % 10 == 0)
            text.AppendFormat("\r\n%.3d--", i);
        text.AppendFormat("%.2X ", code[i]);
    }
}

void AppendDeclarations(CString& text, const std::vector<CString>& names, const std::vector<WORD>& types)
{
    size_t count = std::min(names.size(), types.size());
    for (size_t i = 0; i < count; ++i)
        text.AppendFormat("type=%d name=%s\r\n", types[i], names[i].GetString());
}

} // namespace

CString CCode::Dump() const
{
    CString text("----- inputs -----\r\n");
    AppendDeclarations(text, m_inNames, m_inTypes);
    text += "----- outputs -----\r\n";
    AppendDeclarations(text, m_outNames, m_outTypes);
    text += "----- vars -----\r\n";
    for (const auto& var : m_vars)
        text += var->GetString();
    text += "----- stageInit -----\r\n";
    AppendBytes(text, "size", m_pCodeInit, m_sizeInit);
    text += "\r\n----- stage1 -----\r\n";
    AppendBytes(text, "size", m_pCode1, m_size1);
    text += "\r\n----- stage2 -----\r\n";
    AppendBytes(text, "size2", m_pCode2, m_size2);
    text += "\r\n----- stage3 -----\r\n";
    AppendBytes(text, "size3", m_pCode3, m_size3);
    return text;
}
