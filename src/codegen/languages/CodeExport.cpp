/*
 * Writes a code block as C++ source lines that rebuild it, puts them on the clipboard, and reads
 * the variable and stage strings back. ExportSource gives the declarations, one line per variable
 * with its sites, and the stage bytes as hex. AddSVar, through ParseRef, rebuilds a variable from
 * such a line, and SetStageFromHex turns hex digits into stage bytes. Both directions rely on the
 * same separators, field order and two-digit bytes, so a change to one needs the same change in
 * the other.
 */
#include "codegen/languages/CodeExport.h"

#include <algorithm>
#include <cstdlib>

#include "codegen/languages/Code.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Numbers.h"
#include "platform/window/input/Clipboard.h"

namespace {

// The bytes of one stage as a string literal split into pieces of 40 bytes:
// an empty first piece, then one "+=" line per 40 bytes.
void AppendStageSource(CString& text, int stage, const BYTE* code, int size)
{
    text.AppendFormat("\t\t\tCString sCode%d=\"", stage);
    for (int i = 0; i < size; ++i) {
        if (i % 40 == 0)
            text.AppendFormat("\";\r\n\t\t\tsCode%d+=\"", stage);
        // Always two digits, 10 as 0A, because SetStageFromHex reads fixed pairs.
        text.AppendFormat("%.2X", code[i]);
    }
    text += "\";\r\n";
    text.AppendFormat("\t\t\tm_pStaticCode->AddSCode%d(sCode%d);\r\n", stage, stage);
}

void AppendDeclarationSource(
    CString& text, const char* name, const std::vector<CString>& names, const std::vector<WORD>& types)
{
    text.AppendFormat("\t\t\tCString %s=\"", name);
    // The shorter list sets the count, so lists of unequal length are not read past their end.
    size_t count = std::min(names.size(), types.size());
    for (size_t i = 0; i < count; ++i)
        text.AppendFormat("%d:%s,", types[i], names[i].GetString());
    text += "\";\r\n";
}

// Splits text at its first colon or comma: returns the part before it and
// leaves the rest after it in `rest`. Without the separator the part is empty
// and `rest` keeps the whole text.
CString SplitAt(CString& rest, char separator)
{
    int at = rest.Find(separator);
    if (at < 0)
        return CString();
    // Taken before rest is overwritten on the next line.
    CString part = rest.Left(at);
    rest = rest.Mid(at + 1);
    return part;
}

} // namespace

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------
void WriteTextToFile(CFile& file, const CString& text)
{
    if (!text.IsEmpty())
        file.Write(text.GetString(), UINT(text.GetLength()));
}

void CopyTextToClipboard(const CString& text)
{
    // An empty text leaves the clipboard as it was.
    if (text.IsEmpty())
        return;
    // The clipboard's plain-text block: the characters and a zero byte.
    CMemFile block(4096);
    WriteTextToFile(block, text);
    // SetClipboardText gets no length, so the zero byte has to follow the text directly.
    block.Write("", 1);
    pf::SetClipboardText(reinterpret_cast<const char*>(block.GetData()));
}

// A variable gain of 0.5 with one site at stage 1, offset 12, word 0 gives the string
// gain,0.500000,1:12:0, with its closing comma. AddSVar needs that comma, since it takes a site
// only when one follows.
CString CVar::GetSourceLine() const
{
    CString line("\t\t\tsVar=\"");
    line += m_name;
    line.AppendFormat(",%f,", double(SourceValue()));
    for (int i = 0; i < GetRefCount(); ++i) {
        line.AppendFormat("%d:%d:%d,", GetRefStage(i), GetRefOffset(i), GetRefWord(i));
    }
    line += "\";\r\n";
    return line;
}

CString CCode::ExportSource(const CString& title) const
{
    CString text;
    text.Format("//----- %s -----\r\n", title.GetString());
    text += "\t\t\tm_pStaticCode=new CCode();\r\n";
    AppendDeclarationSource(text, "sInputs", m_inNames, m_inTypes);
    AppendDeclarationSource(text, "sOutputs", m_outNames, m_outTypes);
    text += "\t\t\tCString sVar;\r\n";
    for (const auto& var : m_vars) {
        text += var->GetSourceLine();
        text += "\t\t\tm_pStaticCode->AddSVar(sVar);\r\n";
    }
    AppendStageSource(text, 1, m_pCode1, m_size1);
    AppendStageSource(text, 2, m_pCode2, m_size2);
    AppendStageSource(text, 3, m_pCode3, m_size3);
    // The export replaces the clipboard's text as well as returning it.
    CopyTextToClipboard(text);
    return text;
}

// ---------------------------------------------------------------------------
// Parse-back
// ---------------------------------------------------------------------------
void CVarFloat::ParseRef(const CString& text)
{
    CString rest = text;
    int stage = pf::AtoiSaturating(SplitAt(rest, ':'));
    int offset = pf::AtoiSaturating(SplitAt(rest, ':'));
    int word = pf::AtoiSaturating(rest);
    // The text has the order stage, offset, word, but AddRef takes offset, word, stage: 1:12:0
    // becomes AddRef(12, 0, 1).
    AddRef(offset, WORD(word), WORD(stage));
}

void CCode::AddSVar(const CString& line)
{
    // A line holds at most this many sites; more are ignored.
    constexpr int kMaxSites = 1000;
    CString rest = line;
    CString name = SplitAt(rest, ',');
    float value = float(pf::AtofC(SplitAt(rest, ',')));
    // The line carries no type, so every variable read back is a float one.
    auto var = std::make_unique<CVarFloat>(name, value);
    var->m_offset = 0;
    for (int i = 0; i < kMaxSites; ++i) {
        int comma = rest.Find(',');
        // Text after the last comma is not read as a site.
        if (comma < 0)
            break;
        var->ParseRef(rest.Left(comma));
        rest = rest.Mid(comma + 1);
    }
    m_vars.push_back(std::move(var));
}

void CCode::SetStageFromHex(int stage, const CString& hex)
{
    // An odd last digit is dropped: five digits give two bytes.
    int size = hex.GetLength() / 2;
    // Room for one byte more than the text gives is requested, so the size field is set to the
    // true count at the end. The code pointer is fetched only after this call.
    ReplaceStage(stage, size + 1);
    BYTE* code = StageCode(stage);
    for (int i = 0; i < size; ++i) {
        // strtoul needs the closing zero to stop after two digits. A pair that does not start with
        // a hex digit, such as zz, gives 0.
        char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        code[i] = BYTE(std::strtoul(pair, nullptr, 16));
    }
    *StageSizeField(stage) = size;
}
