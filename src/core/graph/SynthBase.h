// CSynthBase: what the component graph needs of its engine root.
//
// The engine root of a schematic is the application shell's `CSynth`, which
// derives from this class. Every component reaches it through
// CInstBase::GetRoot (null outside an engine); code above the core that
// needs the rest of the engine casts the answer to CSynth.
//
// The base holds the engine's members that the graph itself reads or writes
// (evaluation stamps, trigger fan-out depth, redraw suspension, the
// registered load progress, the registered-component and wireless-output
// lists and the flags and pointers of the module and editor code) and
// declares the engine operations that the graph calls, which the shell
// implements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/graph/EngineServices.h"
#include "core/graph/RelaxedAtomic.h"
#include "core/graph/ValueRecords.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInstModuleBase;
class CSchematicViewBase;

// ---------------------------------------------------------------------------
// CLoadProgressBase: the progress record of one load or save pass
// (CLoadProgress derives from it), registered with the engine root while the
// pass runs. Every module and component record reader and writer steps it
// first and returns at once once it is cancelled.
class CLoadProgressBase {
public:
    virtual ~CLoadProgressBase() = default;

    // Advances the position by one; may let waiting window messages run.
    // [gui]
    virtual void Step() = 0;

    // Set by the Cancel button of an export's progress dialog.
    BYTE m_cancelled = 0;
};

namespace pf {

// The eleven counters of CSynth::GetSchematicStats.
using SchematicStats = std::array<int32_t, 11>;

// The stamp counter of components outside any engine: one for the process,
// starting at 0; answers its value, then increments it. [any]
int NextProcessCallId();

} // namespace pf

class CSynthBase : public CObject {
public:
    ~CSynthBase() override;
    CSynthBase(const CSynthBase&) = delete;
    CSynthBase& operator=(const CSynthBase&) = delete;

    // The record the engine was built with; null when it reads the
    // program's. [any]
    const pf::EngineServices* GetOwnServices() const
    {
        return m_services ? &*m_services : nullptr;
    }

    // ----- Evaluation stamps
    // The counter's value, then increments it; the first stamp of an engine
    // is 0 and the counter wraps silently. No other code writes it. [any]
    int NextCallId() { return int(m_callId.FetchAdd(1)); }

    // ----- Trigger fan-out: raised while an output sends one trigger down
    // more than one link. [any]
    void RaiseFanOutDepth() { m_fanOutDepth.FetchAdd(1); }
    // Lowers the depth by one when it is above zero.
    void LowerFanOutDepth();
    int GetFanOutDepth() const { return m_fanOutDepth; }

    // ----- Holding back a schematic that the user has not trusted: while
    // held, no trigger is delivered, nothing is compiled or run, no audio or
    // MIDI device starts for the engine and the components that reach
    // outside the program (programs, files, databases, plug-ins, user
    // machine code) do nothing. Set before the load of a schematic from
    // elsewhere, lifted once the user trusts it. Read [any], set [gui].
    bool IsHeld() const { return m_held; }
    void SetHeld(bool held) { m_held = held; }

    // ----- The cuts of graph walks the user was told of (core/graph
    // LinkWalk_p.h), one bit each: true the first time a cut is asked
    // about, so that each is told once per engine. [any]
    bool TellsWalkCut(BYTE cut) { return !m_toldWalkCuts.Any(cut) && (m_toldWalkCuts.FetchSet(cut) & cut) == 0; }

    // ----- The name the user knows the engine's schematic by: the name of
    // its file (of the program, for a program's own package); empty for a
    // new schematic. It names the top module, which has no caption of its
    // own, in messages. [gui]
    const CString& GetDocumentName() const { return m_documentName; }
    void SetDocumentName(const CString& name) { m_documentName = name; }

    // ----- Redraw suspension (the preset re-evaluation depth): while the
    // depth is above zero the engine does not repaint. [gui]
    void RaiseRedrawSuspension() { ++m_redrawSuspension; }
    void LowerRedrawSuspension() { --m_redrawSuspension; }
    int GetRedrawSuspension() const { return m_redrawSuspension; }

    // ----- The progress record of the pass in progress, null otherwise;
    // the record registers and unregisters itself. [gui]
    CLoadProgressBase* GetLoadProgress() const { return m_pLoadProgress; }
    void SetLoadProgress(CLoadProgressBase* progress) { m_pLoadProgress = progress; }

    // ----- Registered components (wireless links and host-state
    // components). Register appends without a test for duplicates;
    // Unregister removes every occurrence. Both refuse null with false. [gui]
    bool RegisterInst(CInstBase* inst);
    bool UnregisterInst(CInstBase* inst);
    const CInstPtrArray& GetRegisteredInsts() const { return m_registeredInsts; }

