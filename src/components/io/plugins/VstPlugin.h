// CInstVstPlugin (140): a VST 2 plug-in in a schematic.
//
// The component loads the plug-in through a CVstPluginHost, grows one Mono
// input per plug-in input channel and one Mono output per output channel
// (with a Midi input when the plug-in takes MIDI and a Midi output when it
// sends it), queues the MIDI that reaches it for the next block, and keeps
// the plug-in's state chunk in the schematic.
//
// Audio passes through rings of 4,096 floats: the component's generated
// code copies lane 0 of every input into the input rings and lane 0 of the
// output rings into its outputs, one position per sample; before the
// engine runs a block's section it has the component run the plug-in over
// the positions the previous block collected, so the plug-in's audio is one
// block late. The engine makes that call only in its diagnostic mode. The
// rings and the position cell live in low memory, since the code holds
// their addresses; they go with the engine's next compile once the
// component is deleted.
//
// Threads: loading, pins, drawing, saving and the parameter and capability
// pulls run on the GUI thread; MIDI is queued by whichever thread delivers
// it and taken by the audio thread, both under the engine mutex. What the
// plug-in sends back (MIDI, display updates, automation) may come on the
// audio thread inside a block: it goes into a fixed ring that the GUI thread
// drains and sends down the graph under the graph mutex. From any other
// thread it is sent at once under the graph mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"
#include "devices/PluginHostRecords.h"
#include "devices/VstDialogs.h"
#include "devices/VstPluginHost.h"
#include "platform/vst/VstAbi.h"
#include "core/graph/SystemReach.h"

class CSynth;

