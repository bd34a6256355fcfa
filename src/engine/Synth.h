// CSynth: the engine root of one schematic. The document embeds one; every
// component reaches it through CInstBase::GetRoot.
//
// Files: Synth.cpp (construction and destruction, the registration lists,
// voices and devices, small operations, the host callback), SynthView.cpp
// (the schematic window's helpers), SynthCompile.cpp (the compile
// operations and the engine's own section), SynthAudio.cpp (audio start and
// stop, the sample rate), AudioRender.cpp (the render entry points and the
// CPU load; AudioRender.h), PcKeyboard.cpp (the PC keyboard as a MIDI
// source), MidiDevices.cpp (MIDI input from the devices; MidiDevices.h).
//
// The engine owns the root module (whose content holds the top module and
// any default device components), the two code buffers of its own section,
// the root sound process and the image pool; it keeps the lists in which
// components register themselves by role (EngineNeighbours.h), so that it
// reaches them without walking the graph.
//
// Threads and locks (the program's locks are in platform/win32/Locks.h):
// - Entry points that walk or change the graph take the graph mutex first;
//   compiles, destruction and the lists the audio thread reads take the
//   engine mutex after it.
// - The lists the audio thread reads (hosted plug-ins, display taps, sound
//   processes, host audio inputs and outputs, own-section offsets) change
//   only under the engine mutex. The other lists change on the GUI thread
//   and are read there or by compiles.
// - Nothing here is freed on an audio thread: a sound process that ends
//   there is parked on the engine's retired list and deleted by the next
//   AddSoundProcess, compile, CollectRetiredProcesses or the destructor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/graph/RelaxedAtomic.h"
#include "core/graph/SynthBase.h"
#include "files/BitmapPool.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CAfterLoadBase;
class CAsioSoundInBase;
class CAsioSoundOutBase;
class CCustomDialogBase;
class CDirectSoundOutBase;
class CDragHolderBase;
class CEditorHostBase;
class CInstCustom;
class CKeyListenerBase;
class CMidiInBase;
class CMidiOutBase;
class CPresetManagerBase;
class CSoundProcess;
class CStreamTapBase;
class CWnd;

namespace Gdiplus {
class Region;
}

namespace pf {
class CodeSink;
class SectionCodeWriter;
} // namespace pf

// What CSynth::Redraw is asked to repaint.
struct CRedrawRequest {
    // The component whose box or area is meant; null for the whole window.
    CInstBase* component = nullptr;
    // Only `area` (window pixels) is meant.
    bool areaOnly = false;
    Gdiplus::Rect area;
    // Refresh the navigator strip too.
    bool refreshNavigator = false;

    bool operator==(const CRedrawRequest& other) const;
};

class CSynth : public CSynthBase {
public:
    static constexpr int kCodeBufferSize = 50000;
    static constexpr int kMidiDeviceSlots = 100;
    static constexpr WORD kFileVersion = 94;
    // The program-wide audio state.
    enum AudioState { kAudioStopped = 0, kAudioDirectSound = 1, kAudioAsio = 2 };
    // The host callback of an exported plug-in: (user value, code, argument).
    using HostCallback = void (*)(intptr_t user, int code, void* argument);
    // Whether the processor reports SSE2.
    using Sse2Probe = bool (*)();

    // Builds the engine in this order: empty lists and counters, the SSE2
    // flag, the lookup tables, the root sound process, the code buffers,
    // the root module (then Compile(1)), the shared-module id counter and
    // the place in the engine list. Without a services record the engine
    // reads the program's; with one, its own (core/graph/EngineServices.h).
    // [gui]
    CSynth();
    explicit CSynth(const pf::EngineServices& services);
    // Detaches the MIDI receivers bound to it and the wireless partners;
    // then, holding the engine mutex: pauses audio, clears the voices,
    // leaves the engine list (ReleaseShared on the root module when it was
    // the last engine), leaves both audio hosts and the ASIO callback (when
    // it drives this engine's components) and deletes the root sound
    // process, the code buffers, the root module and every process still
    // parked or registered. [gui]
    ~CSynth() override;

