// Code variables: named 16-byte data slots that the machine code of a code
// block addresses. Until the owner allocates its data the code holds
// placeholders; a variable remembers every place (reference site) where its
// data offset must be written, and CCode::BindVar writes it there.
//
// Every variable takes one 16-byte slot (four 32-bit lanes, one per SSE lane),
// an array one slot per element. One InitData call fills one lane.
//
// Variables take no lock: they are created, bound and initialised while their
// owner compiles or initialises its data, which the owner serialises. [gui]
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;

// Types of variable, as stored in m_type.
enum : int { kVarFloat = 1, kVarArray = 2, kVarInt = 3 };

// The largest element count of an array (16 Mi slots, 256 MiB of data), so
// that every data offset of a block stays within 32 bits.
inline constexpr int32_t kMaxArrayCount = 16 * 1024 * 1024;

// ---------------------------------------------------------------------------
// CVar: base of the three kinds; never made by itself.
// ---------------------------------------------------------------------------
class CVar : public CObject {
public:
    ~CVar() override = default;

    // The variable's line for the code block's text dump, followed by a
    // second line listing its sites as "stage.offset," when it has any.
    virtual CString GetString() const = 0;
    // Writes the initial value into the lane at dest (data block + offset +
    // 4 x lane); an array fills that lane of every element.
    virtual void InitData(BYTE* dest) const = 0;

    // Reference sites, kept in the order they were added.
    void AddRef(int32_t offset, WORD word, WORD stage);
    // The fields of site i (word and stage zero-extended); 0 for an index
    // that names no site.
    int GetRefCount() const { return int(m_refOffsets.size()); }
    int32_t GetRefOffset(int i) const { return HasRef(i) ? m_refOffsets[size_t(i)] : 0; }
    int GetRefWord(int i) const { return HasRef(i) ? m_refWords[size_t(i)] : 0; }
    int GetRefStage(int i) const { return HasRef(i) ? m_refStages[size_t(i)] : 0; }

    // Bytes of data the variable takes: 16 per slot.
    virtual int GetDataSize() const;

    // The variable's archive record (CodeArchive.cpp). Write writes the whole
    // record, type byte first; Read reads what follows the type byte under
    // file `version` and throws CArchiveException on data that ends early or
    // holds an impossible count.
    void Write(CArchive& ar) const;
    void Read(CArchive& ar, int version);

    // The variable as a line of program text that rebuilds it through
    // CCode::AddSVar: name, value and sites as "stage:offset:word,". The
    // rebuilt variable is always a float one; an int exports its value
    // converted, an array the value 0 (its further slots are not rebuilt).
    // (CodeExport.cpp)
    CString GetSourceLine() const;

protected:
    CVar(const CString& name, int type);
    // The site list of `from`, for the clones.
    void CopySites(const CVar& from);
    // The value GetSourceLine writes; 0 where the kind has no single value.
    virtual float SourceValue() const { return 0.0f; }
    // The dump's site line ("  stage.offset,...\r\n"), empty without sites.
    CString SitesText() const;

private:
    bool HasRef(int i) const { return i >= 0 && i < GetRefCount(); }

public:
    std::vector<int32_t> m_refOffsets; // byte offset of each site within its stage's code
    CWordArray m_refWords;             // lane index 0..3: the value written is offset + 4 x word
    CWordArray m_refStages;            // 0 init code, 1..3 stages 1..3
    CString m_name;
    int32_t m_offset = -1; // data offset last bound; negative: unbound
    int32_t m_type;
};

// ---------------------------------------------------------------------------
// CVarFloat: one float (type 1).
// ---------------------------------------------------------------------------
class CVarFloat : public CVar {
public:
    CVarFloat(const CString& name, float value);
    ~CVarFloat() override = default;

    CString GetString() const override;
    void InitData(BYTE* dest) const override;

    // A new variable with the same name, value, offset and sites.
    CVarFloat* Clone() const;
    // Appends one site given as "stage:offset:word" (atoi of each part; a
    // missing colon leaves the parts before it 0). (CodeExport.cpp)
    void ParseRef(const CString& text);

protected:
    float SourceValue() const override { return m_value; }

public:
    float m_value;
};

// ---------------------------------------------------------------------------
// CVarArray: m_count slots of floats (type 2).
// ---------------------------------------------------------------------------
class CVarArray : public CVar {
public:
    // Fill modes of InitData.
    enum : int { kInitZero = 0, kInitValue = 1, kInitRand = 2 };

    CVarArray(const CString& name, int count);
    ~CVarArray() override = default;

    CString GetString() const override;
    void InitData(BYTE* dest) const override;
    int GetDataSize() const override;

    // A new array with the same name, count, offset, sites and fill.
    CVarArray* Clone() const;

    // The value of the random fill for a generator value r (0 to 32767),
    // rounded to single precision at each step as the fill does.
    static float RandValue(int r, float lo, float hi);

public:
    int32_t m_initMode = kInitZero;
    float m_initValue = 0.0f;
    float m_randLo = 1.0f;
    float m_randHi = 1.0f;
    int32_t m_count;
};

// ---------------------------------------------------------------------------
// CVarInt: one 32-bit integer (type 3).
// ---------------------------------------------------------------------------
class CVarInt : public CVar {
public:
    CVarInt(const CString& name, int32_t value);
    ~CVarInt() override = default;

    CString GetString() const override;
    void InitData(BYTE* dest) const override;

    // A new variable with the same name, value, table, offset and sites.
    CVarInt* Clone() const;

protected:
    float SourceValue() const override { return float(m_value); }

public:
    int32_t m_value;
    // The wave table (kTableSine, kTableSawtooth or kTableTriangle of Code.h)
    // whose address in this run the value is, when the text initialised it
    // with a table's name; 0 for a number. Such a value is not kept on file:
    // the next run's table lies elsewhere.
    int m_tableKind = 0;
};
