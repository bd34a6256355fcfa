// The one-pass assembler: turns the short instruction texts that the
// program's own compile code writes (prologues, epilogues, voice loops) into
// machine code, one statement at a time, straight into a code sink.
//
// There are no labels: every form has one fixed length (AsmInstructionTable.h),
// and a caller that needs a jump distance measures the jumped-over text with
// AssembleScratch first. A loop whose body is L bytes closes with
// "jnz %d;" of -L - 6; a forward skip over L bytes is "jz %d;" with L.
//
// Reading stops silently at the end of the text or at the first statement no
// form fits (a comment included); what was written before stays. No entry
// point reports an error. A variable name the table lacks is still written at
// full length, with displacement 0.
//
// The entry points share one program-wide grammar and run one at a time
// (they take a lock); the colour spans of the last run stay with it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CAsmFloatVar;
class CColourSpan;

// Assembles text at the sink's position, looking names up in `names` (first
// equal one, case-sensitive) with their data offsets at the same index of
// `offsets`; the position advances past the new code. A bounded sink drops a
// statement that does not fit and raises its overflow flag: the caller tests
// it and reports with its own message. [any]
void AssembleSection(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets, pf::CodeSink& sink);

// The number of bytes text assembles to (measured, nothing written). [any]
int AssembleScratch(const CString& text);

// Runs text for its colour spans and gives them: owned by the assembler and
// valid until the next run of any entry point (or ClearAsmColourSpans). They
// include the spans of forms tried and abandoned on the way. [gui]
const std::vector<CColourSpan*>& AssembleColourSpans(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets);

// Appends one new CAsmFloatVar per "float" declaration of text to
// `declarations`; the caller owns them. [any]
void CollectFloatDeclarations(const CString& text, std::vector<CAsmFloatVar*>& declarations);

// Assembles text into a buffer of its own and shows its listing in a message
// box with an OK button. [gui]
void ShowAssembly(const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets);

// For each byte: "\n%d--" with its index before every eighth, then "%.2x". [any]
CString HexDumpCode(const BYTE* bytes, int count);

// Deletes the colour spans of the last run. [any]
void ClearAsmColourSpans();