    // ===== CSynthBase ======================================================
    CInstModuleBase* GetRootModule() const override;
    CInstModuleBase* GetShownModule() const override;
    CSchematicViewBase* GetSchematicView() const override { return m_pSchematicWnd; }
    void RelinkWireless() override { Relink(); }
    void OnSchematicChanged(bool resetVoices, bool relinkWireless, bool refresh) override;
    void ResetVoiceAllocators() override;
    void GetSchematicStats(pf::SchematicStats& stats) override;
    void TogglePcKeyboardMidi() override;
    void Redraw(const Gdiplus::Rect* area) override;
    // Forgets the component wherever the engine keeps it: the captured
    // component, the mouse owner module, the window's own pointers and the
    // redraw requests still waiting for the GUI thread; a drag whose owner
    // it is ends (CDragHolderBase::AbandonDrag). [gui]
    void OnInstDestroyed(CInstBase* inst) override;
    // The full forms below with the window of the last view attachment and
    // the module's own zoom and view origin.
    void ShowModule(CInstModuleBase* module) override;
    void ShowModuleOf(CInstBase* component) override;

    CInstCustom* GetRootInstCustom() const { return m_pRootModule; } // [gui]

    // ===== Registration lists ==============================================
    // Called by the components from their constructors and destructors (or
    // when they select or deselect something). A null component is ignored;
    // the four linked lists (registered components in CSynthBase, the
    // sample-position and sample-rate listeners, the preset managers) answer
    // false for it and true otherwise. "Once" adds nothing for a component
    // already listed; removes take every occurrence unless said otherwise.
    // [gui]
    void AddVoiceSource(CInstBase* inst);    // once
    void RemoveVoiceSource(CInstBase* inst);
    void AddPolyToMono(CInstBase* inst);     // once
    void RemovePolyToMono(CInstBase* inst);
    void AddKeyDownInst(CKeyListenerBase* inst); // once
    void RemoveKeyDownInst(CKeyListenerBase* inst);
    void AddKeyUpInst(CKeyListenerBase* inst);   // once
    void RemoveKeyUpInst(CKeyListenerBase* inst);
    void AddDragHolder(CDragHolderBase* holder); // once
    void RemoveDragHolder(CDragHolderBase* holder);
    void AddMonoTap(CStreamTapBase* tap);    // once
    void RemoveMonoTap(CStreamTapBase* tap);
    void AddGraphTap(CStreamTapBase* tap);   // once
    void RemoveGraphTap(CStreamTapBase* tap);
    // Once; sets the debug-present flag. The remove clears it when the list
    // becomes empty.
    void AddDebugInst(CInstBase* inst);
    void RemoveDebugInst(CInstBase* inst);
    void AddAfterLoadInst(CAfterLoadBase* inst); // once
    void RemoveAfterLoadInst(CAfterLoadBase* inst);
    void AddVoiceAllocator(CInstBase* inst); // once
    void RemoveVoiceAllocator(CInstBase* inst);
    bool AddSamplePositionInst(CInstBase* inst); // appends
    bool RemoveSamplePositionInst(CInstBase* inst);
    bool AddSampleRateInst(CInstBase* inst); // appends
    bool RemoveSampleRateInst(CInstBase* inst);
    bool AddPresetManager(CPresetManagerBase* manager); // appends
    bool RemovePresetManager(CPresetManagerBase* manager);
    // The lists the audio thread reads: under the engine mutex, adds too.
    void AddVstPlugin(CInstBase* inst); // appends
    void RemoveVstPlugin(CInstBase* inst);
    void RemoveDisplayTap(CInstBase* inst);
    void AddVstInput(CInstBase* inst); // appends
    // The first occurrence; whether there was one.
    bool RemoveVstInput(CInstBase* inst);
    void AddMonoOut(CInstBase* inst); // appends
    bool RemoveMonoOut(CInstBase* inst);

