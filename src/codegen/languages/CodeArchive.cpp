// CCode::Store/Load/CanStore and CVar::Write/Read: the archive record of a
// code block (CodeArchive.h).
//
// Stored code carries the table addresses of the program that wrote it. The
// reader writes this run's addresses at every table site it reads; a site it
// cannot write (outside the code, an unknown table, a table that does not
// exist yet) makes Load give false, and the owner rebuilds the block from its
// text. So does a stage site that may belong to stage 2 or 3: the record's
// one list of stage sites is written into the stage-1 code, and a block
// whose address lies in its stage 2 or 3 code is never stored as code. A code
// part longer than any owner's code buffer (80,000 bytes) fails the record
// like a size the data cannot hold.
#include "codegen/languages/CodeArchive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/languages/Code.h"
#include "codegen/languages/Var.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Archive.h"

namespace {

// The largest code buffer an owner lays a stage into (a section's voice and
// init buffers); a stored part beyond it is a damaged record.
constexpr uint32_t kMaxStoredStageBytes = 80000;
constexpr size_t kMaxByteCount = 255;
constexpr size_t kMaxWordCount = 65535;
// Stored table-site offsets are read back as signed 16-bit values.
constexpr int kMaxStoredSiteOffset = 0x7FFF;

[[noreturn]] void FailRecord(const CArchive& ar, int cause)
{
    const CFile* file = ar.GetFile();
    throw CArchiveException(cause, file ? file->GetFilePath() : CString());
}

using pf::Put32;

// Writes the current address of table `kind` at `offset` of code of `size`
// bytes; false when it cannot (no such table yet, or the four bytes lie
// outside the code).
bool WriteTableSite(BYTE* code, int size, int offset, WORD kind)
{
    if (kind != kTableSine && kind != kTableSawtooth && kind != kTableTriangle)
        return false;
    const uint32_t address = GetAsmTableAddress(kind);
    if (address == 0 || code == nullptr || offset < 0 || int64_t(offset) + 4 > size)
        return false;
    Put32(code + offset, address);
    return true;
}

// ---------------------------------------------------------------------------
// The parts of a record, read before any of them replaces the block's own.
// ---------------------------------------------------------------------------
struct SPorts {
    CStringArray names;
    CWordArray types;
};

struct STableSites {
    CWordArray kinds;
    CWordArray offsets;
    std::vector<int> signedOffsets; // as the reader takes them
};

// The code of one part, in the buffer the block will own (size + 1 bytes,
// as the block's own buffers are made).
struct SStageCode {
    std::unique_ptr<BYTE[]> buffer;
    int size = 0;
};

struct SRecord {
    SPorts inputs;
    SPorts outputs;
    std::vector<std::unique_ptr<CVar>> vars;
    bool hasInitCode = false;
    SStageCode code[4];
    bool hasStageSites = false;
    STableSites stageSites;
    bool hasInitSites = false;
    STableSites initSites;
};

void ReadPorts(CArchive& ar, SPorts& ports)
{
    // Each port takes at least its type byte and a string length byte.
    const size_t count = ar.CheckCount(ar.ReadByte(), 2);
    for (size_t i = 0; i < count; ++i) {
        BYTE type = ar.ReadByte();
        CString name;
        ar >> name;
        ports.types.push_back(type);
        ports.names.push_back(name);
    }
}

void WritePorts(CArchive& ar, const CStringArray& names, const CWordArray& types)
{
    const size_t count = std::min(names.size(), types.size());
    ar << BYTE(count);
    for (size_t i = 0; i < count; ++i)
        ar << BYTE(types[i]) << names[i];
}

std::unique_ptr<CVar> MakeVar(int type)
{
    switch (type) {
    case kVarFloat:
        return std::make_unique<CVarFloat>("load", 0.0f);
    case kVarArray:
        return std::make_unique<CVarArray>("load", 0);
    case kVarInt:
        return std::make_unique<CVarInt>("load", 0);
    default:
        return nullptr;
    }
}

// A part larger than the largest code buffer an owner lays stages into could
// never run; it is refused before anything is allocated for it, and a part
// that fits is read straight into its buffer.
SStageCode ReadCode(CArchive& ar)
{
    const uint32_t size = ar.ReadDword();
    if (size > uint32_t(kMaxStoredStageBytes))
        FailRecord(ar, CArchiveException::badIndex);
    SStageCode code;
    code.size = int(ar.CheckCount(size, 1));
    code.buffer.reset(new BYTE[size_t(code.size) + 1]());
    if (size > 0)
        ar.Read(code.buffer.get(), size);
    return code;
}

void WriteCode(CArchive& ar, const BYTE* code, int size)
{
    ar << uint32_t(size);
    if (size > 0)
        ar.Write(code, UINT(size));
}

void ReadTableSites(CArchive& ar, STableSites& sites)
{
    const size_t count = ar.CheckCount(ar.ReadByte(), 3);
    for (size_t i = 0; i < count; ++i) {
        const BYTE kind = ar.ReadByte();
        const WORD offset = ar.ReadWord();
        sites.kinds.push_back(kind);
        sites.offsets.push_back(offset);
        sites.signedOffsets.push_back(int16_t(offset));
    }
}

void WriteTableSites(CArchive& ar, const CWordArray& kinds, const CWordArray& offsets)
{
    const size_t count = std::min(kinds.size(), offsets.size());
    ar << BYTE(count);
    for (size_t i = 0; i < count; ++i)
        ar << BYTE(kinds[i]) << WORD(offsets[i]);
}

// Whether a site at `offset` lies within code of `size` bytes.
bool SiteWithin(int size, int offset)
{
    return offset >= 0 && int64_t(offset) + 4 <= size;
}

bool SitesStorable(const CWordArray& kinds, const CWordArray& offsets)
{
    if (kinds.size() != offsets.size() || kinds.size() > kMaxByteCount)
        return false;
    return std::all_of(
        offsets.begin(), offsets.end(), [](WORD offset) { return offset <= kMaxStoredSiteOffset; });
}

} // namespace

