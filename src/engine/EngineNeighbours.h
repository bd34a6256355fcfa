// What the engine root (CSynth) and the sound processes ask of the
// components of the other folders: one small interface per role. A
// component class derives from CInstBase and from the interface of its role
// and registers itself with its engine (the Add and Remove operations and
// the device members of CSynth); the engine calls it through the interface
// and never includes a component folder.
//
// Roles and the components that take them:
//   CAsioSoundInBase      ASIO In (158)
//   CAsioSoundOutBase     ASIO Out (160)
//   CDirectSoundOutBase   Direct Sound Out (169)
//   CMidiInBase           MIDI In (144); its device items are the core's
//                         CSelectorItemsBase (item 0 is "PC Keyboard")
//   CMidiOutBase          MIDI Out (330)
//   CXMidiInBase          XMIDI In
//   CMidiToVoicesBase     Midi to Voices (365): the owner of voice processes
//   CAfterLoadBase        After Load
//   CKeyListenerBase      Key Down and Key Up
//   CDragHolderBase       Mouse Drag, Mouse DragA and the drag accumulators
//                         while they keep the Module GUI of a drag
//   CStreamTapBase        Mono to Float and Mono to Graph (233)
//   CSamplePositionBase   Sample Position (180)
//   CCustomDialogBase     the modal dialog of a Custom Dialog component
// Everything else the engine calls is a slot of CInstBase.
#pragma once

#include "platform/mfc/Types.h"

class CInstBase;
class CSoundProcess;

namespace pf {
class CodeSink;
}

// ---------------------------------------------------------------------------
// Audio device components: a list selector over the devices (or drivers) of
// one host, at most one item selected.
class CAudioDeviceBase {
public:
    virtual ~CAudioDeviceBase() = default;

    // The index of the selected device, -1 when none. [any]
    virtual int GetSelectedIndex() = 0;
    // Clears the selection without stopping anything; the engine calls it
    // when another device family takes over. [gui]
    virtual void ClearAudioDeviceSelection() = 0;
};

class CAsioSoundInBase : public CAudioDeviceBase {
public:
    // Selects the driver's item and fits the outputs to its input channels.
    // [gui]
    virtual void SelectDriver(int driverIndex) = 0;
    // Copies up to 16 driver input channels (floats, `frames` each) into
    // the data its outputs are read from. `position` is the host's running
    // sample counter. [audio] (engine lock held)
    virtual void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount,
                              int frames, int position) = 0;
};

class CAsioSoundOutBase : public CAudioDeviceBase {
public:
    // Selects the driver's item and fits the inputs to its output channels.
    // [gui]
    virtual void SelectDriver(int driverIndex) = 0;
    // Rebuilds the section above its inputs: offsets, stages, data.
    // (engine lock held) [gui]
    virtual void FullCompile() = 0;
    // Runs the section for the block and copies its channels into the
    // driver's output buffers; zeros while the engine's audio is paused.
    // [audio] (engine lock held)
    virtual void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount,
                              int frames, int position) = 0;
    // The process whose data block the section runs on. (engine lock held)
    // [any]
    virtual CSoundProcess* GetSoundProcess() = 0;
    // Why the last compile left the section without code (it plays
    // silence): the compile's message; empty when its code runs. [gui]
    virtual CString GetCompileFailure() { return CString(); }
    // Shows the messages a FullCompile under the caller's engine mutex kept
    // (a box must not wait for the user while the engine mutex is held);
    // called once the mutex is released. [gui]
    virtual void ReportCompileMessages() {}
};

class CDirectSoundOutBase : public CAudioDeviceBase {
public:
    // Rebuilds the section above its inputs. (engine lock held) [gui]
    virtual void FullCompile() = 0;
    // Runs the section for sampleCount / 2 frames and writes them as
    // interleaved 16-bit stereo; zeros while nothing is compiled. [audio]
    // (engine lock held)
    virtual void RenderBlock(int sampleCount, short* buffer) = 0;
    // The process whose data block the section runs on. (engine lock held)
    // [any]
    virtual CSoundProcess* GetSoundProcess() = 0;
    // As CAsioSoundOutBase's. [gui]
    virtual CString GetCompileFailure() { return CString(); }
    virtual void ReportCompileMessages() {}
};