    const CInstPtrArray& GetVoiceSources() const { return m_voiceSources; }
    const CInstPtrArray& GetPolySections() const { return m_polySections; }
    const std::vector<CKeyListenerBase*>& GetKeyDownInsts() const { return m_keyDownInsts; }
    const std::vector<CKeyListenerBase*>& GetKeyUpInsts() const { return m_keyUpInsts; }
    const std::vector<CDragHolderBase*>& GetDragHolders() const { return m_dragHolders; }
    const std::vector<CStreamTapBase*>& GetMonoTaps() const { return m_monoTaps; }
    const std::vector<CStreamTapBase*>& GetGraphTaps() const { return m_graphTaps; }
    const CInstPtrArray& GetDebugInsts() const { return m_debugInsts; }
    bool HasDebugInsts() const { return m_bDebugPresent != 0; }
    const std::vector<CAfterLoadBase*>& GetAfterLoadInsts() const { return m_afterLoadInsts; }
    const CInstPtrArray& GetVoiceAllocators() const { return m_voiceAllocators; }
    const CInstPtrArray& GetSamplePositionInsts() const { return m_samplePositionInsts; }
    const CInstPtrArray& GetSampleRateInsts() const { return m_sampleRateInsts; }
    const std::vector<CPresetManagerBase*>& GetPresetManagers() const { return m_presetManagers; }
    // (engine lock held) for these five when another thread may change them.
    const CInstPtrArray& GetVstPlugins() const { return m_vstPlugins; }
    const CInstPtrArray& GetDisplayTaps() const { return m_displayTaps; }
    const CInstPtrArray& GetVstInputs() const { return m_vstInputs; }
    const CInstPtrArray& GetMonoOuts() const { return m_monoOuts; }
    // The data address of each host audio output's input value in the root
    // sound process (null for one without), in list order; rebuilt by the
    // own-section compile. An output that leaves the list takes its entry
    // with it.
    const std::vector<float*>& GetOwnSectionOffsets() const { return m_ownSectionOffsets; }

    // ===== Voices and sound processes =======================================
    // CInstBase::ResetVoices on every voice source, in list order. [gui]
    void ClearVoices();
    // CSoundProcess::FreeFinishedLanes on every registered process; a
    // process that ends retires. [audio] (engine lock held)
    void FreeFinishedVoices(int frames);
    // The process of the running audio output (ASIO Out while ASIO runs
    // with a driver selected, else Direct Sound Out while DirectSound runs
    // with a device selected), else the root sound process. [any]
    CSoundProcess* GetCurrentSoundProcess() const;
    CSoundProcess* GetRootSoundProcess() const { return m_pRootSoundProcess; }
    // Registers a process once, under the engine mutex; deletes the retired
    // processes first. A retired process registered again leaves the retired
    // list. [midi] or [gui]
    void AddSoundProcess(CSoundProcess* process);
    // Every occurrence, under the engine mutex. [any]
    void RemoveSoundProcess(CSoundProcess* process);
    const std::vector<CSoundProcess*>& GetSoundProcesses() const { return m_soundProcesses; }
    // A process's data block [block, block + size) is about to be freed:
    // every sample-position listener lets go of it. (engine lock held) [any]
    void ForgetDataBlockNoLock(const BYTE* block, int size);
    // Deletes the parked processes. [gui]
    void CollectRetiredProcesses();
    // The retired list, for CSoundProcess: parks a process that has ended
    // on an audio thread, and takes one off it again (it is deleted or
    // registered again). (engine lock held) [rt]
    void RetireSoundProcessNoLock(CSoundProcess* process);
    void ForgetRetiredProcessNoLock(CSoundProcess* process);
    int GetRetiredProcessCount() const; // (engine lock held) [any]

    // ===== Devices ==========================================================
    // Whether the ASIO Out or the ASIO In has a driver selected. [any]
    bool HasAsioIo() const;
    // Whether the Direct Sound Out has a device selected. [any]
    bool HasDirectSoundOut() const;
    // The Direct Sound Out's selected device, -1 when absent or none. [any]
    int GetDirectSoundDevice() const;
    // The ASIO Out's selected driver when there is one, else the ASIO In's,
    // else -1. [any]
    int GetAsioDriver() const;
    // The ASIO host's values while ASIO runs, else 0. [any]
    int GetAsioBufferSize() const;
    int GetAsioMinBufferSize() const;
    int GetAsioMaxBufferSize() const;
    int GetAsioBufferGranularity() const;
    // The DirectSound stream's captured samples; not used. [rt]
    void OnAudioInput(int sampleCount, const short* buffer);

