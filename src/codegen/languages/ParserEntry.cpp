/*
 * Passes each text to its driver as the characters of a local copy, which stays alive until the
 * driver returns.
 */
#include "codegen/languages/ParserEntry.h"

#include "codegen/languages/DrawString.h"

void SizeCodeText(CString text, int* sizeInit, int* size1, int* size2, int* size3, CStagedLabels& labels)
{
    const CString copy = text;
    AssembleCodeSize(copy.GetString(), sizeInit, size1, size2, size3, &labels);
}

void SizeCodeText(CString text, int* sizeInit, int* size1, int* size2, int* size3, CStringArray& labelNames,
    CWordArray& labelOffsets)
{
    CStagedLabels labels;
    SizeCodeText(text, sizeInit, size1, size2, size3, labels);
    for (int i = 0; i < labels.GetCount(); ++i) {
        labelNames.push_back(labels.m_names[size_t(i)]);
        // The cast keeps the low 16 bits, so an offset of 65,540 becomes 4. Names and offsets are
        // appended in step, behind whatever the arrays already hold; the stages are dropped.
        labelOffsets.push_back(WORD(labels.m_offsets[size_t(i)]));
    }
}

void AssembleCodeText(CString text, CCode* block, const CStagedLabels* labels)
{
    const CString copy = text;
    AssembleCode(copy.GetString(), block, labels);
}

void DrawStringText(CString text, void* keep, Gdiplus::Graphics* graphics, float scale)
{
    const CString copy = text;
    RunDrawString(copy.GetString(), keep, graphics, scale);
}