// ---------------------------------------------------------------------------
// MIDI components
class CMidiInBase {
public:
    virtual ~CMidiInBase() = default;

    // Sends a message out of output 0 with a new stamp; the channel is
    // passed on as given (devices give it 1-based). [midi] or [gui]
    virtual void SendMidiMessage(int status, int channel, int data1, int data2) = 0;
    // Clears the item of an input device that could not be opened. [gui]
    virtual void DeselectDevice(int deviceIndex) = 0;
};

class CMidiOutBase {
public:
    virtual ~CMidiOutBase() = default;

    // Clears the item of an output device that could not be opened. [gui]
    virtual void DeselectDevice(int deviceIndex) = 0;
};

class CXMidiInBase {
public:
    virtual ~CXMidiInBase() = default;

    // Sends a message out of output 0 with the given stamp. [gui]
    virtual void SendMidiMessage(int stamp, int status, int channel, int data1, int data2) = 0;
};

// The owner of voice processes: told when a lane that carried one of its
// voices has become free. (engine lock held) [audio]
class CMidiToVoicesBase {
public:
    virtual ~CMidiToVoicesBase() = default;

    virtual void VoiceFinished(int voiceId, int note) = 0;
};

// ---------------------------------------------------------------------------
// Graph components the engine reaches through its lists
class CAfterLoadBase {
public:
    virtual ~CAfterLoadBase() = default;

    // Sends a trigger with a new stamp from output 0. [gui]
    virtual void Fire() = 0;
};

class CKeyListenerBase {
public:
    virtual ~CKeyListenerBase() = default;

    // A key of the schematic window: virtual-key code, repeat count and the
    // key message's flags. [gui]
    virtual void OnKey(UINT keyCode, UINT repeatCount, UINT flags) = 0;
};

// A front-panel component in a drag: it keeps the Module GUI that routed the
// press (the drag's owner) until the release, and is listed with its engine
// meanwhile (CSynth::AddDragHolder).
class CDragHolderBase {
public:
    virtual ~CDragHolderBase() = default;

    // The drag's owner; null when no drag is in progress. [gui]
    virtual CInstBase* GetDragOwner() const = 0;
    // The drag ends without its release: the owner is being destroyed, or
    // the window ended the press while the release never reached the
    // component. The component forgets the owner and leaves the list,
    // gives up the engine's captured component when it is that, and shows
    // the cursor it hid. It sends nothing: the graph may be coming down.
    // [gui]
    virtual void AbandonDrag() = 0;
};

// A tap that the engine's own section (and the audio outputs' sections)
// compile after their inputs, stage by stage.
class CStreamTapBase {
public:
    virtual ~CStreamTapBase() = default;

    // Writes the tap's code of one stage (0 to 3) at the sink's position.
    // (engine lock held) [any]
    virtual void Compile(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code) = 0;
    // Lays out the tap's data from the running size on, adding its size.
    // (engine lock held) [any]
    virtual void AllocateOffsets(int stamp, int& size) = 0;
    // Initialises one lane (0 to 3) of the tap's data in a process.
    // (engine lock held) [any]
    virtual void InitData(int stamp, CSoundProcess* process, int lane) = 0;
};

// A sample-position listener, which code reads through a pointer into a
// sound process's data block.
class CSamplePositionBase {
public:
    virtual ~CSamplePositionBase() = default;

    // The data block [block, block + size) is about to be freed: a pointer
    // into it goes elsewhere. (engine lock held) [any]
    virtual void ForgetDataBlock(const BYTE* block, int size) = 0;
};

// The modal dialog of a Custom Dialog component while it is open.
class CCustomDialogBase {
public:
    virtual ~CCustomDialogBase() = default;

    // Marks the dialog for repainting. [gui]
    virtual void InvalidateDialog() = 0;
};

// The editor holding the engine's document: the edit mode's frame. An
// exported program never has one.
class CEditorHostBase {
public:
    virtual ~CEditorHostBase() = default;

    // Whether the document differs from its saved state, after every edit,
    // undo and redo. [gui]
    virtual void SetModified(bool modified) = 0;
    // The document's top module, which the document keeps a pointer to: the
    // editor never deletes it or builds a module over it. [gui]
    virtual CInstBase* GetTopModule() const = 0;
};