    // ===== Program-wide state ===============================================
    // Every living engine, in construction order. [gui]
    static const std::vector<CSynth*>& GetEngineList();
    // 0 stopped, 1 DirectSound, 2 ASIO. [rt]
    static int GetAudioState();
    // Changed only under the engine mutex, with the engine whose start put
    // it at running (null for none; stopped forgets it). (engine lock held)
    // [gui]
    static void SetAudioStateNoLock(int state, const CSynth* engine = nullptr);
    // The probe every construction sets the SSE2 flag from (the
    // processor's report; tests install their own). Null restores the
    // processor's. [gui]
    static void SetSse2Probe(Sse2Probe probe);
    // The host automation flag: set while a VST parameter component applies
    // a value the host sent; the redraw components defer their redraws
    // meanwhile. Process-wide, false at start. [rt]
    static void SetHostAutomation(bool on);
    static bool IsHostAutomation();
    // While set, Redraw collects its areas and tells the host callback
    // (code 3) once per batch instead of repainting; the host shell of an
    // exported plug-in sets it. Every construction clears it. [gui]
    static void SetRedrawsCollected(bool collected);
    static bool AreRedrawsCollected();

    // ===== Compile operations (SynthCompile.cpp) =============================
    // Nothing while compile blocked is set or the schematic is held back
    // (IsHeld). With an audio output running,
    // RecompileRunning; else, in an exported product, CompileOwnSection.
    // [gui]
    void Compile(bool clearVoices);
    // Recompiles the running output's section; answers the new evaluation
    // stamp. [gui]
    int RecompileRunning(bool clearVoices);
    // Why the running output's section has no code after its last compile
    // (its message, such as "CInstASIOSoundOut::Compile> error: code>40000"
    // for code that does not fit its buffer); empty when the section runs
    // or no output runs. [gui]
    CString GetCompileFailure() const;
    // Lays out, builds and initialises the engine's own section in a new
    // root sound process and runs buffer B once. [gui]
    void CompileOwnSection(bool clearVoices);
    // Rebuilds both buffers of the own section on the current root sound
    // process, once per key: nothing when the key is the last one. [gui]
    void CompileTapSection(int key);
    // The taps' parts of a section, also used by the audio outputs for
    // theirs: code of one stage, offsets from the running size, one lane's
    // data. (engine lock held) [any]
    void CompileMonoTaps(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code);
    void CompileMonoTapsInit(int stamp, int& size);
    void BindMonoTaps(int stamp, CSoundProcess* process, int lane);
    void CompileGraphTaps(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code);
    void CompileGraphTapsInit(int stamp, int& size);
    void BindGraphTaps(int stamp, CSoundProcess* process, int lane);
    // Under the engine mutex: every wireless output detaches its partners,
    // then every one relinks. [gui]
    void Relink();
    // Code buffers A (per block) and B (initialisation) of the own section.
    // [rt]
    BYTE* GetCodeBufferA() const { return m_codeA.As<BYTE>(); }
    BYTE* GetCodeBufferB() const { return m_codeB.As<BYTE>(); }

