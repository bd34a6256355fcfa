// CPluginShell: one instance of an exported plug-in in a host. It owns an
// engine of its own with the schematic of the package appended to the
// plug-in's file, and answers the host through the VST 2 record it hands
// out: audio blocks through the engine's host-output section, the Preset
// Manager's parameters and programs, the host's transport.
//
// Threads: the host's GUI thread makes, opens and closes the instance and
// sends it the dispatcher's other calls, which walk the graph under the
// graph mutex. The parameter calls come from any of the host's threads and
// take no lock (CPluginParameters). Process runs on the host's audio
// thread: it reads the engine's lists under the engine mutex with a bounded
// wait (silence past it), never allocates, never waits on the GUI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/plugin/PluginRuntime.h"
#include "app/plugin/PluginTransport.h"
#include "platform/vst/VstAbi.h"

class CInstPresetManager;
class CInstVstParamBase;
class CPluginDocument;
class CPluginEditor;
class CPluginMidiQueue;
class CPluginParameters;

class CPluginShell {
public:
    // The instance for the plug-in file at `path`; null when the file holds
    // no plug-in package or its schematic cannot be loaded. [gui]
    static CPluginShell* Create(const std::string& path, pf::vst::HostCallback host);
    ~CPluginShell();
    CPluginShell(const CPluginShell&) = delete;
    CPluginShell& operator=(const CPluginShell&) = delete;

    pf::vst::VstEffect* Effect() { return &m_effect; }

    // The record's entries. [host's threads as above]
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
    void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
    void ProcessAccumulating(float** inputs, float** outputs, int32_t frames);
    void SetParameter(int32_t index, float value);
    float GetParameter(int32_t index);

    // The engine's call to the host (CSynth::HostCallback). [any]
    void OnEngineCall(int code, void* argument);

private:
    explicit CPluginShell(pf::vst::HostCallback host);
    bool Load(const std::string& path);
    void FillRecord();

    // The host's transport into the record before a block of `frames`; the
    // worker is woken when the schematic is to hear of a change. [audio]
    void ReadHostTransport(int32_t frames);
    // What the host's last blocks told, announced to the schematic (Timing
    // Info and the value components of the record), then a changed delay
    // to the host. [gui, the instance's workers; not holding the graph
    // mutex]
    void PassTransportOn();
    // Renders into `outputs` the `frames` that begin at frame `blockOffset`
    // of the host's block, silent when the engine is busy or paused.
    // [audio]
    void Render(float** inputs, float** outputs, int32_t frames, int32_t blockOffset);
    CInstPresetManager* Manager() const;
    CInstVstParamBase* Parameter(int32_t index) const;
    intptr_t ParameterText(int32_t opcode, int32_t index, char* text);
    void SetProgram(intptr_t program);
    intptr_t ProgramName(int32_t index, char* text);
    intptr_t GetChunk(void** data);
    intptr_t SetChunk(const void* data, intptr_t size);
    intptr_t TakeEvents(const pf::vst::VstEventList* events);
    void SendMidiToHost(const int* values);
    // The host's cells from the schematic's values. [graph mutex held]
    void ShowValues();
    void SetSampleRate(float rate);
    void SetBlockSize(int frames);
    // Passes a changed Delay Compensation to the host: the record's initial
    // delay, then audioMasterIOChanged. [gui, the instance's workers; not
    // holding the graph mutex]
    void ReportDelay();
    // The record takes the delay when it changed; true then. [graph mutex
    // held]
    bool TakeDelay();
    // The editor's calls: its rectangle, opening it in the host's window
    // and closing it. [gui]
    intptr_t EditorCall(int32_t opcode, void* pointer);
    // Whether the editor shows, for the record's editor-open cell. [gui]
    void SetEditorShown(bool shown);

    // What hosts ask while they scan and list the plug-in. [gui]
    intptr_t Category();
    intptr_t CanDo(const char* feature);
    intptr_t CanBeAutomated(int32_t index);
    intptr_t ParameterProperties(int32_t index, pf::vst::VstParameterProperties* properties);
    // Whether the schematic takes the host's MIDI, and sends it MIDI.
    // [graph mutex held]
    bool TakesMidi() const;
    bool SendsMidi() const;

    pf::vst::VstEffect m_effect{};
    pf::vst::HostCallback m_host;
    // Before the document: the engine needs the program's services.
    PluginRuntimeUse m_runtime;
    // After the run time, which starts the record's editor-open cell.
    CPluginTransport m_transport;
    std::unique_ptr<CPluginDocument> m_doc;
    // After the document: its worker goes first.
    std::unique_ptr<CPluginMidiQueue> m_midi;
    std::unique_ptr<CPluginParameters> m_parameters;
    std::string m_name;
    std::string m_vendor;
    int m_blockSize = 512;
    // The audio thread's scratch for the accumulating process: one
    // sub-block per output, made on the GUI thread.
    std::vector<float> m_scratch;
    std::vector<float*> m_scratchChannels;
    std::vector<char> m_chunk;
    // Made at the host's first editor call; goes before the document.
    std::unique_ptr<CPluginEditor> m_editor;
    bool m_editorShown = false;
};
