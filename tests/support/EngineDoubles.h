#pragma once
// Recording, scriptable doubles of everything the engine root (CSynth) and
// the sound processes call beside the graph core: the components' role
// interfaces of engine/EngineNeighbours.h, the schematic window, the preset
// manager and the two audio hosts. Every double writes what it is asked to
// one shared CallLog, noting whether the engine mutex was held, so that
// tests compare orders and lock contracts as one list.
//
// Component doubles are real components (CInstBase) made on symbols of the
// fixture's own library, so that they take real connectors and links.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/graph/InstBase.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/InstCustom.h"
#include "core/module/PresetServices.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "engine/AudioHosts.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"

class CSoundProcess;

namespace pf_test {

// ---------------------------------------------------------------------------
// The shared record
class CallLog {
public:
    struct Call {
        std::string what;  // "name.Operation args"
        bool engineLocked; // the engine mutex was held by the calling thread
    };

    void Add(const std::string& what);
    void Clear() { m_calls.clear(); }
    const std::vector<Call>& Calls() const { return m_calls; }
    // The calls as "what" or, with the engine mutex held, "what [E]".
    std::vector<std::string> Lines() const;
    // The calls whose text starts with the prefix, without the lock marks.
    std::vector<std::string> Starting(const std::string& prefix) const;

private:
    std::vector<Call> m_calls;
};

// ---------------------------------------------------------------------------
// A component that records the slots the engine calls.
class DoubleInst : public CInstBase {
public:
    DoubleInst(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name);
    ~DoubleInst() override;

    void ResetVoices() override;
    void RebuildVoiceLinks(int compileKey, BYTE* dataBlock) override;
    // Records the size it found and adds m_voiceDataSize to it.
    void SetVoiceData(int stamp, int& size) override;
    void OnSamplePosition() override;
    void OnSampleRateChanged() override;
    void OnReload() override;
    void ReleaseShared() override;
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    void OnAudioBlockInternal(int frames) override;
    void OnAudioBlockInternal2() override;

    void Record(const std::string& what);

    CSynth* m_pEngine;
    CallLog* m_pLog;
    std::string m_name;
    int m_voiceDataSize = 0;
    BYTE* m_lastVoiceBlock = nullptr;
    int m_lastStamp = -1;
};

// ---------------------------------------------------------------------------
// Stream code: every stage of a contributor is "mov eax,imm32" (B8 and the
// marker * 16 + stage, little-endian), so that a section's bytes show who
// contributed what in which order. The code of countStage also increments
// the 32-bit counter at the contributor's data offset (inc dword [ebp+d32]),
// so that a data block shows how often that stage ran on it.
struct StreamCode {
    int marker = 0;
    int countStage = -1;
    int bytesPerStage = 5; // more than 5: padded with nop (90)
    int offset = -1;       // the data offset once allocated
    int allocatedStamp = -1;

    void Write(int stage, pf::CodeSink& code) const;
    void Allocate(int stamp, int& size);
    // The bytes one stage contributes, as Hex() writes them.
    std::string Hex(int stage) const;
};

// A component with one Mono output whose chain compiles StreamCode; a
// collecting one adds itself to the visit list (a hosted plug-in).
class StreamSourceDouble : public DoubleInst {
public:
    StreamSourceDouble(CSynth* engine, const CSymbol* monoOutSymbol, CallLog* log, std::string name,
                       int marker);

    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    int R2L_GetOffset(short index) override;
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    void R2L_SetDataBase(int visitKey, CInstPtrArray* list, short index) override;

    StreamCode m_code;
    bool m_collecting = false;
};

// A host audio output (Mono Out): one Mono input.
class HostOutputDouble : public DoubleInst {
public:
    HostOutputDouble(CSynth* engine, const CSymbol* monoInSymbol, CallLog* log, std::string name);
};

class StreamTapDouble : public DoubleInst, public CStreamTapBase {
public:
    StreamTapDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name, int marker);

    void Compile(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code) override;
    void AllocateOffsets(int stamp, int& size) override;
    void InitData(int stamp, CSoundProcess* process, int lane) override;

    StreamCode m_code;
};

// ---------------------------------------------------------------------------
// Audio device components. A negative selected index is "none".
template <class Role>
class AsioDeviceDouble : public DoubleInst, public Role {
public:
    using DoubleInst::DoubleInst;

    int GetSelectedIndex() override { return m_selected; }
    void ClearAudioDeviceSelection() override
    {
        m_selected = -1;
        Record("ClearAudioDeviceSelection");
    }
    void SelectDriver(int driverIndex) override
    {
        m_selected = driverIndex;
        Record("SelectDriver " + std::to_string(driverIndex));
    }
    void ProcessBlock(float**, float**, int inputCount, int outputCount, int frames, int position) override
    {
        Record("ProcessBlock " + std::to_string(inputCount) + " " + std::to_string(outputCount) + " " +
               std::to_string(frames) + " " + std::to_string(position));
    }