    // ===== Audio start and stop, sample rate (SynthAudio.cpp) ===============
    // One device family runs at a time: starting one stops the other. The
    // four starts and stops do nothing in a plug-in product; they take the
    // graph mutex and do their device work, and every change of the audio
    // state, under the engine mutex. A start whose device does not run
    // leaves the audio state 0 and clears the selection of the component
    // that asked. Neither starts anything once a schematic held back is
    // loaded (IsHeldOnceLoaded).
    // Starts the driver selected in the ASIO In (fromInput, when there is
    // one) or in the ASIO Out, drives this engine's ASIO components and has
    // the other component select the same driver; a driver that does not
    // start is reported. [gui]
    void StartAsio(bool fromInput);
    // Starts the stream on the Direct Sound Out's device; a device that does
    // not open is reported by its name once the locks are released (the
    // host's own reports of it are not shown). [gui]
    void StartDirectSound();
    // A schematic held back (IsHeld) whose load has ended. While it loads,
    // a stored device selection may still start its device, silent as
    // nothing is compiled: the load itself tells in the end whether the
    // schematic runs, and stops the device when it stays held (CEXEDoc).
    // [gui]
    bool IsHeldOnceLoaded() const { return IsHeld() && m_bLoaded; }
    // Stop the running family; nothing while the other one runs, or none.
    // clearSelection clears the device selection of its components. [gui]
    void StopAsio(bool clearSelection);
    void StopDirectSound(bool clearSelection);
    // Stores a new rate and tells every sample-rate listener in list order;
    // false, telling nobody, when it is the current one. [gui]
    bool SetSampleRate(int rate);
    // SetSampleRate with the ASIO driver's rate truncated while ASIO runs,
    // the DirectSound stream's while that runs, else 44100; a device rate
    // that is not a positive finite number (that fits an int) is not
    // applied. [gui]
    bool ApplyDriverSampleRate();
    // Shows "CSynth::AllSampleRateChanged> sampleRate=%f"; off the GUI
    // thread the box is queued and the call returns at once; on an audio
    // thread (a driver's callback) the same text goes through the audio
    // report ring, to be shown when the GUI thread drains it. [rt]
    static void AllSampleRateChanged(double rate);
    // The diagnostic mode: on while the "Internal" setting holds
    // CAppSettings::kInternalAccessValue, read whenever audio starts. While
    // it is on, every render block first calls OnAudioBlockInternal(frames)
    // and OnAudioBlockInternal2 of every hosted plug-in. Set [gui], read
    // [rt].
    void SetDiagnosticMode(bool on) { m_diagnosticMode.store(on, std::memory_order_relaxed); }
    bool IsDiagnosticMode() const { return m_diagnosticMode.load(std::memory_order_relaxed); }

    // ===== Render and CPU load (AudioRender.cpp) ============================
    // Fills sampleCount 16-bit samples (interleaved stereo, sampleCount / 2
    // frames) for the DirectSound stream: silence while audio is paused (no
    // lock), while the engine mutex stays busy past a quarter of the block
    // (counted as dropped) or without a Direct Sound Out rendering;
    // measures the CPU load of every block with frames that it rendered or
    // silenced under the lock. [audio]
    void RenderDirectSound(int sampleCount, short* buffer);
    // Folds one block's load (percent of the block's duration) into the
    // mean of the current window and publishes the mean once the window
    // holds half a second of blocks; (0, 0) publishes -1.0 (no measurement)
    // and starts a new window. A block of no duration, or a load that is not
    // a finite number, is not measured. The device components send (0, 0)
    // when they lose their device. [audio] or [gui]
    void UpdateCpuLoad(float load, float blockSeconds);

    // ===== Small operations ================================================
    float GetSampleRate() const { return float(m_sampleRate.Load()); } // [rt]
    WORD GetFileVersion() const { return m_fileVersion; }              // [any]
    // CAfterLoadBase::Fire on every after-load component in list order.
    // [gui]
    void TriggerAfterLoad();
    // CPresetManagerBase::SendProgramState(1) on every preset manager, with
    // the redraw depth raised meanwhile. [gui]
    void ReevaluatePresetManagers();
    // A new shared-module id: the counter, then incremented; once the
    // counter has wrapped, the next id that no module of the engine's tree
    // carries (0 when every id is taken). [gui]
    WORD NewInstId();
    // Whether a MIDI In takes the PC keyboard. [gui]
    bool HasPcKeyboardMidi() const { return m_pPcKeyboardMidiIn != nullptr; }

