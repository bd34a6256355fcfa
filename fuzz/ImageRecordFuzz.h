// Fuzz entry of the image records that Bitmap Sample & Hold (281) and
// Bitmap Array from Bitmap (280) store. Byte 0 chooses the component (bit 0
// set: the array), the rest is its stored data, read by a new component of
// the engine's root module under the image pool's budget. A load either
// stops with the archive's exception after the component's message, or
// gives a component whose data, saved, loads into one holding the same
// pictures without the entries that held none, and saves again to the same
// bytes when there were no such entries.
//
// Header-only, so that libFuzzer (ImageRecordFuzz.cpp) and the front-panel
// test suite run the same entry. The caller holds the graph mutex and has
// the symbols and the front-panel components registered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComponentDataFuzz.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"

namespace pf_fuzz {

// The pictures a component holds: Sample & Hold's one (or none), the
// array's entries.
inline std::vector<Gdiplus::Bitmap*> HeldPictures(CInstBase& inst)
{
    if (inst.GetTypeId() == 280) {
        const CBitmapArray* entries = inst.R2L_GetBitmapArray(inst.NextCallId(), 0);
        return entries ? *entries : std::vector<Gdiplus::Bitmap*>();
    }
    return {inst.R2L_GetBitmap(inst.NextCallId(), 0)};
}

// The most pixels any stored image of the data announces in its header,
// the records walked as a reader walks them up to where the data ends.
inline uint64_t LargestAnnouncedPicture(const uint8_t* data, size_t size, bool array)
{
    size_t at = 0;
    auto read32 = [&](uint32_t& value) {
        if (size - at < 4)
            return false;
        value = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16
            | uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint32_t records = 1;
    if (array && !read32(records))
        return 0;
    uint64_t largest = 0;
    for (uint32_t i = 0; i < records && at < size; ++i) {
        uint32_t length = 0;
        if (data[at++] == 0)
            continue;
        if (!read32(length) || length > size - at)
            break;
        UINT width = 0, height = 0;
        if (PeekImageSize(std::vector<BYTE>(data + at, data + at + length), &width, &height))
            largest = std::max(largest, uint64_t(width) * height);
        at += length;
    }
    return largest;
}

inline bool FuzzImageRecord(CSynth& engine, const uint8_t* data, size_t size)
{
    // Pictures above this size take the same paths as smaller ones, only
    // slower; they are left out so that each run stays quick.
    constexpr uint64_t kMaxFuzzedPixels = uint64_t(1) << 22;
    if (size < 1)
        return true;
    const bool array = (data[0] & 1) != 0;
    if (LargestAnnouncedPicture(data + 1, size - 1, array) > kMaxFuzzedPixels)
        return true;
    const short typeId = array ? 280 : 281;
    auto make = [&engine, typeId]() {
        return std::unique_ptr<CInstBase>(CreateInst(&engine, engine.GetRootInstCustom(), typeId, 0, 0));
    };
    pf::MessageService::Instance().ClearRecord();
    std::unique_ptr<CInstBase> first = make();
    if (!first)
        return false;
    if (!LoadComponentData(*first, data + 1, size - 1, pf::kSchematicFormatVersion)) {
        const std::vector<std::string> messages = pf::MessageService::Instance().Recorded();
        return !messages.empty() && messages.back().find(" stored in a ") != std::string::npos;
    }
    const std::vector<BYTE> saved = SaveComponentData(*first);
    std::unique_ptr<CInstBase> second = make();
    if (!LoadComponentData(*second, saved.data(), saved.size(), pf::kSchematicFormatVersion))
        return false;
    std::vector<Gdiplus::Bitmap*> kept;
    bool hadEmpty = false;
    for (Gdiplus::Bitmap* picture : HeldPictures(*first)) {
        if (picture)
            kept.push_back(picture);
        hadEmpty = hadEmpty || !picture;
    }
    std::vector<Gdiplus::Bitmap*> reloaded = HeldPictures(*second);
    if (!array && reloaded.back() == nullptr)
        reloaded.clear();
    if (reloaded.size() != kept.size())
        return false;
    for (size_t i = 0; i < kept.size(); ++i)
        if (!BitmapsEqual(kept[i], reloaded[i]))
            return false;
    return (hadEmpty && array) || SaveComponentData(*second) == saved;
}

} // namespace pf_fuzz