    int m_selected = -1;
};

using AsioInDouble = AsioDeviceDouble<CAsioSoundInBase>;

class AsioOutDouble : public AsioDeviceDouble<CAsioSoundOutBase> {
public:
    AsioOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name);
    ~AsioOutDouble() override;

    void FullCompile() override;
    CSoundProcess* GetSoundProcess() override { return m_pProcess; }

    CSoundProcess* m_pProcess; // owned
};

// An ASIO Out that runs a real section, for the render's thread tests and
// benchmark. FullCompile writes the empty section (the frame alone:
// 55 8B EF 5D C3) into its low buffer; ProcessBlock runs it for every frame
// of the block on its process's data block through pf::RunSectionBlock, the
// block entry the audio outputs use, gathering lane 0 of the first
// component slot (offset 4176) into the first two output channels (or calls
// a plain C++ function per frame and copies the lane itself: the
// benchmark's baseline), and calls FreeFinishedVoices; zeros while the
// engine's audio is paused. Neither records: they count.
class SectionAsioOutDouble : public AsioOutDouble {
public:
    enum class FrameCall { kSectionBlock, kPlainFunction };

    SectionAsioOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name);

    void FullCompile() override;
    void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                      int position) override;

    FrameCall m_frameCall = FrameCall::kSectionBlock;
    std::atomic<long> m_compiles{0};
    std::atomic<long> m_blocks{0};
    pf::LowBuffer m_code;
};

class DirectSoundOutDouble : public DoubleInst, public CDirectSoundOutBase {
public:
    DirectSoundOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name);
    ~DirectSoundOutDouble() override;

    int GetSelectedIndex() override { return m_selected; }
    void ClearAudioDeviceSelection() override;
    void FullCompile() override;
    void RenderBlock(int sampleCount, short* buffer) override;
    CSoundProcess* GetSoundProcess() override { return m_pProcess; }

    int m_selected = -1;
    CSoundProcess* m_pProcess; // owned
};

// ---------------------------------------------------------------------------
// MIDI components
class MidiInDouble : public DoubleInst, public CMidiInBase, public CSelectorItemsBase {
public:
    MidiInDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name);

    void SendMidiMessage(int status, int channel, int data1, int data2) override;
    void DeselectDevice(int deviceIndex) override;
    // No items of its own: the tests toggle indices the engine knows.
    int GetItemCount() const override { return 0; }
    CString GetItemText(int) const override { return CString(); }
    bool IsItemSelected(int item) const override;
    void ToggleItem(int item) override;

    std::vector<int> m_selectedItems;
};

class MidiOutDouble : public DoubleInst, public CMidiOutBase {
public:
    using DoubleInst::DoubleInst;
    void DeselectDevice(int deviceIndex) override;
};

class XMidiInDouble : public DoubleInst, public CXMidiInBase {
public:
    using DoubleInst::DoubleInst;
    void SendMidiMessage(int stamp, int status, int channel, int data1, int data2) override;
};

class MidiToVoicesDouble : public DoubleInst, public CMidiToVoicesBase {
public:
    using DoubleInst::DoubleInst;
    void VoiceFinished(int voiceId, int note) override;
};

// ---------------------------------------------------------------------------
// Graph components of the engine's lists
class AfterLoadDouble : public DoubleInst, public CAfterLoadBase {
public:
    using DoubleInst::DoubleInst;
    void Fire() override;
};

class KeyListenerDouble : public DoubleInst, public CKeyListenerBase {
public:
    using DoubleInst::DoubleInst;
    void OnKey(UINT keyCode, UINT repeatCount, UINT flags) override;
};

class PresetManagerDouble : public DoubleInst, public CPresetManagerBase {
public:
    using DoubleInst::DoubleInst;
    void BuildParameterMap() override {}
    CInstBase* FindManagedTarget() override { return nullptr; }
    // Records the engine's redraw depth at the call.
    void SendProgramState(int reevaluate) override;
};

class CustomDialogDouble : public CCustomDialogBase {
public:
    explicit CustomDialogDouble(CallLog* log) : m_pLog(log) {}
    void InvalidateDialog() override;

    CallLog* m_pLog;
};

// ---------------------------------------------------------------------------
// The schematic window
class ViewDouble : public CSchematicViewBase {
public:
    explicit ViewDouble(CallLog* log) : m_pLog(log) {}