    // ===== MIDI input (MidiDevices.cpp) ======================================
    // A channel message (command 128, 144, ...; channel 0-15) from input
    // device `deviceIndex`: to the MIDI In that selected the device, with
    // the channel counted from 1; nothing when none did or the schematic is
    // held back. [midi] (graph lock held)
    void OnMidiIn(int deviceIndex, int status, int channel, int data1, int data2);

    // ===== The PC keyboard as a MIDI source (PcKeyboard.cpp) =================
    // The schematic window's key messages: virtual-key code, repeat count
    // and the message's flags. Every key goes to the key-down (key-up)
    // listeners in list order. Outside a plug-in product, the 25 note keys
    // (by physical position, through the scan code) send one note-on per
    // press (144, velocity 127, the "PC Kekbd MIDI Channel" setting as
    // stored) and the note-off (128) at the key-up: first to the XMIDI In
    // with a new evaluation stamp, then to the MIDI In that takes the PC
    // keyboard. A code outside 0-255 reaches the listeners only. Takes the
    // graph mutex. [gui]
    void OnKeyDown(UINT keyCode, UINT repeatCount, UINT flags);
    void OnKeyUp(UINT keyCode, UINT repeatCount, UINT flags);
    // Called by the schematic window when it loses the focus: sends the
    // note-off of every held note key to the same targets and clears every
    // key-down flag, since the key-ups will go to another window. Takes the
    // graph mutex. [gui]
    void ReleaseHeldKeys();
    bool IsAudioPaused() const { return m_audioPaused.load(std::memory_order_relaxed); } // [rt]
    void SetAudioPaused(bool paused) { m_audioPaused.store(paused, std::memory_order_relaxed); } // [any]
    // The load the audio path published, -1.0 while there is none. [any]
    float GetCpuLoad() const { return m_cpuLoad.load(std::memory_order_relaxed); }

    // ===== The schematic window (SynthView.cpp); nothing without a window
    // or, for the first, without a shown module. [gui], except where said.
    void AttachViewToModule(CWnd* view, float zoom, int scrollX, int scrollY);
    // Leaves the shown module (its connectors arranged, its windows
    // destroyed), updates the scroll memory and shows the module.
    void ShowModule(CInstModuleBase* module, CWnd* view, float zoom, int scrollX, int scrollY);
    // The same for the parent of a component, which is remembered as the
    // return-to component.
    void ShowModuleOf(CInstBase* component, CWnd* view, float zoom, int scrollX, int scrollY);
    // Repaints the connector strips of a component whose connectors
    // changed, with their links, at once; with refreshNavigator and a
    // "Navigator Updates" setting below 2, the navigator too (deferred when
    // the setting is 1).
    void RepaintInst(CInstBase* component, bool refreshNavigator);
    // Only the GUI thread calls the window: called on another thread (the
    // MIDI input thread, a worker) once the window layer runs, the request
    // waits in the engine (an equal request waiting already is not added
    // again) and work posted to the GUI thread carries out every waiting
    // request. Takes the graph mutex. [any]
    void Redraw(const CRedrawRequest& request);
    // Redraws the window pixels of a region given in grid units of a
    // component's box, with the zoom and view origin of its module. [any]
    // (graph lock held)
    void RedrawRegion(CInstBase* component, const Gdiplus::Region& region);
    void CaptureMouse();
    // The window the front panel's in-place edit boxes are children of: the
    // alternative parent window when one is set, else the engine's window;
    // null when there is neither. [gui]
    CWnd* GetEditBoxParent() const;
    // A press ended: the captured component, when there still is one, is
    // forgotten, a drag it holds ends without its release (AbandonDrag) and
    // the release goes up its input 0. [gui]
    void EndMouseCapture();
    // Gives the window's capture back (a drag that CaptureMouse began ends).
    // [gui]
    void ReleaseMouse();
    // The areas collected while redraws are collected, and whether the
    // whole window was asked for; both are emptied.
    void TakePendingRedraws(std::vector<Gdiplus::Rect>& areas, bool& all);