class CInstVstPlugin : public CInstDynBase2, public CVstHostOwner, public CVstEditorOwner,
                  public pf::Reaches<pf::SystemReach::kPlugIns> {
public:
    static constexpr int kMaxEvents = 64;     // MIDI events handed over per block
    static constexpr int kRingSize = 4096;    // samples per ring
    static constexpr int kChunkFrames = 256;  // the block size the plug-in was told
    static constexpr int kMaxChannels = 32;   // plug-in channels and stored connector counts
    static constexpr int kOutgoingSize = 256; // what the plug-in sends, waiting for the GUI thread

    // With a root: enters the engine's hosted plug-ins and sample-rate
    // listeners. [gui]
    CInstVstPlugin(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Leaves the engine's lists (engine mutex) before the host goes, so the
    // audio thread never runs a plug-in being unloaded; the editor dialog
    // goes before the host too, closing the editor on a loaded plug-in. [gui]
    ~CInstVstPlugin() override;

    // ===== Slots of CInstBase, in slot order ================================
    // The box at the grid position, then the caption above it. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // The box: shadow, grey body, the caption in the image area, the pins. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override; // [gui]
    // A left press: the copy message after a failed load; without a plug-in
    // the selection dialog; else the editor. Nothing while the schematic is
    // held back. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // True inside the image area (grid squares from the position). [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // The chunk into the pending chunk, the name and the two counts, then a
    // load by name; placeholders when it fails. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    // The plug-in's chunk (or the pending one), name and connector counts. [gui]
    void SaveData(CArchive& archive) override;
    // Hands the queued MIDI over, then runs the plug-in over the frames the
    // rings collected, in chunks of at most 256. (engine lock held) [audio]
    void OnAudioBlockInternal(int frames) override;
    // The number of display updates the plug-in asked for. [any]
    int R2L_GetInt(int stamp, short index) override;
    bool R2L_GetVstCanDo(int stamp, CString capability, short index) override; // [any]
    // The parameter record refilled for the index. [any]
    CVstParamInfo* R2L_GetVstParamName(int stamp, int parameter, short index) override;
    // Up every audio input (not the Midi one), then this component into the
    // list; once per visit. (engine lock held) [any]
    void R2L_SetDataBase(int visitKey, CInstPtrArray* list, short index) override;
    // Queues a MIDI event for the next block; past 64 events it is
    // dropped. [midi]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    void UnlinkAll() override; // leaves the engine's lists [gui]
    void RelinkAll() override; // enters them again [gui]
    CString GetTypeName() override;
    CString GetHelpText() override;
    // Tells the plug-in the engine's new rate. [gui]
    void OnSampleRateChanged() override;

    // ===== CVstHostOwner ====================================================
    void SendPluginMidi(int status, int channel, int data1, int data2) override; // [any]
    void OnUpdateDisplay() override;                                             // [any]
    // Sends the new value down every output as L2R_SetVstParameter. [any]
    void OnPluginAutomate(int index, float value) override;
    double HostSampleRate() const override; // [gui]

    // ===== CVstEditorOwner ==================================================
    CVstPluginHost* GetPluginHost() const override { return m_pHost.get(); } // [gui]

    // ===== Own operations ===================================================
    // Loads plug-in `name` from the plug-ins folder: pins, rings, code. The
    // message "Failed to load the VST plugin:\n %s" on failure; false and
    // nothing loaded, silently, while the schematic is held back (a stored
    // plug-in then stands as a failed load, with its placeholder pins). [gui]
    bool LoadPlugin(const CString& name);
    // Sends what the plug-in sent from the audio thread down the graph. [gui]
    void DrainOutgoing();

    CVstPluginHost* GetHost() const { return m_pHost.get(); }
    // The editor dialog; null until the editor was first shown. [gui]
    CDlgVstGui* GetEditorDialog() const { return m_pEditor.get(); }
    float GetImageHeight() const { return m_imageHeight; }
    const CString& GetPluginName() const { return m_pluginName; }
    const CString& GetBoxCaption() const { return m_boxCaption; }
    bool HasLoadFailed() const { return m_bLoadFailed; }
    int GetMidiOutIndex() const { return m_midiOutIndex; }
    int GetPendingEventCount() const { return m_pendingEvents; } // (engine lock held)

private:
    // One thing the plug-in sent on the audio thread.
    struct SOutgoing {
        enum Kind : uint8_t { kMidi, kDisplay, kAutomate };
        Kind kind = kMidi;
        int16_t a = 0, b = 0, c = 0, d = 0; // MIDI: status, channel, data 1, data 2; automation: index
        float value = 0.0f;
    };
    // The ring position cell, addressed by the code.
    struct SPosition {
        uint32_t position;
    };

    CSynth* Engine() const { return m_pEngine; }
    void Register();
    void Unregister();
    // Pins, rings and text after a successful host load. [gui]
    void GrowPins();
    void AddInput(int type);
    void AddOutput(int type);
    void BuildText();
    // A failed stored load: Template pins for the stored counts. [gui]
    void AddPlaceholders(int inputs, int outputs);
    // Creates the editor dialog the first time, shows it, pictures the
    // editor once and sizes the image area from the picture. [gui]
    void ShowEditor();
    // The editor's picture, while the dialog holds an open editor. [gui]
    Gdiplus::Bitmap* EditorSnapshot() const;
    // Runs the plug-in over one chunk of the rings. (engine lock held) [audio]
    void ProcessChunk(int offset, int frames);
    // Sends one outgoing item down the graph. (graph lock held) [gui]
    void Deliver(const SOutgoing& item);
    // On the audio thread: into the ring and a drain posted once; else
    // delivered at once under the graph mutex. [any]
    void Send(const SOutgoing& item);
    void PostDrain();
    float* Ring(const std::unique_ptr<pf::EngineLowBlock>& block) const { return block->As<float>(); }

    CSynth* m_pEngine = nullptr;
    std::unique_ptr<CVstPluginHost> m_pHost;
    std::unique_ptr<CDlgVstGui> m_pEditor; // its window exists while it is set
    float m_imageWidth = 10.0f;
    float m_imageHeight = 6.0f;
    int m_pendingEvents = 0; // engine mutex
    // A VstEventList with room for every queued event.
    struct SEventBlock {
        int32_t eventCount;
        intptr_t reserved;
        pf::vst::VstEvent* events[kMaxEvents];
    };
    SEventBlock m_eventBlock{};
    std::array<pf::vst::VstMidiEvent, kMaxEvents> m_events{};
    std::vector<std::unique_ptr<pf::EngineLowBlock>> m_outputRings;
    std::vector<std::unique_ptr<pf::EngineLowBlock>> m_inputRings;
    int m_outputCount = 0;
    int m_inputCount = 0;
    pf::EngineLowBlock m_position;
    bool m_bRingsReady = false; // every ring and the position cell exist
    CString m_pluginName;
    CVstParamInfo m_paramInfo;
    CString m_boxCaption = "Load plugin...";
    bool m_bLoadFailed = false;
    int m_midiOutIndex = -1;
    std::vector<BYTE> m_pendingChunk;
    std::atomic<int> m_displayUpdates{0};
    // The channel pointers handed to the plug-in, one chunk at a time.
    std::array<float*, kMaxChannels> m_chunkInputs{};
    std::array<float*, kMaxChannels> m_chunkOutputs{};
    // Single producer (the audio thread, engine mutex held), single consumer
    // (the GUI thread).
    std::array<SOutgoing, kOutgoingSize> m_outgoing{};
    std::atomic<uint32_t> m_outgoingHead{0};
    std::atomic<uint32_t> m_outgoingTail{0};
    std::atomic<bool> m_drainPosted{false};
    // Read by posted drains, under the graph mutex, before they touch the
    // component; cleared by the destructor.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
