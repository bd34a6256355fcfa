#pragma once

// The host side of one VST 2 plug-in: loads its library, creates and opens
// the effect, forwards dispatcher calls and answers the plug-in's calls to
// the host through VstHostCallback.

#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/vst/VstAbi.h"
#include "platform/vst/VstLibrary.h"

#include <cstdint>

// What a host needs of the component that owns it. Every call may come on
// any thread the plug-in calls from, the audio thread included, so an owner
// queues there and never blocks.
class CVstHostOwner {
public:
    // A MIDI event the plug-in sent: status nibble, channel, two data bytes. [any]
    virtual void SendPluginMidi(int status, int channel, int data1, int data2) = 0;
    // The plug-in asks for its display to be redrawn. [any]
    virtual void OnUpdateDisplay() = 0;
    // The plug-in reports a parameter the user changed in its editor. [any]
    virtual void OnPluginAutomate(int index, float value) = 0;
    // The engine's sample rate, given to the plug-in at load. [gui]
    virtual double HostSampleRate() const = 0;

protected:
    ~CVstHostOwner() = default;
};

class CVstPluginHost : public CObject {
public:
    // Load's answers.
    static constexpr int kLoaded = 0;
    static constexpr int kLibraryFailed = -1;
    static constexpr int kNoEntry = -2;
    static constexpr int kNoEffect = -3;

    explicit CVstPluginHost(CVstHostOwner* owner);
    // Suspends and closes the effect and unloads the library. [gui]
    ~CVstPluginHost() override;

    // The effect's dispatcher answer, 0 without an effect. [any]
    virtual intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);

    // Loads the library at path (a full path), creates, opens and resumes
    // its effect at the owner's sample rate; kLoaded or a failure code, with
    // nothing held after a failure. [gui]
    int Load(const char* path);
    // Sends the new rate to a loaded effect, suspended around the change. [gui]
    void SetSampleRate(double rate);

    // The effect's answer to "can do" for the feature text is positive. [any]
    bool CanDo(const char* feature);
    bool CanReceiveMidi() { return CanDo("receiveVstMidiEvent"); }
    bool CanSendMidi() { return CanDo("sendVstMidiEvent"); }

    // One of the effect's texts (opcodes 6, 7, 8, 45) read through a zeroed
    // 256-byte buffer that is always terminated, whatever the plug-in wrote. [any]
    CString DispatchText(int32_t opcode, int32_t index);

    // Passes the plug-in's display-update request to the owner; answers 1. [any]
    intptr_t OnUpdateDisplay();

    bool IsLoaded() const { return m_loaded != 0; }
    bool IsSynth() const { return m_isSynth != 0; }
    int GetInputCount() const { return m_inputCount; }
    int GetOutputCount() const { return m_outputCount; }
    pf::vst::VstEffect* GetEffect() const { return m_effect; }
    CVstHostOwner* GetOwner() const { return m_owner; }
    // The effect's own name, or the library's file name when it gives none.
    const CString& GetEffectName() const { return m_effectName; }
    // The plug-in reads the record without a lock; the owner advances the
    // sample position from its block operation. [audio]
    pf::vst::VstTimeInfo& GetTimeInfo() { return m_timeInfo; }

private:
    void Unload();
    void OpenEffect(double rate);
    void SendSampleRate(double rate);

    pf::vst::Library m_library;
    pf::vst::VstTimeInfo m_timeInfo;
    uint8_t m_loaded = 0;
    uint8_t m_isSynth = 0;
    int32_t m_inputCount = 0;
    int32_t m_outputCount = 0;
    pf::vst::VstEffect* m_effect = nullptr;
    CVstHostOwner* m_owner;
    CString m_effectName;
};

// The host callback handed to every plug-in's "main". The host is the
// effect's user field; an effect without one is answered as having no host. [any]
intptr_t VstHostCallback(
    pf::vst::VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
