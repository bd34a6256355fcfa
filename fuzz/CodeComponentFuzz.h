// Fuzz entry of the code component's stored record. Byte 0 chooses the
// type id (22, 69, 154 or 155), byte 1 the file version (1 to 94), the rest
// is the record, read by a new component of the engine's root module. A
// record either stops with the archive exception, after the component's
// message, or gives a component that completes its load (OnAfterLoad) and
// whose record, saved and read again, saves to the same bytes.
//
// Header-only, so that libFuzzer (CodeComponentFuzz.cpp) and the code
// components' test suite run the same entry. The caller holds the graph
// mutex and has the symbols and the code components registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComponentDataFuzz.h"
#include "components/code/CodeComponent.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"

namespace pf_fuzz {

inline bool FuzzCodeComponentRecord(CSynth& engine, const uint8_t* data, size_t size)
{
    static const short kTypeIds[] = {22, 69, 154, 155};
    if (size < 2)
        return true;
    const short typeId = kTypeIds[data[0] % 4];
    const WORD version = WORD(1 + data[1] % 94);
    auto make = [&engine, typeId]() {
        return std::unique_ptr<CInstBase>(CreateInst(&engine, engine.GetRootInstCustom(), typeId, 0, 0));
    };
    pf::MessageService::Instance().ClearRecord();
    std::unique_ptr<CInstBase> first = make();
    if (!first)
        return false;
    if (!LoadComponentData(*first, data + 2, size - 2, version)) {
        // The reader says what it could not read.
        const std::vector<std::string> messages = pf::MessageService::Instance().Recorded();
        return !messages.empty() && messages.back().find("The code stored in ") != std::string::npos;
    }
    first->OnAfterLoad();
    const std::vector<BYTE> saved = SaveComponentData(*first);
    std::unique_ptr<CInstBase> second = make();
    if (!LoadComponentData(*second, saved.data(), saved.size(), pf::kSchematicFormatVersion))
        return false;
    second->OnAfterLoad();
    return SaveComponentData(*second) == saved;
}

} // namespace pf_fuzz