// ---------------------------------------------------------------------------
// CCode
// ---------------------------------------------------------------------------
bool CCode::CanStore() const
{
    if (m_inNames.size() != m_inTypes.size() || m_inNames.size() > kMaxByteCount)
        return false;
    if (m_outNames.size() != m_outTypes.size() || m_outNames.size() > kMaxByteCount)
        return false;
    if (m_vars.size() > kMaxWordCount)
        return false;
    for (const auto& var : m_vars) {
        if (var->m_type != kVarFloat && var->m_type != kVarArray && var->m_type != kVarInt)
            return false;
        if (size_t(var->GetRefCount()) > kMaxWordCount)
            return false;
        if (var->m_type == kVarArray) {
            const int32_t count = static_cast<const CVarArray&>(*var).m_count;
            if (count < 0 || count > kMaxArrayCount)
                return false;
        }
        // An int holding this run's address of a table would read through a
        // dead address in the next run.
        if (var->m_type == kVarInt && static_cast<const CVarInt&>(*var).m_tableKind != 0)
            return false;
    }
    if (m_unlistedTableSites != 0)
        return false;
    if (!SitesStorable(m_stageTableKinds, m_stageTableOffsets))
        return false;
    if (!SitesStorable(m_initTableKinds, m_initTableOffsets))
        return false;
    // The record has one list for the sites of stages 1 to 3, which the
    // reader writes into the stage-1 code.
    if (m_stageTableStages.size() != m_stageTableKinds.size())
        return false;
    return std::all_of(
        m_stageTableStages.begin(), m_stageTableStages.end(), [](WORD stage) { return stage == 1; });
}

void CCode::Store(CArchive& ar) const
{
    assert(CanStore());
    WritePorts(ar, m_inNames, m_inTypes);
    WritePorts(ar, m_outNames, m_outTypes);
    ar << WORD(m_vars.size());
    for (const auto& var : m_vars)
        var->Write(ar);
    for (int stage = 0; stage < 4; ++stage) {
        WriteCode(ar, StageCode(stage), std::clamp(StageSize(stage), 0, StageCapacity(stage)));
    }
    WriteTableSites(ar, m_stageTableKinds, m_stageTableOffsets);
    WriteTableSites(ar, m_initTableKinds, m_initTableOffsets);
}

