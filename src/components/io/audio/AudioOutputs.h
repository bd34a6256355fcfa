// The two audio output components, ASIO Out (160) and Direct Sound Out (169),
// and the section they own (COutputSection).
//
// The section: two low executable buffers (the block code, stages 1 to 3 of
// every component upstream of the inputs and of the engine's tap lists, and
// the init code, stage 0), one sound process whose data block holds every
// value, the binding of each input to its value's address in that block,
// and the channel buffers the block run gathers into. A buffer is written
// through pf::SectionCodeWriter: byte 0 stays "ret" until the whole function
// is in place, and a function that does not fit is never written (silence).
// A function longer than the component's limit is reported and runs.
//
// The two classes differ in their limits, their channels, the conversion
// to the device and their device handling (list, start and stop through the
// engine, adaptive inputs of ASIO Out).
//
// Threads: compiles run on the GUI thread with the graph mutex and then the
// engine mutex; the block runs (ProcessBlock, RenderBlock) on the audio
// thread, which holds the engine mutex for the block; the components
// register and unregister under the engine mutex, so a device callback
// never reaches one that is going away.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "codegen/stream/SectionCodeWriter.h"
#include "components/io/audio/AudioDevices.h"
#include "components/io/SelectorBase.h"
#include "engine/EngineNeighbours.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionBlock.h"
#include "platform/mfc/String.h"

class CSoundProcess;
class CSynth;

// ---------------------------------------------------------------------------
class COutputSection {
public:
    static constexpr int kMaxBindings = 32;

    struct Limits {
        const char* owner;  // the class named in the messages
        int bufferSize;     // bytes of each code buffer
        int reportLimit;    // longer functions are reported
        int channels;       // channel buffers
        int channelLength;  // floats in each
        bool bindTemplates; // FullCompile binds Template inputs too
    };

    // Without an engine root nothing is allocated and nothing ever runs.
    // [gui]
    COutputSection(CInstBase& owner, const Limits& limits);
    // Deletes the process and frees the buffers; the owner has unregistered
    // before, under the engine mutex. [gui]
    ~COutputSection();
    COutputSection(const COutputSection&) = delete;
    COutputSection& operator=(const COutputSection&) = delete;

    // Lays the data out from 4176, replaces the process, writes both
    // buffers, binds and initialises the inputs, runs the init code and
    // triggers output 0. Nothing without a root. (graph lock held) [gui]
    void FullCompile();
    // The relink request: once per stamp, both buffers again on the current
    // data block and the inputs bound again; a FullCompile instead when a
    // block upstream was built after the last layout. (graph lock held)
    // [gui]
    void Compile(int stamp);
    // Runs the block code `frames` times (ecx = 0, 1, ...) and gathers lane
    // 0 of each bound input below `channels` into its channel buffer; clears
    // the channel buffers without code. frames is at most the channel
    // length. [audio] (engine lock held)
    void RunCode(int frames, int channels);

    // Shows the messages of the last compiles that were kept because the
    // compile ran under the caller's engine mutex. Without a lock. [gui]
    void ReportMessages();

    // "Data Size=", the inputs' offsets and both listings. [any]
    CString Dump();

    bool IsCompiled() const { return m_bCompiled; } // [rt]
    int GetDataSize() const { return m_dataSize; }  // [any]
    int GetChannelLength() const { return m_limits.channelLength; } // [rt]
    const float* Channel(int channel) const { return ChannelBuffer(channel); }     // [rt]
    const float* GetBinding(int input) const { return m_bindings[size_t(input)]; } // [any]
    CSoundProcess* GetSoundProcess() const { return m_pProcess; } // [any]
    const BYTE* GetCode() const { return m_code.As<BYTE>(); }     // [any]
    const BYTE* GetInitCode() const { return m_init.As<BYTE>(); } // [any]
    // Bytes the last compile's functions needed, written or not. [any]
    size_t GetCodeSize() const { return m_codeSize; }
    size_t GetInitSize() const { return m_initSize; }
    // The message of the last compile when one of its functions could not
    // be written, so the section plays silence; empty when both run. [gui]
    const CString& GetCompileFailure() const { return m_failure; }

private:
    // Both functions on the data block with the key; the messages of
    // oversized ones are appended. (graph and engine locks held)
    void WriteBuffers(int key, BYTE* dataBlock, std::vector<CString>& messages);
    size_t WriteFunction(pf::LowBuffer& buffer, int key, BYTE* dataBlock, int firstStage, int lastStage,
                         bool& runs);
    // Shows the messages now, or keeps them for ReportMessages while the
    // caller holds the engine mutex. [gui]
    void Report(std::vector<CString> messages);
    void Bind(BYTE* dataBlock, bool skipTemplates);
    // The block code's frame loop (the lane forms): lane 0 of every input
    // bound to a value into its channel buffer; the other channels are
    // cleared. (engine lock held)
    std::vector<pf::SectionCodeWriter::FrameGather> FrameGathers(const BYTE* dataBlock);
    float* ChannelBuffer(int channel) const
    {
        return m_channels.As<float>() + size_t(channel) * size_t(m_limits.channelLength);
    }
    void RunInit(BYTE* dataBlock);
    void TriggerDump();

