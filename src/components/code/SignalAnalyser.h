// CInstRunOnce, the Signal Analyser: compiles the Poly section feeding its
// Signal input into two executable buffers of its own (the per-sample code,
// stages 1 to 3, and the init code, stage 0), runs it offline in a private
// sound process for a number of samples, and gives the sample values (lane
// 0 of the signal), the processor cycles each sample took and the listing
// of the code.
//
// Everything runs on the GUI thread with the graph mutex held; compiling
// and running hold the engine mutex, so neither overlaps an audio block.
#pragma once

#include <memory>
#include <vector>

#include "core/graph/InstBase.h"
#include "platform/lowmem/LowMem.h"

class CSoundProcess;

class CInstRunOnce : public CInstBase {
public:
    static constexpr int kBufferSize = 50000;
    static constexpr int kReportLimit = 40000;
    // The most samples one run computes.
    static constexpr int kMaxSamples = 1 << 24;
    // The first data offset of a section in a process's data block.
    static constexpr int kSectionDataStart = 4176;

    CInstRunOnce(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstRunOnce() override;

    // ===== Slots of CInstBase, in interface order ===========================
    // The engine's compile hands the analyser its turn. (engine lock held)
    // [gui]
    void RebuildVoiceLinks(int compileKey, BYTE* dataBlock) override;
    // The first compile after loading, once. [gui]
    void OnAfterLoad() override;
    void OnInLinkChanged(short inIndex) override; // compiles and runs [gui]
    // Number of Samples (1) or Recalc (2): runs again and fires the graphs.
    // [gui]
    void L2R_TriggerId(int stamp, short index) override;
    // The listings of both buffers. [gui]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // Appends itself unless the list belongs to a voice source. (engine lock
    // held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    void UnlinkAll() override; // not compiled until the next compile [gui]
    // Builds afresh from the next relink request. [gui]
    void L2R_ReLink(int stamp, short index) override;
    void L2R_DataChange(int stamp, short index) override; // [gui]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // [gui]
    // Asks the section above Signal for Poly, once per stamp. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    bool TriggerOnNewLink(short inIndex) override; // false [gui]
    CString GetTypeName() override;                // [any]
    CString GetHelpText() override;                // [any]
    void L2R_RelinkInLinksChanged(int stamp, short index) override; // [gui]

    // ===== Operations ========================================================
    // Compiles the section above Signal into both buffers for the data
    // block, then runs. (graph lock held) [gui]
    void vCompile(int stamp, BYTE* dataBlock);
    // Lays the section out in a new process, compiles through the section
    // driver over every input, runs and fires the outputs. [gui]
    void CompileViaComp(int stamp);
    // Runs the compiled section: -1 for every sample. [gui]
    void Run(int limit);

    const BYTE* GetCodeBuffer() const { return m_code.As<BYTE>(); }
    const BYTE* GetInitBuffer() const { return m_init.As<BYTE>(); }
    bool IsCompiled() const { return m_bCompiled; }
    int GetSamplesRun() const { return m_samplesRun; }
    int GetSampleCount() const { return m_sampleCount; }
    CSoundProcess* GetProcess() const { return m_process.get(); }

private:
    // New offsets from the section's start and a process of exactly that
    // size; the process's data block, null when there is none.
    BYTE* Prepare(int stamp);
    void TriggerOutput(int output, int stamp);

    pf::LowBuffer m_code;
    pf::LowBuffer m_init;
    int m_sampleCount = 256;
    std::vector<float> m_values;
    std::vector<float> m_cycles;
    int m_samplesRun = 0;
    std::unique_ptr<CSoundProcess> m_process;
    bool m_bCompiled = false;
    int m_lastRelinkStamp = -1;
    bool m_bAfterLoadDone = false;
    bool m_bUnlinking = false; // inside UnlinkAll
    int m_lastLinkStamp = -1;
    CFloatArray m_graphSamples;
    CFloatArray m_graphCycles;
};
