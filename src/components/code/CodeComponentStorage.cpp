// The stored form of the code component. The record, in order (the
// archive's little-endian fields, strings length-prefixed):
//   has block (byte, from version 25), the block record when 1, the source
//   text, area width and height (floats, from 7), input count and output
//   count less one (bytes, from 7), the assembler text (from 71), whether
//   the block was compiled with SSE2 (byte, from 73), has second block
//   (byte, from 86) and the second block, compiled for the other
//   instruction set, when 1.
//
// A stored block holds absolute addresses of the run that wrote it (the
// engine's tables, and whatever a text formatted as a number), so a
// component inside an engine that has a text always builds its block from
// the text after loading; a stored block is run only where there is no text
// to build it from. Blocks the record cannot hold are written as "no
// block", which every reader rebuilds from the text.
#include <memory>

#include "codegen/languages/ParserEntry.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/code/CodeComponent.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

namespace {

// Format versions of the record's fields.
// clang-format off
constexpr WORD kVersionArea        = 7;   // area, connector counts
constexpr WORD kVersionBlock       = 25;  // has block and the block
constexpr WORD kVersionAsmText     = 71;  // the assembler text
constexpr WORD kVersionSse2        = 73;  // block uses SSE2
constexpr WORD kVersionSecondBlock = 86;  // has second block and the block
// clang-format on

// The one version whose stored block is read and then replaced.
constexpr WORD kVersionBlockRebuilt = kVersionBlock;

} // namespace

std::unique_ptr<CCode> CInstCode::ReadBlock(CArchive& archive, WORD fileVersion)
{
    auto block = std::make_unique<CCode>(this, 0, 0, 0, 0);
    if (!block->Load(archive, fileVersion))
        block->m_pOwner = nullptr; // a site was not re-bound: not to be run
    return block;
}

void CInstCode::WriteBlock(CArchive& archive, const CCode* block)
{
    if (!block || !block->CanStore()) {
        archive << BYTE(0);
        return;
    }
    archive << BYTE(1);
    block->Store(archive);
}

void CInstCode::SaveData(CArchive& archive)
{
    WriteBlock(archive, m_pCode.get());
    archive << m_sourceText;
    archive << m_areaWidth << m_areaHeight;
    archive << BYTE(m_inputs.size() & 0xff);
    archive << BYTE((m_outputs.empty() ? 0 : m_outputs.size() - 1) & 0xff);
    archive << m_asmText;
    archive << BYTE(GetSse2Flag() ? 1 : 0);

    auto* synth = dynamic_cast<CSynth*>(GetRoot());
    if (!synth || m_mode != kModeCode || !synth->m_bSaveCompiledCode) {
        archive << BYTE(0);
        return;
    }
    // The block for the other kind of processor, compiled for that
    // instruction set without touching the engine-wide flag.
    std::unique_ptr<CCode> second = BuildCodeFromText(CompileCodeText(m_sourceText, !GetSse2Flag()));
    if (!second || !second->CanStore()) {
        archive << BYTE(0);
        return;
    }
    archive << BYTE(1);
    second->Store(archive);
}

void CInstCode::LoadData(CArchive& archive, WORD fileVersion)
{
    try {
        // 1: the stored block.
        bool blockRead = false;
        bool blockBound = true;
        if (fileVersion >= kVersionBlock) {
            BYTE hasBlock = 0;
            archive >> hasBlock;
            if (hasBlock == 1) {
                std::unique_ptr<CCode> block = ReadBlock(archive, fileVersion);
                blockBound = block->m_pOwner != nullptr;
                block->m_pOwner = this;
                m_pCode = std::move(block);
                m_bAllocated = false;
                m_bCodeFromFile = true;
                blockRead = true;
            }
        }
        // 2 to 5: the texts, and a block built from them where none was
        // kept. Inside an engine a Code text is compiled for this processor
        // whatever the file holds.
        archive >> m_sourceText;
        const bool rebuild = !blockRead || fileVersion == kVersionBlockRebuilt;
        const bool compileHere = m_mode == kModeCode && (rebuild || (GetRoot() && !m_sourceText.IsEmpty()));
        if (m_mode == kModeAssembler)
            m_asmText = m_sourceText;
        else if (compileHere)
            UpdateAsmText(m_sourceText);
        const CString compiled = m_asmText;
        if (rebuild)
            Reparse(true);
        m_pEditor->SetText(m_sourceText);

        // 6: the area and the placeholder connectors the links will find.
        if (fileVersion >= kVersionArea) {
            float width = 20.0f, height = 18.0f;
            archive >> width >> height;
            SetWidth(width + 4.0f, height + 2.0f);
            BYTE inputs = 0, outputs = 0;
            archive >> inputs >> outputs;
            for (int i = 0; i < inputs; ++i)
                AddInput(20);
            for (int j = 0; j < outputs; ++j)
                AddOutput(20);
            RebuildConnectors(true);
        }
        // 7 to 10.
        if (fileVersion >= kVersionAsmText)
            archive >> m_asmText;
        BYTE flag = 0;
        bool blockUsesSse2 = false;
        if (fileVersion >= kVersionSse2) {
            archive >> flag;
            blockUsesSse2 = flag != 0;
        }
        bool hasSecond = false;
        if (fileVersion >= kVersionSecondBlock) {
            archive >> flag;
            hasSecond = flag != 0;
        }
        bool secondTaken = false;
        if (hasSecond) {
            std::unique_ptr<CCode> second = ReadBlock(archive, fileVersion);
            if (GetRoot() && GetSse2Flag() != blockUsesSse2) {
                blockBound = second->m_pOwner != nullptr;
                second->m_pOwner = this;
                m_pCode = std::move(second);
                m_bAllocated = false;
                m_bCodeFromFile = true;
                secondTaken = true;
            }
        }
        // 11, and the rule of this program: inside an engine a component
        // with a text builds its block from the text (for a Code text,
        // compiled for this processor) once its links are read.
        if (compileHere && GetRoot() && !m_sourceText.IsEmpty())
            m_asmText = compiled;
        const bool hasText = !m_sourceText.IsEmpty() || !m_asmText.IsEmpty();
        if (GetRoot() && m_bCodeFromFile && (hasText || !blockBound))
            m_bCodeFromFile = false;
        if (m_bCodeFromFile && !blockBound) {
            // No text to build from and a block whose table sites point
            // nowhere: it is not run.
            m_pCode.reset();
            m_bCodeFromFile = false;
        }
        // A block kept for this processor declares its own pins, which the
        // connectors made before it was read may lack; without them the
        // component would save pins that its reload then grows.
        if (secondTaken && m_bCodeFromFile)
            RebuildConnectors(true);
    } catch (const CArchiveException&) {
        ReportMessage("The code stored in %s is damaged or incomplete",
            m_caption.IsEmpty() ? GetTypeName().GetString() : m_caption.GetString());
        throw;
    }
}
