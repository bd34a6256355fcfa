// Helpers of the host-interface component tests (transport, host audio, VST
// parameters, plug-in info): a component whose outputs answer set values,
// one that records the triggers reaching it, and links between them and the
// components under test in the engine's root module.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "codegen/assemblers/StagedAssembler.h"
#include "codegen/stream/StreamBase.h"
#include "components/io/IoTestSupport.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Collections.h"

namespace io_test {

using namespace pf::conn;

// One output of a connector type whose pulls answer set values; a float
// array while one is set.
class HostValueSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    float R2L_GetFloat(int, short) override { return m_float; }
    int R2L_GetInt(int, short) override { return m_int; }
    bool R2L_GetBoolean(int, short) override { return m_bool; }
    CString R2L_GetString(int, short, int) override { return m_string; }
    CFloatArray* R2L_GetFloatArray(int, short) override { return m_hasArray ? &m_array : nullptr; }
    void R2L_PresetChange(int, CInstBase* parameter, short) override { m_presetChanges.push_back(parameter); }

    // A trigger out of the output with a new stamp, or a given one.
    void Fire() { m_outputs[0]->SendTrigger(NextCallId()); }
    void Fire(int stamp) { m_outputs[0]->SendTrigger(stamp); }

    float m_float = 0.0f;
    int m_int = 0;
    bool m_bool = false;
    CString m_string;
    CFloatArray m_array;
    bool m_hasArray = false;
    std::vector<CInstBase*> m_presetChanges;
};

// One input of a connector type recording every trigger: its stamp, and
// whatever the hook reads at that moment.
class HostProbe : public CInstBase {
public:
    using CInstBase::CInstBase;

    void L2R_TriggerId(int stamp, short) override
    {
        m_stamps.push_back(stamp);
        if (m_hook)
            m_hook();
    }
    size_t Count() const { return m_stamps.size(); }

    std::vector<int> m_stamps;
    std::function<void()> m_hook;
};

class HostTest : public IoWorld {
protected:
    HostValueSource* Source(int type) { return Add<HostValueSource>(OwnSymbol({}, {type}), 0, 0); }
    // A source of the type linked into input `in`.
    HostValueSource* SourceInto(CInstBase* to, int in, int type)
    {
        HostValueSource* source = Source(type);
        Connect(source, 0, to, in);
        return source;
    }
    HostValueSource* FloatInto(CInstBase* to, int in, float value)
    {
        HostValueSource* source = SourceInto(to, in, Float);
        source->m_float = value;
        return source;
    }
    HostValueSource* IntInto(CInstBase* to, int in, int value)
    {
        HostValueSource* source = SourceInto(to, in, Int);
        source->m_int = value;
        source->m_float = float(value);
        return source;
    }
    HostValueSource* StringInto(CInstBase* to, int in, const char* value)
    {
        HostValueSource* source = SourceInto(to, in, String);
        source->m_string = value;
        return source;
    }
    HostValueSource* BoolInto(CInstBase* to, int in, bool value)
    {
        HostValueSource* source = SourceInto(to, in, Boolean);
        source->m_bool = value;
        return source;
    }
    // A probe on output `out`.
    HostProbe* ProbeOn(CInstBase* from, int out, int type = Trigger)
    {
        auto* probe = Add<HostProbe>(OwnSymbol({type}, {}), 0, 0);
        Connect(from, out, probe, 0);
        return probe;
    }
    // Deletes a component of the root module as the editor does.
    void Delete(CInstBase* inst)
    {
        Root()->GetContent()->DetachInst(inst);
        delete inst;
    }
    // Save, load into a new component of the type, save again.
    template <class T>
    T* Reloaded(short typeId, const std::vector<BYTE>& saved)
    {
        auto* copy = Make<T>(typeId);
        if (copy)
            Load(*copy, saved);
        return copy;
    }

    // The component's text is read to its end, and every number it loads
    // into eax (an address) lies below 2^31.
    static void ExpectTextAssembles(CInstDynBase2* inst)
    {
        ASSERT_NE(inst, nullptr);
        const CString& text = inst->GetAsmText();
        ASSERT_FALSE(text.IsEmpty());
        int sizes[4] = {0, 0, 0, 0};
        CStagedLabels labels;
        EXPECT_EQ(CAssCodeSize().Size(text, 0, sizes, &labels), text.GetLength());
        ASSERT_NE(inst->GetCode(), nullptr);
        for (const char* at = std::strstr(text, "eax,"); at; at = std::strstr(at + 4, "eax,")) {
            char* end = nullptr;
            const long long number = std::strtoll(at + 4, &end, 10);
            if (end != at + 4) {
                EXPECT_GT(number, 0);
                EXPECT_LT(number, 1LL << 31);
            }
        }
    }

    // Every type id: made by the factory inside the engine and outside it,
    // with its symbol's pins; saved, loaded into a new one and saved again,
    // the same bytes.
    void ExpectEveryTypeWhole(const std::vector<short>& typeIds)
    {
        for (short typeId : typeIds) {
            SCOPED_TRACE(typeId);
            for (CSynth* engine : {m_engine.get(), static_cast<CSynth*>(nullptr)}) {
                std::unique_ptr<CInstBase> inst(CreateInst(engine, engine ? Root() : nullptr, typeId, 3, 4));
                ASSERT_NE(inst, nullptr);
                ExpectSymbolPins(*inst, typeId);
                const std::vector<BYTE> saved = Saved(*inst);
                std::unique_ptr<CInstBase> copy(CreateInst(engine, engine ? Root() : nullptr, typeId, 3, 4));
                Load(*copy, saved);
                EXPECT_EQ(Saved(*copy), saved);
            }
        }
    }
};

} // namespace io_test
