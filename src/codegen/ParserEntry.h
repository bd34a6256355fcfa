// The entries through which the program hands texts to its parsers.
//
// Every entry takes the text by value and hands its driver a copy of its own;
// the driver parses the copy from its start to its first zero byte, reports
// nothing, stops silently at the first statement no rule fits and keeps what
// its actions already produced. The staged assembler's passes and the draw
// string build their grammar for each call and keep no state between calls.
//
// Typical sequence for assembler text: SizeCodeText into four counts set to 0
// and a label table, construct a CCode with the counts, then
// AssembleCodeText into it with the same label table.
#pragma once

#include "codegen/StagedAssembler.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

class CCode;
namespace Gdiplus {
class Graphics;
}

// Sizing pass of the staged assembler: writes the byte counts of the init code
// and of stages 1 to 3 (null pointers are skipped; stage 1 is counted from the
// value *size1 holds) and appends each label with its stage and position to
// labels. [any]
void SizeCodeText(CString text, int* sizeInit, int* size1, int* size2, int* size3, CStagedLabels& labels);

// The same for the code editor's colouring, which needs the label names and
// their offsets as 16-bit values. [gui]
void SizeCodeText(CString text, int* sizeInit, int* size1, int* size2, int* size3, CStringArray& labelNames,
                  CWordArray& labelOffsets);

// Emitting pass of the staged assembler: fills block (CAssCode::Assemble)
// with the labels SizeCodeText found for the same text (null: every jump goes
// to the next instruction). [any]
void AssembleCodeText(CString text, CCode* block, const CStagedLabels* labels);

// Draws the statements of a draw string on graphics, scaled; `keep` is held
// for the run and never read. [gui]
void DrawStringText(CString text, void* keep, Gdiplus::Graphics* graphics, float scale);
