// The stream converters: between float and int lanes, from a float array or
// a single float into a poly stream, between four mono streams and one
// Mono4, and the Poly pass-through.
//
// Conversions to integers use the processor's default rounding (to nearest,
// ties to even). The two int conversions have an SSE2 text and an x87 text
// of the same results; the engine-wide SSE2 flag at construction picks one.
#pragma once

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"

// ---------------------------------------------------------------------------
// CInstStreamRetyper: a converter whose inputs have a fixed stream type,
// which it sends upstream (to adaptive connectors) when its links change and
// after loading.
class CInstStreamRetyper : public CInstDynBase2 {
public:
    // `inputType` goes to every input. [gui]
    CInstStreamRetyper(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, int inputType);

    // With a root, the link-changed pass below with a new stamp. [gui]
    void OnAfterLoad() override;
    // Once per visit stamp: every input asks its upstream for the input
    // type, each with a new stamp. [gui]
    void L2R_LinkChanged(int stamp, short index) override;

private:
    int m_inputType;
};

// ---------------------------------------------------------------------------
// CInstPolyIntToPoly (186): each int lane to the float of its value.
class CInstPolyIntToPoly : public CInstDynBase2 {
public:
    CInstPolyIntToPoly(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPolyIntToPoly() override;

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// CInstPolyToPolyInt (185): each float lane to the nearest int.
class CInstPolyToPolyInt : public CInstStreamRetyper {
public:
    CInstPolyToPolyInt(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPolyToPolyInt() override;

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// CInstFloatArrayToPoly (184): lane k of the output is entry (index lane k
// mod 2048) of a table of 2,048 floats, refreshed from the float array at
// input 0 by a trigger at any input and after loading. A refresh copies the
// array's first elements (at most 2,048) and leaves the entries beyond them
// as they were; an absent or empty array changes nothing. The table and the
// cell through which the code finds it lie in low memory.
class CInstFloatArrayToPoly : public CInstDynBase2 {
public:
    static constexpr int kTableSize = 2048;

    CInstFloatArrayToPoly(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstFloatArrayToPoly() override;

    void OnAfterLoad() override;                         // the refresh [gui]
    void L2R_TriggerId(int stamp, short index) override; // the refresh [any]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]

    // The table (null when low memory was exhausted). [any]
    const float* GetTable() const;

private:
    void Refresh();

    // The table's address, read by the code as a 32-bit cell.
    struct STableCell {
        uint32_t address;
    };

    pf::EngineLowBlock m_table;
    pf::EngineLowBlock m_cell;
};

// ---------------------------------------------------------------------------
// CInstFloatToPoly (19): the float at input 0 as a poly stream. It emits no
// code: the value is written into the data block when the section
// initialises its lanes, and a later change reaches the stream only with the
// next initialisation.
class CInstFloatToPoly : public CInstBase {
public:
    CInstFloatToPoly(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstFloatToPoly() override;

    // The output's slot, once per stamp. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // The value, pulled once per stamp, into every lane initialised with the
    // stamp; nothing before an allocation pass. (engine lock held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    int R2L_GetOffset(short index) override;             // [any]
    void L2R_TriggerId(int stamp, short index) override; // pulls the value only [any]
    CString GetTypeName() override;                      // [any]

    float GetValue() const { return m_value; } // [any]

private:
    int m_allocationStamp = -1;
    int m_initStamp = -1;
    int m_outputOffset = 0;
    float m_value = 0.0f;
};

// ---------------------------------------------------------------------------
// CInstPack (205): lane 0 of mono input i into lane i of the Mono4 output.
class CInstPack : public CInstStreamRetyper {
public:
    CInstPack(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPack() override;

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// CInstUnpack (206): lane i of the Mono4 input into lane 0 of mono output i
// (lanes 1 to 3 of the outputs are not written).
class CInstUnpack : public CInstStreamRetyper {
public:
    CInstUnpack(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstUnpack() override;

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// CInstPolyToPoly (201): no code and no slot; its output reads offset 0, the
// zero slot of an unlinked input.
class CInstPolyToPoly : public CInstBase {
public:
    CInstPolyToPoly(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPolyToPoly() override;

    CString GetTypeName() override; // [any]
};
