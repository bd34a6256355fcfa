/*
 * Runs the sizing and emitting passes and keeps the labels that link them. Each pass starts from a
 * fresh m_run, opens a stage, lets Read walk the text and closes the stage. The sizing pass goes
 * first, because its counts size the block and its labels give the emitting pass its jump targets.
 */
#include "codegen/assemblers/StagedAssembler.h"

#include <algorithm>
#include <climits>

#include "codegen/languages/Code.h"
#include "platform/mfc/MessageBox.h"

// ---------------------------------------------------------------------------
// CStagedLabels
// ---------------------------------------------------------------------------
void CStagedLabels::Add(const CString& name, int stage, int32_t offset)
{
    m_names.push_back(name);
    m_stages.push_back(stage);
    m_offsets.push_back(offset);
}

int CStagedLabels::Find(const CString& name, int stage) const
{
    // The lists are public, so the search stops at the shortest and a returned index is valid in
    // all three.
    const size_t count = std::min({m_names.size(), m_stages.size(), m_offsets.size()});
    for (size_t i = 0; i < count; ++i) {
        if (m_stages[i] == stage && m_names[i] == name)
            return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// CAssCodeSize
// ---------------------------------------------------------------------------
CAssCodeSize::CAssCodeSize() : CStagedAsmGrammar(EStagedPass::Sizing)
{ }

int CAssCodeSize::Size(const char* text, int stage1Start, int sizes[4], CStagedLabels* labels)
{
    m_run = SRunState(EStagedPass::Sizing);
    m_run.labelsOut = labels;
    m_run.OpenStage();
    const int stop = Read(text);
    m_run.CloseStage();
    for (int stage = 0; stage < 4; ++stage)
        sizes[stage] = m_run.stagePosition[stage];
    // The start value pads the count; labels keep their positions in the code.
    sizes[1] = int(std::min<int64_t>(int64_t(sizes[1]) + std::max(stage1Start, 0), INT_MAX));
    m_run.labelsOut = nullptr;
    return stop;
}

void CAssCodeSize::Test()
{
    AfxMessageBox("CAssCodeSize::Test");
}

// ---------------------------------------------------------------------------
// CAssCode
// ---------------------------------------------------------------------------
CAssCode::CAssCode() : CStagedAsmGrammar(EStagedPass::Emitting)
{ }

int CAssCode::Assemble(const char* text, CCode& block, const CStagedLabels* labels)
{
    m_run = SRunState(EStagedPass::Emitting);
    m_run.block = &block;
    m_run.labelsIn = labels;
    // Emptied so that assembling into the same block again does not keep the table sites of the
    // earlier run.
    block.m_stageTableKinds.clear();
    block.m_stageTableOffsets.clear();
    block.m_stageTableStages.clear();
    // Stage 1 is written from its start; a stage the text returns to, or
    // enters for the first time, continues after what it holds.
    for (int stage = 0; stage < 4; ++stage) {
        // With 30 bytes held and room for 100, stage 2 continues at 30; a size above the capacity
        // is cut to it, so no stage starts past its end.
        m_run.stagePosition[stage]
            = stage == 1 ? 0 : std::clamp(block.StageSize(stage), 0, block.StageCapacity(stage));
    }
    m_run.OpenStage();
    const int stop = Read(text);
    m_run.CloseStage();
    // The block and the labels belong to the caller, so m_run drops both pointers and its sink
    // goes back to counting.
    m_run.block = nullptr;
    m_run.labelsIn = nullptr;
    m_run.sink = pf::CodeSink::Counting();
    return stop;
}

void CAssCode::Test()
{
    AfxMessageBox("CAssCode::Test");
}

// ---------------------------------------------------------------------------
// Drivers
// ---------------------------------------------------------------------------
void AssembleCodeSize(
    const char* text, int* sizeInit, int* size1, int* size2, int* size3, CStagedLabels* labels)
{
    int sizes[4];
    CAssCodeSize pass;
    // Here size1 is read before it is overwritten, so the caller must set it first: 16 on entry
    // and 40 bytes of stage 1 give 56.
    pass.Size(text, size1 ? *size1 : 0, sizes, labels);
    int* targets[4] = {sizeInit, size1, size2, size3};
    for (int stage = 0; stage < 4; ++stage) {
        if (targets[stage])
            *targets[stage] = sizes[stage];
    }
}

void AssembleCode(const char* text, CCode* block, const CStagedLabels* labels)
{
    if (block == nullptr)
        return;
    CAssCode pass;
    pass.Assemble(text, *block, labels);
}