    // ===== Host callback (exported plug-in) ================================
    void SetHostCallback(HostCallback callback, intptr_t user);
    // Code 0 with a null argument; in an exported product. [any]
    void HostNotify();
    // Code 5 when a program switch pauses the audio, 6 when it resumes it,
    // with a null argument; in an exported product. [any]
    void HostProgramSwitch(bool starting);
    // Code 1 with pointers to (status, channel - 1, data1, data2); in a
    // plug-in only. [any]
    void HostSendMidi(int status, int channel, int data1, int data2);
    // Code 2 with pointers to (index, value); in a plug-in only. [any]
    void HostAutomateParameter(int index, float value);

    // ===== Members the components and the shell read and write ============
    // Devices, set by the device components themselves (under the engine
    // mutex, since the audio path reads them).
    CAsioSoundInBase* m_pAsioIn = nullptr;
    CAsioSoundOutBase* m_pAsioOut = nullptr;
    CDirectSoundOutBase* m_pDirectSoundOut = nullptr;
    // Entry i: the component that selected MIDI device i.
    std::array<CMidiInBase*, kMidiDeviceSlots> m_midiInUsers{};
    std::array<CMidiOutBase*, kMidiDeviceSlots> m_midiOutUsers{};
    // The MIDI In on which "PC Keyboard" is selected.
    CMidiInBase* m_pPcKeyboardMidiIn = nullptr;
    // One flag per virtual-key code, set while the key is held.
    std::array<BYTE, 256> m_keyDown{};
    // The window showing the engine's schematic; set by the view.
    CSchematicViewBase* m_pSchematicWnd = nullptr;
    // The alternative parent window (the Custom Dialog's dialog sets it while
    // it shows): the Edit Control opens its box there instead of in the
    // engine's window, and its changes then leave the navigator alone. Null
    // by default. [gui]
    CWnd* m_pAltParentWnd = nullptr;
    // The modal dialog of a Custom Dialog component, null otherwise;
    // invalidated first by every Redraw.
    CCustomDialogBase* m_pCustomDialog = nullptr;
    // The editor that holds the engine's document; null by default and
    // always in an exported program. [gui]
    CEditorHostBase* m_pEditorHost = nullptr;
    // The front-panel component holding the mouse capture of a drag.
    CInstBase* m_pMouseCaptureInst = nullptr;
    // Cleared by the document while it loads a schematic.
    BYTE m_bLoaded = 1;
    // While set, Compile does nothing.
    BYTE m_bCompileBlocked = 0;
    // Raised by a preset manager around a switch made without the voice
    // reset; VST parameter components announce nothing meanwhile.
    int m_programSwitchDepth = 0;
    // Module GUIs paint their cached pictures while it is set.
    BYTE m_bCachedPainting = 0;
    // The Bitmap component stores pool indices while it is set (always).
    BYTE m_bPooledImages = 1;
    // The "Save SSE with plugin" setting while an export saves.
    BYTE m_bSaveCompiledCode = 0;
    // The schematic's file, empty in an exported product.
    CString m_schematicPath;
    // The images of this engine's components.
    CBitmapPool m_bitmapPool;
    // The argument (ecx) of the own section's initialisation code.
    int m_ownSectionArg = 0;

private:
    // The construction steps both constructors share. [gui]
    void Build();

    friend class CSoundProcess;

