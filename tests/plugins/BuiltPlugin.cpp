// pf-test-built.so: a plug-in of the authoring tool's kind with inputs "A"
// and "B" (Float) and output "F" (Frame), or on request odd inputs. It
// reserves 64 bytes of data,
// asks the host record for its offsets at every trigger and records every
// call in a record that the tests read through an extra export.

#include "BuiltTestRecord.h"
#include "platform/vst/BuiltPluginAbi.h"

#include <cstring>

using pf::testplugin::BuiltTestRecord;

namespace {

BuiltTestRecord g_record;

class Built final : public pf::BuiltPluginObject {
public:
    explicit Built(pf::vst::CBuiltPluginCallbacks* callbacks) : m_callbacks(callbacks) { }

    int GetInputCount() override { return Count(0, g_record.oddInputs ? 40 : 2); }
    int GetOutputCount() override { return Count(1, 1); }
    const char* GetInputName(int index) override
    {
        return Count(2, g_record.oddInputs ? nullptr : index == 0 ? "A" : "B");
    }
    const char* GetOutputName(int) override { return Count(3, "F"); }
    int GetInputType(int) override { return Count(4, g_record.oddInputs ? 99 : 2); } // 2: Float
    int GetOutputType(int) override { return Count(5, 22); }                         // Frame
    void OnTrigger(int stamp, int16_t pin) override
    {
        Count(6, 0);
        g_record.lastStamp = stamp;
        g_record.lastPin = pin;
        void* owner = m_callbacks->owner;
        g_record.outputOffset = m_callbacks->outputOffset(owner, 0);
        for (int i = 0; i < 2; ++i)
            g_record.inputOffsets[i] = m_callbacks->inputOffset(owner, i);
    }
    void ProcessFrame(uint8_t*, int length, int lane) override
    {
        Count(7, 0);
        const int at = g_record.frameCount++;
        if (at < BuiltTestRecord::kMaxFrames) {
            g_record.frameLanes[at] = lane;
            g_record.frameLengths[at] = length;
        }
    }
    int AllocateExtra(int offset) override
    {
        Count(8, 0);
        g_record.reservedFrom = offset;
        return offset + 64;
    }
    void InitLane(uint8_t*, int) override { Count(9, 0); }

private:
    template <class T> static T Count(int entry, T answer)
    {
        ++g_record.calls[entry];
        return answer;
    }

    pf::vst::CBuiltPluginCallbacks* m_callbacks;
};

} // namespace

extern "C" __attribute__((visibility("default"))) pf::BuiltPluginObject* BuiltMain(
    pf::vst::CBuiltPluginCallbacks* callbacks) __asm__("main");
extern "C" pf::BuiltPluginObject* BuiltMain(pf::vst::CBuiltPluginCallbacks* callbacks)
{
    return new Built(callbacks);
}

extern "C" __attribute__((visibility("default"))) void release(pf::BuiltPluginObject* object)
{
    ++g_record.releases;
    delete static_cast<Built*>(object);
}

extern "C" __attribute__((visibility("default"))) BuiltTestRecord* pf_test_built_record()
{
    return &g_record;
}
