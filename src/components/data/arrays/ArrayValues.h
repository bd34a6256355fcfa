// The array value containers: Float Array (350), Int Array (336) and String
// Array (338), which other components fill element by element with Set
// triggers and which are stored with the schematic; Int Array Get At (337)
// and Float Array Get At (348); and the fixed-size Float Array container
// (87), read and written at an index.
//
// Indices and sizes arrive through inputs and may be any int: a Set index or
// a container size above pf::data::kMaxArrayElements changes nothing.
#pragma once

#include <vector>

#include "components/data/arrays/ArrayBase.h"
#include "platform/mfc/String.h"

class CArchive;

// ---------------------------------------------------------------------------
// The element types of the three growable arrays.
struct CFloatArrayTraits {
    using Type = float;
    static constexpr WORD kFirstVersionStored = 77;
    static float Pull(CInstArrayBase& inst, int stamp) { return inst.PullFloat(0, stamp); }
    static CString Text(const std::vector<float>& values);
};

struct CIntArrayTraits {
    using Type = int;
    static constexpr WORD kFirstVersionStored = 89;
    static int Pull(CInstArrayBase& inst, int stamp) { return inst.PullInt(0, stamp); }
    static CString Text(const std::vector<int>& values);
};

struct CStringArrayTraits {
    using Type = CString;
    static constexpr WORD kFirstVersionStored = 70;
    static CString Pull(CInstArrayBase& inst, int stamp) { return inst.PullString(0, stamp); }
    static CString Text(const std::vector<CString>& values);
};

// ===========================================================================
// CInstValueArray: inputs 0 value, 1 index, 2 Set, 3 Clear; outputs 0 the
// array, 1 change trigger, 2 size.
// ===========================================================================
template <class Traits> class CInstValueArray : public CInstArrayBase {
public:
    using Type = typename Traits::Type;
    using CInstArrayBase::CInstArrayBase;

    // slot 20 family: the count and the elements, read only from the
    // element type's first stored version on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;

    int R2L_GetInt(int stamp, short index) override;                  // slot 64: pin 2 the size [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66 [any]
    // slot 91: pin 2 sets the value at the index (growing the array), pin 3
    // empties it. [any]
    void L2R_TriggerId(int stamp, short index) override;

    std::vector<Type> m_values;

protected:
    // Whether Set also announces the size (String Array does).
    virtual bool SetAnnouncesSize() const { return false; }

private:
    void Set();
    void Clear();
};

class CInstFloatArray : public CInstValueArray<CFloatArrayTraits> {
public:
    using CInstValueArray::CInstValueArray;
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]
};

class CInstIntArray : public CInstValueArray<CIntArrayTraits> {
public:
    using CInstValueArray::CInstValueArray;
    CIntArray* R2L_GetIntArray(int stamp, short index) override; // slot 156 [any]
};

class CInstStringArray : public CInstValueArray<CStringArrayTraits> {
public:
    using CInstValueArray::CInstValueArray;
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155 [any]

protected:
    bool SetAnnouncesSize() const override { return true; }
};

// ===========================================================================
// CInstArrayGetAt: inputs 0 array, 1 index, 2 Get; outputs 0 the element at
// the index (0 outside the array or without one), 1 done. The value is
// stored from version 94 on; older files compute it once after loading, with
// no trigger. Int Array Get At (337) and Float Array Get At (348).
// ===========================================================================
template <class T> class CInstArrayGetAt : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    void OnAfterLoad() override;                                 // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91: pin 2 [any]

    T m_value = T();
    bool m_recomputeAfterLoad = false;

protected:
    // Input 0's array pulled with the stamp; none when unlinked. [any]
    virtual const std::vector<T>* PullArray(int stamp) = 0;

private:
    void Recompute();
};

class CInstIntArrayGetAt : public CInstArrayGetAt<int> {
public:
    using CInstArrayGetAt::CInstArrayGetAt;
    int R2L_GetInt(int stamp, short index) override; // slot 64: no pull [any]

protected:
    const std::vector<int>* PullArray(int stamp) override;
};

class CInstFloatArrayGetAt : public CInstArrayGetAt<float> {
public:
    using CInstArrayGetAt::CInstArrayGetAt;
    float R2L_GetFloat(int stamp, short index) override; // slot 63: no pull [any]

protected:
    const std::vector<float>* PullArray(int stamp) override;
};

// ===========================================================================
// CInstFloatArrayContainer: inputs 0 size, 1 index, 2 value; output 0 the
// value at the current index. Grown elements are 0; a negative size empties
// the container. Triggers are handled once per stamp.
// ===========================================================================
class CInstFloatArrayContainer : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    float R2L_GetFloat(int stamp, short index) override;         // slot 63: no pull [any]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91 [any]

    float m_value = 0.0f;
    std::vector<float> m_elements;
    int m_index = 0;

private:
    void Resize();
    void SelectIndex(int stamp);
    void SetValue(int stamp);
};