    // The running output with its device selected: 2 (ASIO), 1
    // (DirectSound) or 0 when none. [any]
    int RunningOutput() const;
    // The engine whose start put the audio state at running, null while it
    // is stopped. (engine lock held)
    static const CSynth* GetAudioEngineNoLock();
    // When this engine's start runs the device family, stops its device and
    // the audio state (SynthAudio.cpp): the destructor's, so that the next
    // engine's start finds audio stopped and compiles. (engine lock held)
    void StopOwnAudioNoLock();
    // Steps of the full compiles (SynthCompile.cpp); (engine lock held).
    // Detach and clear as asked, a new stamp, the poly sections' voice data
    // from the header on; answers the stamp.
    int BeginFullCompileNoLock(bool clearVoices, int& size);
    // Writes both buffers; false, neither run, when they do not fit.
    bool BuildOwnSectionNoLock(int stamp, BYTE* dataBlock, pf::SectionCodeWriter& codeA,
                               pf::SectionCodeWriter& codeB);
    static void CompileTaps(const std::vector<CStreamTapBase*>& taps, int stamp, BYTE* dataBlock,
                            int stage, pf::CodeSink& code);
    static void AllocateTapOffsets(const std::vector<CStreamTapBase*>& taps, int stamp, int& size);
    static void BindTaps(const std::vector<CStreamTapBase*>& taps, int stamp, CSoundProcess* process,
                         int lane);
    void CollectRetiredProcessesNoLock();
    // Sends a PC-keyboard note (144 or 128, velocity 127) to the XMIDI In
    // and the PC-keyboard MIDI In. (graph lock held)
    void SendKeyboardNote(int status, int note);
    // View steps (SynthView.cpp).
    void LeaveShownModule();
    void EnterModule(CInstCustom* module, CWnd* view, float zoom, int scrollX, int scrollY);
    void RefreshNavigatorIfAsked(bool asked);
    // A request made off the GUI thread: kept, and work posted to the GUI
    // thread to carry out what waits. (graph lock held) [any]
    void PostRedrawNoLock(const CRedrawRequest& request);
    // Carries out the waiting requests. [gui]
    void RunPostedRedraws();

    // Lists, in the order of the engine's record.
    CInstPtrArray m_voiceAllocators;
    std::vector<CPresetManagerBase*> m_presetManagers;
    int m_compileKey = -1;
    BYTE m_bRedrawAllPending = 0;
    std::vector<Gdiplus::Rect> m_pendingRedraws;
    // Requests made off the GUI thread, waiting for it. (graph lock held)
    std::vector<CRedrawRequest> m_postedRedraws;
    // False once the engine is going; work posted to the GUI thread reads
    // it first. Written and read under the graph mutex.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::atomic<bool> m_audioPaused{false};
    CInstPtrArray m_debugInsts;
    BYTE m_bDebugPresent = 0;
    std::vector<CAfterLoadBase*> m_afterLoadInsts;
    std::vector<CStreamTapBase*> m_monoTaps;
    std::vector<CStreamTapBase*> m_graphTaps;
    std::vector<CKeyListenerBase*> m_keyUpInsts;
    std::vector<CKeyListenerBase*> m_keyDownInsts;
    // The components in a drag; changed and read on the GUI thread.
    std::vector<CDragHolderBase*> m_dragHolders;
    pf::Relaxed<int> m_sampleRate{44100};
    WORD m_fileVersion = kFileVersion;
    CInstPtrArray m_displayTaps;
    CInstPtrArray m_vstPlugins;
    CInstPtrArray m_voiceSources;
    CInstPtrArray m_polySections;
    CInstPtrArray m_samplePositionInsts;
    CInstPtrArray m_sampleRateInsts;
    CSoundProcess* m_pRootSoundProcess = nullptr;
    std::vector<CSoundProcess*> m_soundProcesses;
    CSoundProcess* m_pRetiredProcesses = nullptr; // linked through the processes
    CInstPtrArray m_vstInputs;
    CInstPtrArray m_monoOuts;
    std::vector<float*> m_ownSectionOffsets;
    pf::LowBuffer m_codeA;
    pf::LowBuffer m_codeB;
    CInstCustom* m_pRootModule = nullptr;
    CInstCustom* m_pShownModule = nullptr;
    CInstBase* m_pReturnTo = nullptr;
    int m_scrollMemory = -1;
    CWnd* m_pLastView = nullptr; // the window of the last view attachment
    HostCallback m_hostCallback = nullptr;
    intptr_t m_hostUser = 0;
    // The CPU load of the audio path: running mean, seconds accumulated,
    // measurements in the window, published load.
    std::atomic<float> m_cpuMean{0.0f};
    std::atomic<float> m_cpuSeconds{0.0f};
    std::atomic<int> m_cpuCount{0};
    std::atomic<float> m_cpuLoad{-1.0f};
    std::atomic<bool> m_diagnosticMode{false};
    WORD m_sharedIdCounter = 1;
    BYTE m_bSharedIdWrapped = 0;
};