    CInstBase& m_owner;
    CSynth* m_pEngine;
    Limits m_limits;
    pf::LowBuffer m_code;
    pf::LowBuffer m_init;
    CSoundProcess* m_pProcess = nullptr; // owned
    std::array<float*, kMaxBindings> m_bindings{};
    // channels x channelLength floats, low: the frame loop's code holds
    // their addresses, so they never move. Only the pages written are ever
    // made: the channels in use, the frames of the blocks run.
    pf::LowBuffer m_channels;
    int m_framesRun = 0; // the most frames a block has put in a channel
    std::array<pf::SectionGather, kMaxBindings> m_gathers{};
    int m_compileStamp = -1;
    int m_dataSize = 0;
    size_t m_codeSize = 0;
    size_t m_initSize = 0;
    bool m_bCodeRuns = false;
    bool m_bInitRuns = false;
    CString m_failure;
    std::vector<CString> m_pendingMessages;
    bool m_bCompiled = false;
    // The block code loops over the frames itself (entered once per block)
    // and gathers the channels; else it runs once per frame.
    bool m_bFrameLoop = false;
    std::array<bool, kMaxBindings>
        m_gathered{}; // the channel may hold values: cleared when no longer gathered
};

// ---------------------------------------------------------------------------
// ASIO Out: one Mono input per output channel of the selected ASIO driver.
class CInstASIOSoundOut : public CInstAsioSelectorBase, public CAsioSoundOutBase {
public:
    static constexpr short kTypeId = 160;
    static constexpr int kChannels = 32;

    CInstASIOSoundOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Unregisters under the engine mutex, then frees the section. [gui]
    ~CInstASIOSoundOut() override;

    // ----- Slots of CInstBase [gui] unless tagged
    void LoadData(CArchive& archive, WORD fileVersion) override; // base, then the input count
    void SaveData(CArchive& archive) override;
    void OnAfterLoad() override;
    void OnInLinkChanged(short inIndex) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void UnlinkAll() override;
    void RelinkAll() override;
    void L2R_ReLink(int stamp, short index) override;
    void L2R_LinkChanged(int stamp, short index) override;
    bool L2R_AmIRunning(int stamp, short index) override; // a driver is selected [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // the dump [any]

    // ----- The list selector
    int SelectItem(int index) override;
    void DeselectItem(int index) override;

    // ----- CAsioSoundOutBase
    int GetSelectedIndex() override { return CInstSelectorBase::GetSelectedIndex(); } // [any]
    void ClearAudioDeviceSelection() override;
    void SelectDriver(int driverIndex) override;
    void FullCompile() override { m_section.FullCompile(); }
    // Zeros while paused or before the first compile; otherwise the section
    // in sub-blocks of at most the channel length, each channel copied to
    // the driver, then the engine frees finished voices. [audio] (engine
    // lock held)
    void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                      int position) override;
    CSoundProcess* GetSoundProcess() override { return m_section.GetSoundProcess(); }
    CString GetCompileFailure() override { return m_section.GetCompileFailure(); }
    void ReportCompileMessages() override { m_section.ReportMessages(); }

    // Fits the inputs to the open driver's output channels. [gui]
    void AdaptInputs();
    COutputSection& GetSection() { return m_section; }
    const std::deque<CInConnector*>& GetSpareInputs() const { return m_spareInputs; }

protected:
    float ButtonColumn() override { return m_width - 2.1f; }
    int AdaptivePinCount() override { return GetInputCount(); }
    void Register() override;
    void Unregister() override;
    bool IsRegistered() override;
    CAudioDeviceBase* Partner() override;

private:
    COutputSection m_section;
    std::deque<CInConnector*> m_spareInputs; // owned
};

// ---------------------------------------------------------------------------
// Direct Sound Out: inputs 0 (left) and 1 (right), interleaved 16-bit
// stereo to the device.
class CInstDirectSoundOut : public CInstSelectorBase, public CDirectSoundOutBase {
public:
    static constexpr short kTypeId = 169;

    CInstDirectSoundOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstDirectSoundOut() override;

    // ----- Slots of CInstBase [gui] unless tagged
    void OnAfterLoad() override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void UnlinkAll() override;
    void RelinkAll() override;
    void L2R_ReLink(int stamp, short index) override;
    void L2R_LinkChanged(int stamp, short index) override;
    bool L2R_AmIRunning(int stamp, short index) override; // [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // [any]

    // ----- The list selector
    void RefreshItems() override;
    int SelectItem(int index) override;
    void DeselectItem(int index) override;
    CString GetEmptyListText() override { return pf::kNoDevicesText; }
    int GetGridHeight() override;

    // ----- CDirectSoundOutBase
    int GetSelectedIndex() override { return CInstSelectorBase::GetSelectedIndex(); } // [any]
    void ClearAudioDeviceSelection() override;
    void FullCompile() override { m_section.FullCompile(); }
    // Zeros before the first compile; otherwise sampleCount / 2 frames in
    // sub-blocks of at most the channel length, converted by ToSample16
    // (an odd last sample is zero), then the engine frees finished voices.
    // [audio] (engine lock held)
    void RenderBlock(int sampleCount, short* buffer) override;
    CSoundProcess* GetSoundProcess() override { return m_section.GetSoundProcess(); }
    CString GetCompileFailure() override { return m_section.GetCompileFailure(); }
    void ReportCompileMessages() override { m_section.ReportMessages(); }

    // value x 32767 truncated toward zero, kept in -32767 ... 32767; NaN
    // gives 0. [rt]
    static short ToSample16(float value);
    COutputSection& GetSection() { return m_section; }

protected:
    void ToggleClickedItem(int index) override { pf::ToggleDeviceRow(*this, m_pEngine, index); }

private:
    void Register();
    void Unregister();

    CSynth* m_pEngine;
    COutputSection m_section;
};
