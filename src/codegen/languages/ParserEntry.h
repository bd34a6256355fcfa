// The entries through which the program hands texts to its parsers.
//
// Every entry takes the text by value and hands its driver a copy of its own;
// the driver parses the copy from its start to its first zero byte, reports
// nothing, stops silently at the first statement no rule fits and keeps what
// its actions already produced. The grammars of the staged assembler's
// passes, the compiler, the colouring passes and the Events passes are built
// once per program and shared; the draw string builds its grammar for each
// call. No call keeps state for the next.
//
// Each driver keeps its context for one call only, so the assembler passes,
// the colouring passes, the compiler and the Events passes may be called
// one after another from the GUI thread; RunEventsText may run on any thread
// and inside another run (a handler's trigger can reach an Events block).
//
// Typical sequence for assembler text: SizeCodeText into four counts set to 0
// and a label table, construct a CCode with the counts, then
// AssembleCodeText into it with the same label table.
#pragma once

#include "codegen/assemblers/StagedAssembler.h"
#include "codegen/colouring/ColourSpan.h"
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

// ----- Colouring passes (the code editor) ----------------------------------
// Each appends the spans of the words it colours, positions counted from the
// start of the text. The assembler pass colours jump targets by the label
// names SizeCodeText found in the same text (null: none known); the offsets
// are not read. [gui]
void ColourAssemblerText(
    CString text, CColourSpanList& spans, const CStringArray* labelNames, const CWordArray* labelOffsets);
// A pass whose only rule is the word "test". [gui]
void ColourTestText(CString text, CColourSpanList& spans);
void ColourCodeText(CString text, CColourSpanList& spans);   // [gui]
void ColourEventsText(CString text, CColourSpanList& spans); // [gui]

// ----- "Code" language -------------------------------------------------------
// Compiles a "Code" program to staged assembler text, for the instruction
// set of the engine-wide SSE2 flag. [gui]
CString CompileCodeText(CString text);
// The same for the instruction set given, whatever the flag says: the second
// block a product stores for the other kind of processor is compiled with
// it, so that no other thread's compile ever sees the flag flipped. [gui]
CString CompileCodeText(CString text, bool sse2);

// ----- "Events" language ---------------------------------------------------
// Runs the statements of one handler body for block. [any]
void RunEventsText(CString text, CCode* block);
// Empties block's input and output lists and fills them from the
// declaration text (the block's m_declText). [gui]
void ScanEventsText(CString text, CCode* block);
// Replaces block's handler records with those of its m_scriptText and
// appends the script's declarations to m_declText. [gui]
void SplitEventsText(CCode* block);