    // ----- Wireless outputs built with this root, in creation order. Add
    // appends; Remove removes every occurrence. [gui]
    void AddWirelessOutput(CInstBase* output);
    void RemoveWirelessOutput(CInstBase* output);
    const CInstPtrArray& GetWirelessOutputs() const { return m_wirelessOutputs; }

    // ----- The engine's one component of each id that exists once per engine
    // (XMIDI In 6, XLeft Out 9, XRight Out 10), registered by the component;
    // null for every other id and while there is none. [gui]
    CInstBase* GetOnePerEngineHolder(short typeId) const;

    // ----- Components going away. Every component's destructor tells every
    // living engine root, so that no root keeps a pointer to it; the base
    // forgets the mouse owner module. A root overrides this to forget its
    // own pointers and calls the base. Components are destroyed under the
    // graph mutex, which also guards the list of living roots. [gui]
    virtual void OnInstDestroyed(CInstBase* inst);
    static void NotifyInstDestroyed(CInstBase* inst);

    // ----- Engine operations the shell implements
    // The root module that the engine owns, and the module whose content the
    // schematic window shows. [gui]
    virtual CInstModuleBase* GetRootModule() const = 0;
    virtual CInstModuleBase* GetShownModule() const = 0;
    // The schematic window showing this engine's graph, null when none. [gui]
    virtual CSchematicViewBase* GetSchematicView() const = 0;
    // Under the engine mutex: every wireless output detaches its partners,
    // then every one relinks, both in list order. [gui]
    virtual void RelinkWireless() = 0;
    // Nothing while the program-change flag is set; otherwise, under the
    // engine mutex: relink wireless, reset the voice allocators, refresh the
    // shown module's components, as asked. [gui]
    virtual void OnSchematicChanged(bool resetVoices, bool relinkWireless, bool refresh) = 0;
    // Resets the note tables of the voice allocators and recompiles while
    // audio runs. (engine lock held) [gui]
    virtual void ResetVoiceAllocators() = 0;
    // Zeroes the counters and collects them over the root module. [gui]
    virtual void GetSchematicStats(pf::SchematicStats& stats) = 0;
    // Toggles the PC keyboard entry of the MIDI In that has it selected, or
    // selects it on the first MIDI In. [gui]
    virtual void TogglePcKeyboardMidi() = 0;
    // Repaints an area of the schematic window (pixels; null: all of it);
    // nothing while redraws are suspended. Only the GUI thread calls the
    // window: the engine carries a call from another thread over. [any]
    virtual void Redraw(const Gdiplus::Rect* area) = 0;
    // Makes a module, or the module holding a component, the shown one. [gui]
    virtual void ShowModule(CInstModuleBase* module) = 0;
    virtual void ShowModuleOf(CInstBase* component) = 0;

    // ----- Members the module, wireless and editor code read and write on
    // the GUI thread
    // Set by the exporters around SaveBin: the content save leaves out
    // modules whose module flags have bit 1 set.
    BYTE m_bExporting = 0;
    // Set by the schematic editor around one drawing pass: modules draw no
    // wireless emblem, properties button or pins.
    BYTE m_bDecorationsOff = 0;
    // Set by a Preset Manager while it switches programs.
    BYTE m_bProgramChange = 0;
    // The module passing a mouse record of kind 0, 5, 7 or 8 to its panel.
    CInstModuleBase* m_pMouseOwnerModule = nullptr;
    // The Ref component through which the shown module is seen (null when
    // none) and the base index into its state items (-1 when none).
    CInstBase* m_pCurrentReference = nullptr;
    int m_itemBase = -1;
    // The engine's XMIDI In, XLeft Out and XRight Out, registered by them.
    CInstBase* m_pXMidiIn = nullptr;
    CInstBase* m_pXLeftOut = nullptr;
    CInstBase* m_pXRightOut = nullptr;
    // The module exported last and the path of that export; a module's
    // destructor clears the pointer when it names that module.
    CInstModuleBase* m_pLastExportedModule = nullptr;
    CString m_lastExportPath;

protected:
    // Without a record the engine reads the program's services; with one,
    // its own (EngineServices.h). [gui]
    CSynthBase();
    explicit CSynthBase(const pf::EngineServices& services);

private:
    pf::Relaxed<uint32_t> m_callId{0};
    pf::Relaxed<int> m_fanOutDepth{0};
    pf::Relaxed<bool> m_held{false};
    pf::RelaxedBits<BYTE> m_toldWalkCuts{0};
    int m_redrawSuspension = 0;
    CString m_documentName;
    CLoadProgressBase* m_pLoadProgress = nullptr;
    CInstPtrArray m_registeredInsts;
    CInstPtrArray m_wirelessOutputs;
    std::optional<pf::EngineServices> m_services;
};
