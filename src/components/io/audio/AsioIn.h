// ASIO In (158): the input channels of the selected ASIO driver as Mono
// stream outputs, one per channel.
//
// Every ASIO block the host hands it the driver's input buffers first
// (ProcessBlock); it copies at most 16 channels of at most 4,096 frames into
// channel buffers that live, with the read index and the block's frame
// count, in one low block of its own. Its outputs' code, an assembler text
// with those addresses formatted in, becomes part of the ASIO Out section:
// per frame it loads sample [read index] of each channel into lane 0 of the
// channel's output, then advances the read index and wraps it at the
// block's frame count. Outputs from the 17th on get no code and read 0.
//
// Threads: ProcessBlock runs on the ASIO thread with the engine mutex held,
// just before the section that reads the buffers; everything else on the
// GUI thread, the stream passes with the engine mutex held as well.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "codegen/languages/Code.h"
#include "components/io/audio/AudioDevices.h"
#include "engine/EngineLowBlock.h"
#include "engine/EngineNeighbours.h"
#include "platform/mfc/String.h"

class CSynth;

class CInstASIOSoundIn : public CInstAsioSelectorBase, public CAsioSoundInBase {
public:
    static constexpr short kTypeId = 158;
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxFrames = 4096;

    // What the generated code reads and writes by absolute address.
    struct Buffers {
        int32_t readIndex = 0;
        int32_t blockFrames = 512;
        int32_t padding[2] = {0, 0};
        float channels[kMaxChannels][kMaxFrames];
    };

    CInstASIOSoundIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Unregisters under the engine mutex; the low block is freed at the
    // engine's next compile (code compiled before may still address it).
    // [gui]
    ~CInstASIOSoundIn() override;

    // ----- Stream slots (engine lock held) [any]
    // Once per stamp: "out%d" of each output bound to the next 16 bytes,
    // then the private variables; none reach upstream.
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Stage 1 to 3 code of the block at the sink, once per stamp and stage;
    // nothing while the block waits for an allocation pass.
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    // Reports a block built after the last allocation pass.
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // Once per stamp (the first lane asked): the variables' initial values.
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // The output's offset; 0 with a message outside the outputs.
    int R2L_GetOffset(short index) override;

    // ----- Other slots of CInstBase [gui] unless tagged
    void LoadData(CArchive& archive, WORD fileVersion) override; // base, then the output count
    void SaveData(CArchive& archive) override;
    void OnAfterLoad() override;
    void OnOutLinkChanged(short outIndex) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void UnlinkAll() override;
    void RelinkAll() override;

    // ----- The list selector
    int SelectItem(int index) override;
    void DeselectItem(int index) override;

    // ----- CAsioSoundInBase
    int GetSelectedIndex() override { return CInstSelectorBase::GetSelectedIndex(); } // [any]
    void ClearAudioDeviceSelection() override;
    void SelectDriver(int driverIndex) override;
    void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                      int position) override;

    // The text for n channels (code for the first 16) assembled into a new
    // block; no block without an engine root. [gui]
    void BuildCode(int channels);
    // Fits the outputs to the open driver's input channels and builds the
    // code for them. [gui]
    void AdaptOutputs();

    const CString& GetCodeText() const { return m_codeText; } // [any]
    CCode* GetCode() const { return m_pCode.get(); }          // [any]
    // Null without low memory. [rt]
    const Buffers* GetBuffers() const { return m_block.As<Buffers>(); }

protected:
    float ButtonColumn() override { return 0.5f; }
    int AdaptivePinCount() override { return GetOutputCount(); }
    void Register() override;
    void Unregister() override;
    bool IsRegistered() override;
    CAudioDeviceBase* Partner() override;

private:

    std::unique_ptr<CCode> m_pCode;
    int m_allocationStamp = -1;
    int m_voiceInitStamp = -1;
    int m_dataInitStamp = -1;
    int m_stageStamps[4] = {-1, -1, -1, -1};
    std::vector<int> m_outOffsets;
    CString m_codeText;
    std::deque<COutConnector*> m_spareOutputs; // owned
    pf::EngineLowBlock m_block;
    bool m_bAllocated = false;
};
