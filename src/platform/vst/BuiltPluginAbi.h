#pragma once

// What the built-plug-in component hands to the entry point "main" of a
// plug-in made by the authoring tool: three pointer-sized words, called with
// the System V convention, the owner always the first argument; and what
// "main" gives back: the plug-in object, driven through its ten virtual
// functions.

#include <cstddef>
#include <cstdint>

namespace pf::vst {

using BuiltPluginOffsetProc = intptr_t (*)(void* owner, intptr_t index);

struct CBuiltPluginCallbacks {
    BuiltPluginOffsetProc outputOffset = nullptr;
    BuiltPluginOffsetProc inputOffset = nullptr;
    void* owner = nullptr;
};
static_assert(offsetof(CBuiltPluginCallbacks, outputOffset) == 0);
static_assert(offsetof(CBuiltPluginCallbacks, inputOffset) == 8);
static_assert(offsetof(CBuiltPluginCallbacks, owner) == 16);
static_assert(sizeof(CBuiltPluginCallbacks) == 24);

} // namespace pf::vst

namespace pf {

// The plug-in object. Its first word points to a table of ten functions in
// this order, called as member functions with the object first (System V).
// There is no virtual destructor, so that slot 0 is entry 0: a plug-in that
// exports "release" ends its objects there.
class BuiltPluginObject {
public:
    virtual int GetInputCount() = 0;                    // entry 0
    virtual int GetOutputCount() = 0;                   // entry 1
    virtual const char* GetInputName(int index) = 0;    // entry 2, may be null
    virtual const char* GetOutputName(int index) = 0;   // entry 3, may be null
    virtual int GetInputType(int index) = 0;            // entry 4: a connector type code
    virtual int GetOutputType(int index) = 0;           // entry 5
    virtual void OnTrigger(int stamp, int16_t pin) = 0; // entry 6 [any]
    // Entry 7: one frame of `length` samples of one lane of the data block,
    // called from generated code with the engine mutex held. [rt]
    virtual void ProcessFrame(uint8_t* block, int length, int lane) = 0;
    // Entry 8: reserves data-block space from `offset` on; answers the
    // offset after it. (engine lock held)
    virtual int AllocateExtra(int offset) = 0;
    // Entry 9: sets up the lane's data of the block. (engine lock held)
    virtual void InitLane(uint8_t* block, int lane) = 0;

protected:
    ~BuiltPluginObject() = default;
};

// The exports: "main" makes an object for the record it is given (null when
// it cannot); the optional "release" ends one.
using BuiltPluginEntryProc = BuiltPluginObject* (*)(vst::CBuiltPluginCallbacks* callbacks);
using BuiltPluginReleaseProc = void (*)(BuiltPluginObject* object);

} // namespace pf
