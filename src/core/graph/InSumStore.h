// The merging operations of CInSumStore and the other walks over an input's
// sources (InConnector.cpp and WirelessInput.cpp only): an input connector
// runs them over its links, a wireless input over its partners' input
// connectors.
//
// The sources (a CLinkList or a vector of connectors) are walked by position
// and re-read at every step, as the link walks are (LinkList.h): a receiver
// that edits an input's link list cannot make the walk read past its end.
#pragma once

#include <mutex>
#include <vector>

#include "core/graph/InConnector.h"
#include "platform/mfc/Collections.h"

namespace pf::sums {

template <class Sources, class F>
void ForEachSource(const Sources& sources, F f)
{
    for (size_t i = 0; i < sources.size(); ++i)
        f(sources[i]);
}

// The window area from the first source that converts it; the four values
// are put back before each source is asked, and after the last when none
// did.
template <class Sources>
bool FirstWndArea(const Sources& sources, int stamp, float& x, float& y,
                  float& width, float& height)
{
    const float x0 = x, y0 = y, width0 = width, height0 = height;
    for (size_t i = 0; i < sources.size(); ++i) {
        x = x0;
        y = y0;
        width = width0;
        height = height0;
        if (sources[i]->GetWndArea(stamp, x, y, width, height))
            return true;
    }
    x = x0;
    y = y0;
    width = width0;
    height = height0;
    return false;
}

// Adds one upstream array into the merged one, element by element, growing
// it to the longer of the two. The upstream array may be the merged array
// itself (a feedback loop pulled this input again): its elements are read
// before they are added.
inline void AddInto(CFloatArray& merged, const CFloatArray& upstream)
{
    if (merged.size() < upstream.size())
        merged.resize(upstream.size(), 0.0f);
    for (size_t i = 0; i < upstream.size(); ++i) {
        const float value = upstream[i];
        merged[i] += value;
    }
}

inline void AddInto(CIntArray& merged, const CIntArray& upstream)
{
    if (merged.size() < upstream.size())
        merged.resize(upstream.size(), 0);
    for (size_t i = 0; i < upstream.size(); ++i) {
        const int value = upstream[i];
        merged[i] = int(unsigned(merged[i]) + unsigned(value)); // wraps like the machine's add
    }
}

inline void AddInto(CStringArray& merged, const CStringArray& upstream)
{
    if (merged.size() < upstream.size())
        merged.resize(upstream.size());
    for (size_t i = 0; i < upstream.size(); ++i) {
        const CString value = upstream[i];
        merged[i] += value;
    }
}

} // namespace pf::sums

template <class Sources>
int CInSumStore::GetOffset(const Sources& sources)
{
    if (sources.empty())
        return 0;
    if (sources.size() == 1)
        return sources.front()->GetOffset();
    return SumRecord().m_sumOffset;
}

template <class Sources>
void CInSumStore::AllocateOffsets(const Sources& sources, int passStamp, int& offset)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources.front()->AllocateOffsets(passStamp, offset);
        return;
    }
    CInSumRecord& record = SumRecord();
    if (record.m_allocationPass == passStamp)
        return;
    record.m_allocationPass = passStamp;
    record.m_sumOffset = offset;
    offset += 16;
    pf::sums::ForEachSource(sources,
                            [&](auto* source) { source->AllocateOffsets(passStamp, offset); });
}

template <class Sources>
void CInSumStore::InitData(const Sources& sources, int passStamp,
                           CInitDataContext* context)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources.front()->InitData(passStamp, context);
        return;
    }
    CInSumRecord& record = SumRecord();
    if (record.m_initDataPass == passStamp)
        return;
    record.m_initDataPass = passStamp;
    pf::sums::ForEachSource(sources, [&](auto* source) { source->InitData(passStamp, context); });
}

template <class Sources>
void CInSumStore::InitSound(const Sources& sources, int passStamp,
                            CSoundProcessBase* process, int lane)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources.front()->InitSound(passStamp, process, lane);
        return;
    }
    CInSumRecord& record = SumRecord();
    if (record.m_initSoundPass == passStamp && record.m_initLane == lane)
        return;
    record.m_initSoundPass = passStamp;
    record.m_initLane = lane;
    pf::sums::ForEachSource(sources,
                            [&](auto* source) { source->InitSound(passStamp, process, lane); });
}

template <class Sources, class CompileSource>
void CInSumStore::Compile(const Sources& sources, int passStamp, int stage,
                          pf::CodeSink& code, CompileSource compile)
{
    if (sources.empty())
        return;
    compile(sources.front());
    if (sources.size() == 1 || stage < 0 || stage > 3)
        return;
    CInSumRecord& record = SumRecord();
    if (record.m_compilePasses[stage] == passStamp)
        return;
    record.m_compilePasses[stage] = passStamp;
    pf::sums::ForEachSource(sources, compile);
    if (stage != 1)
        return;
    std::vector<int> upstream;
    upstream.reserve(sources.size());
    for (auto* source : sources)
        upstream.push_back(source->GetOffset());
    EmitSum(code, upstream, record.m_sumOffset);
}

template <class Sources>
int CInSumStore::BusGetOffset(const Sources& sources, const CString& busName)
{
    if (sources.empty())
        return 0;
    if (sources.size() == 1)
        return sources.front()->BusGetOffset(busName);
    return BusSumTable().OffsetOf(busName);
}

template <class Sources>
void CInSumStore::BusAllocateOffsets(const Sources& sources, const CString& busName,
                                     int passStamp, int& offset)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources.front()->BusAllocateOffsets(busName, passStamp, offset);
        return;
    }
    CInBusSumTable& table = BusSumTable();
    if (table.m_allocationPass == passStamp)
        return;
    table.m_allocationPass = passStamp;
    CStringArray names;
    pf::sums::ForEachSource(sources, [&](auto* source) {
        source->BusAllocateOffsets(busName, passStamp, offset);
        source->BusGetNames(passStamp, &names);
    });
    table.m_names.clear();
    table.m_offsets.clear();
    for (const CString& name : names) {
        table.m_names.push_back(name);
        table.m_offsets.push_back(offset);
        offset += 16;
    }
}

template <class Sources>
void CInSumStore::BusInitSound(const Sources& sources, const CString& busName,
                               int passStamp, CSoundProcessBase* process, int lane)
{
    if (sources.empty())
        return;
    if (sources.size() > 1) {
        CInBusSumTable& table = BusSumTable();
        if (table.m_initSoundPass == passStamp && table.m_initSoundName == busName)
            return;
        table.m_initSoundPass = passStamp;
        table.m_initSoundName = busName;
    }
    pf::sums::ForEachSource(sources, [&](auto* source) {
        source->BusInitSound(busName, passStamp, process, lane);
    });
}

template <class Array, class Sources, class Pull>
Array* CInSumStore::MergeArrays(const Sources& sources, Array CInSumRecord::*merged,
                                Pull pull)
{
    if (sources.empty())
        return nullptr;
    if (sources.size() == 1)
        return pull(sources.front());
    CInSumRecord& record = SumRecord();
    std::lock_guard<std::recursive_mutex> lock(record.m_mergeMutex);
    Array& result = record.*merged;
    result.clear();
    pf::sums::ForEachSource(sources, [&](auto* source) {
        if (const Array* upstream = pull(source))
            pf::sums::AddInto(result, *upstream);
    });
    return &result;
}