    bool IsAlternateLinkColour() const override { return false; }
    void GetSelectionRect(Gdiplus::Rect& rect, bool) override { rect = Gdiplus::Rect(); }
    void GetClientRect(Gdiplus::Rect& rect) override { rect = Gdiplus::Rect(0, 0, 640, 480); }
    void RepaintRect(const Gdiplus::Rect& rect) override;
    void RepaintComponent(CInstBase* component) override;
    void RepaintComponentEdges(CInstBase* component, bool withLinks) override;
    void RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area) override;
    void RepaintNow() override;
    bool IsWindowVisible() const override { return m_visible; }
    void RefreshNavigator(bool immediate) override;
    void CaptureMouse() override;
    void ReleaseMouse() override;

    CallLog* m_pLog;
    bool m_visible = true;
};

// ---------------------------------------------------------------------------
// The audio hosts
class AsioHostDouble : public CAsioHostBase {
public:
    explicit AsioHostDouble(CallLog* log) : m_pLog(log) {}

    bool StartAsioEngine(int driverIndex, int inputCount, int outputCount, CWnd* window) override;
    void StopAsioEngine() override;
    void SetAsioSynth(CSynth* engine) override;
    void ForgetAsioSynth(CSynth* engine) override;
    int GetAsioBufferSize() override { return m_bufferSize; }
    int GetAsioMinBufferSize() override { return m_minBufferSize; }
    int GetAsioMaxBufferSize() override { return m_maxBufferSize; }
    int GetAsioBufferGranularity() override { return m_granularity; }
    double GetAsioSampleRate() override { return m_sampleRate; }
    int GetAsioInputCount() override { return m_inputCount; }
    int GetAsioOutputCount() override { return m_outputCount; }
    CString GetAsioInputName(int channel) override;
    CString GetAsioOutputName(int channel) override;
    void ShowAsioControlPanel() override;
    void ListAsioDrivers(CStringArray& names) override { names = m_drivers; }

    CallLog* m_pLog;
    bool m_startResult = true;
    int m_failingDriver = -1;  // a start of this driver fails too
    int m_bufferSize = 256;
    int m_minBufferSize = 64;
    int m_maxBufferSize = 2048;
    int m_granularity = 32;
    double m_sampleRate = 44100.0;
    int m_inputCount = 2;
    int m_outputCount = 2;
    CStringArray m_drivers;
};

class DirectSoundHostDouble : public CDirectSoundHostBase {
public:
    explicit DirectSoundHostDouble(CallLog* log) : m_pLog(log) {}

    bool InitDirectSound(int deviceId) override;
    void StopDirectSound() override;
    void SetDirectSoundSynth(CSynth* engine) override;
    void ReleaseDirectSoundSynth(CSynth* engine) override;
    void SetDirectSoundPaused(bool paused) override { m_paused = paused; }
    bool IsDirectSoundPaused() override { return m_paused; }
    void ListDirectSoundOutputs(CStringArray& names) override;
    double GetDirectSoundSampleRate() override { return m_sampleRate; }

    CallLog* m_pLog;
    bool m_initResult = true;
    // A start on this device fails as the real host's does, with its box.
    int m_failingDevice = -1;
    double m_sampleRate = 44100.0;
    bool m_paused = false;
    CStringArray m_devices;
};

// Installs both host doubles for its lifetime, then the hosts without
// devices again.
class InstalledHostDoubles {
public:
    explicit InstalledHostDoubles(CallLog* log);
    ~InstalledHostDoubles();
    InstalledHostDoubles(const InstalledHostDoubles&) = delete;
    InstalledHostDoubles& operator=(const InstalledHostDoubles&) = delete;

    AsioHostDouble asio;
    DirectSoundHostDouble directSound;
};

// ---------------------------------------------------------------------------
// The fixture of the engine's suites: a symbol library of its own (no
// built-in symbols), the host doubles installed, the message record
// cleared, and the program-wide state (product flags, audio state, SSE2
// probe, collected redraws) put back after each test.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Symbols of the doubles: no pins (with a type id), one Mono input, one
    // Mono output.
    static const CSymbol* PlainSymbol(short typeId = 50);
    static const CSymbol* MonoInSymbol();
    static const CSymbol* MonoOutSymbol();

    // The audio state, set under the engine mutex.
    static void SetAudioState(int state);
    // A double of type T made in the engine's root module and added to its
    // content, so that the engine deletes it.
    template <class T, class... Args>
    T* AddToRoot(CSynth& engine, Args&&... args);
    // A link in the root module, attached at both ends.
    static void Connect(CSynth& engine, CInstBase* from, int out, CInstBase* to, int in);

    static std::vector<std::string> Messages();

    CallLog m_log;
    std::unique_ptr<InstalledHostDoubles> m_hosts;

private:
    static std::unique_ptr<pf::SymbolLibraryScope> s_library;
    static std::vector<std::unique_ptr<CSymbol>> s_symbols;
};

template <class T, class... Args>
T* EngineTest::AddToRoot(CSynth& engine, Args&&... args)
{
    T* inst = new T(&engine, std::forward<Args>(args)...);
    engine.GetRootInstCustom()->AddContentInst(inst);
    return inst;
}

} // namespace pf_test