bool CCode::Load(CArchive& ar, int version)
{
    SRecord record;
    ReadPorts(ar, record.inputs);
    ReadPorts(ar, record.outputs);

    // Before version 36 every record is a float variable without a type
    // byte; a type byte of no known class consumes only itself.
    const size_t varCount = ar.CheckCount(ar.ReadWord(), 1);
    for (size_t i = 0; i < varCount; ++i) {
        const int type = version >= kCodeVersionTypedVars ? int(ar.ReadByte()) : int(kVarFloat);
        std::unique_ptr<CVar> var = MakeVar(type);
        if (!var)
            continue;
        var->Read(ar, version);
        record.vars.push_back(std::move(var));
    }

    // Before version 37 there is no init code: the block keeps its own.
    record.hasInitCode = version >= kCodeVersionInitCode;
    if (record.hasInitCode)
        record.code[0] = ReadCode(ar);
    for (int stage = 1; stage < 4; ++stage)
        record.code[stage] = ReadCode(ar);

    // Before version 26 no table sites; before 92 no init table sites.
    record.hasStageSites = version >= kCodeVersionStageTableSites;
    if (record.hasStageSites)
        ReadTableSites(ar, record.stageSites);
    record.hasInitSites = version >= kCodeVersionInitTableSites;
    if (record.hasInitSites)
        ReadTableSites(ar, record.initSites);

    // The whole record is read: it replaces the block's parts.
    m_inNames = std::move(record.inputs.names);
    m_inTypes = std::move(record.inputs.types);
    m_outNames = std::move(record.outputs.names);
    m_outTypes = std::move(record.outputs.types);
    m_vars = std::move(record.vars);
    for (int stage = record.hasInitCode ? 0 : 1; stage < 4; ++stage) {
        SStageCode& code = record.code[stage];
        delete[] * StageBuffer(stage);
        *StageBuffer(stage) = code.buffer.release();
        m_stageCapacity[stage] = code.size + 1;
        *StageSizeField(stage) = code.size;
    }

    bool rebound = true;
    if (record.hasStageSites) {
        m_stageTableKinds = record.stageSites.kinds;
        m_stageTableOffsets = record.stageSites.offsets;
        m_stageTableStages.assign(m_stageTableKinds.size(), 1);
        m_initTableKinds.clear();
        m_initTableOffsets.clear();
        m_unlistedTableSites = 0;
        // Every stage site is written into the stage-1 code, as the record
        // keeps no stage for it.
        for (size_t i = 0; i < m_stageTableKinds.size(); ++i) {
            const int offset = record.stageSites.signedOffsets[i];
            rebound &= WriteTableSite(m_pCode1, m_size1, offset, m_stageTableKinds[i]);
            rebound &= !SiteWithin(m_size2, offset) && !SiteWithin(m_size3, offset);
        }
    }
    if (record.hasInitSites) {
        m_initTableKinds = record.initSites.kinds;
        m_initTableOffsets = record.initSites.offsets;
        for (size_t i = 0; i < m_initTableKinds.size(); ++i) {
            rebound &= WriteTableSite(
                m_pCodeInit, m_sizeInit, record.initSites.signedOffsets[i], m_initTableKinds[i]);
        }
    }
    return rebound;
}

// ---------------------------------------------------------------------------
// CVar
// ---------------------------------------------------------------------------
void CVar::Write(CArchive& ar) const
{
    ar << BYTE(m_type) << m_name;
    switch (m_type) {
    case kVarFloat:
        ar << static_cast<const CVarFloat*>(this)->m_value;
        break;
    case kVarArray:
        ar << static_cast<const CVarArray*>(this)->m_count;
        break;
    case kVarInt:
        ar << static_cast<const CVarInt*>(this)->m_value;
        break;
    default:
        ar << uint32_t(0);
        break;
    }
    ar << m_offset << WORD(GetRefCount());
    for (int i = 0; i < GetRefCount(); ++i) {
        ar << GetRefOffset(i) << BYTE(GetRefStage(i)) << BYTE(GetRefWord(i));
    }
    if (m_type != kVarArray)
        return;
    const auto* array = static_cast<const CVarArray*>(this);
    ar << BYTE(array->m_initMode);
    if (array->m_initMode == CVarArray::kInitValue)
        ar << array->m_initValue;
    if (array->m_initMode == CVarArray::kInitRand)
        ar << array->m_randLo << array->m_randHi;
}

void CVar::Read(CArchive& ar, int version)
{
    CString name;
    ar >> name;
    uint32_t value = 0;
    int32_t offset = 0;
    ar >> value >> offset;
    switch (m_type) {
    case kVarFloat:
        std::memcpy(&static_cast<CVarFloat*>(this)->m_value, &value, 4);
        break;
    case kVarInt:
        static_cast<CVarInt*>(this)->m_value = int32_t(value);
        break;
    case kVarArray:
        // A count beyond the limit would make data offsets overflow.
        if (int32_t(value) < 0 || int32_t(value) > kMaxArrayCount)
            FailRecord(ar, CArchiveException::badIndex);
        static_cast<CVarArray*>(this)->m_count = int32_t(value);
        break;
    default:
        break;
    }
    m_name = name;
    m_offset = offset;

    // Before version 39 a site offset is a signed 16-bit value.
    const bool wideOffsets = version >= kCodeVersionSiteOffsets32;
    const size_t siteCount = ar.CheckCount(ar.ReadWord(), wideOffsets ? 6 : 4);
    m_refOffsets.clear();
    m_refWords.clear();
    m_refStages.clear();
    for (size_t i = 0; i < siteCount; ++i) {
        int32_t siteOffset = 0;
        if (wideOffsets) {
            ar >> siteOffset;
        } else {
            int16_t narrow = 0;
            ar >> narrow;
            siteOffset = narrow;
        }
        const BYTE stage = ar.ReadByte();
        const BYTE word = ar.ReadByte();
        AddRef(siteOffset, word, stage);
    }

    // Before version 38 an array has no fill on file and stays Zero.
    if (m_type != kVarArray || version < kCodeVersionArrayInit)
        return;
    auto* array = static_cast<CVarArray*>(this);
    array->m_initMode = ar.ReadByte();
    if (array->m_initMode == CVarArray::kInitValue)
        ar >> array->m_initValue;
    if (array->m_initMode == CVarArray::kInitRand)
        ar >> array->m_randLo >> array->m_randHi;
}
