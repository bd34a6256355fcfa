/*
 * Runs instruction text through one shared grammar behind a mutex. The entry points differ in what
 * they hand it: a caller's sink receives real code, while a counting sink serves to measure, or to
 * run the text just for its colour spans or float declarations. ShowAssembly instead assembles
 * into a growable buffer and passes the bytes to the disassembler.
 */
#include "codegen/assemblers/OnePassAssembler.h"

#include <mutex>

#include "codegen/assemblers/AsmGrammar.h"
#include "codegen/assemblers/Disassembler.h"
#include "platform/mfc/MessageBox.h"

namespace {

// The program-wide assembler: one grammar (its state is the state of the
// runs) used by one run at a time.
struct SProgramAssembler {
    // Not recursive: an entry point that holds it must not call another one. ShowAssembly can call
    // AssembleSection because it takes no lock itself.
    std::mutex lock;
    CAsmGrammar grammar;
};

SProgramAssembler& ProgramAssembler()
{
    // Never destroyed: runs may come from threads that outlive static
    // destruction order.
    static SProgramAssembler* assembler = new SProgramAssembler;
    // The language makes the first initialisation of a local static thread-safe, so racing first
    // callers get the same object.
    return *assembler;
}

} // namespace

void AssembleSection(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets, pf::CodeSink& sink)
{
    SProgramAssembler& assembler = ProgramAssembler();
    std::lock_guard<std::mutex> guard(assembler.lock);
    assembler.grammar.Assemble(text.GetString(), &names, &offsets, sink);
}

int AssembleScratch(const CString& text)
{
    pf::CodeSink counter = pf::CodeSink::Counting();
    SProgramAssembler& assembler = ProgramAssembler();
    std::lock_guard<std::mutex> guard(assembler.lock);
    assembler.grammar.Assemble(text.GetString(), nullptr, nullptr, counter);
    // "add eax,ebx;" followed by "ret;" measures 2 + 1 = 3.
    return int(counter.Position());
}

const std::vector<CColourSpan*>& AssembleColourSpans(
    const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets)
{
    pf::CodeSink counter = pf::CodeSink::Counting();
    SProgramAssembler& assembler = ProgramAssembler();
    std::lock_guard<std::mutex> guard(assembler.lock);
    assembler.grammar.Assemble(text.GetString(), &names, &offsets, counter);
    return assembler.grammar.GetColourSpans();
}

void CollectFloatDeclarations(const CString& text, std::vector<CAsmFloatVar*>& declarations)
{
    pf::CodeSink counter = pf::CodeSink::Counting();
    SProgramAssembler& assembler = ProgramAssembler();
    std::lock_guard<std::mutex> guard(assembler.lock);
    assembler.grammar.Assemble(text.GetString(), nullptr, nullptr, counter, &declarations);
}

void ShowAssembly(const CString& text, const CStringArray& names, const std::vector<int32_t>& offsets)
{
    pf::CodeSink code = pf::CodeSink::Growable();
    AssembleSection(text, names, offsets, code);
    // The box is shown without the lock, so that other threads can assemble
    // while it is open.
    AfxMessageBox(DisassembleCode(code.Data(), int(code.Position())), MB_OK);
}

CString HexDumpCode(const BYTE* bytes, int count)
{
    CString text;
    for (int i = 0; i < count; ++i) {
        // Nine bytes give "\n0--" with eight hex pairs, then "\n8--" with one; a count of zero
        // gives empty text.
        if (i % 8 == 0)
            text.AppendFormat("\n%d--", i);
        text.AppendFormat("%.2x", bytes[i]);
    }
    return text;
}

void ClearAsmColourSpans()
{
    SProgramAssembler& assembler = ProgramAssembler();
    std::lock_guard<std::mutex> guard(assembler.lock);
    assembler.grammar.ClearColourSpans();
}
