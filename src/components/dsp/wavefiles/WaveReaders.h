// The wave readers: stream components whose code reads samples out of Mem
// blocks at audio rate. An index signal picks a sample (and, for the array
// readers, a wave) in each lane; the index is clamped to the wave (a NaN
// index reads the last sample) and rounded to the nearest integer, ties to
// even.
//
// Wave Read (451) follows the block's channel count (stereo frames or one
// float per sample, mono feeding both outputs); 342 reads stereo frames, 349
// mono samples, Wave Read Byte (379) unsigned bytes. Wave Array Read (452)
// and Wave Array Mono Read (363) read one wave of a MemArray per lane.
//
// Without a block the code skips its work and the outputs keep their last
// values. All a reader's code addresses lives in low holders of its own;
// they change only under the engine mutex.
#pragma once

#include <cstdint>
#include <memory>

#include "components/dsp/wavefiles/WaveMemBase.h"

// ---------------------------------------------------------------------------
// The single-block readers: what 451, 342, 349 and 379 share.
class CInstWaveReadBase : public CInstWaveMemBase {
public:
    using CInstWaveMemBase::CInstWaveMemBase;

    void OnAfterLoad() override;                  // re-reads [gui]
    void OnInLinkChanged(short inIndex) override; // re-reads, whichever input [gui]
    void UnlinkAll() override;                    // and leaves the block [gui]
    void RelinkAll() override;                    // and re-reads [gui]

protected:
    // The member's per-lane text, '#' standing for the lane; ebx holds the
    // block's data pointer and waveindex[#] the lane's index.
    virtual CString LaneText() const = 0;
    // The text around LaneText, assembled. [gui]
    void WriteText(const char* extraDeclarations = "");
};

// ---------------------------------------------------------------------------
// Wave Read (451): stereo frames when the block has two channels, else one
// float per sample sent to both outputs. A change between the two rebuilds
// the code and recompiles the running section.
class CInstWaveRead : public CInstWaveReadBase {
public:
    CInstWaveRead(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    int GetLayout() const { return m_layout; } // 2 stereo, 1 mono [gui]

protected:
    int LastIndex(const CMemBlock& block) const override;
    void FollowLayout(const CMemBlock* block) override;
    CString LaneText() const override;

private:
    int m_layout = 1;
};

// ---------------------------------------------------------------------------
// The stereo (342) and mono (349) readers of Poly sections: their index
// input asks the outputs linked to it for the Poly type.
class CInstWaveReadPoly : public CInstWaveReadBase {
public:
    using CInstWaveReadBase::CInstWaveReadBase;

    void OnAfterLoad() override;                           // the index type, then re-read [gui]
    void L2R_LinkChanged(int stamp, short index) override; // pin 1: Poly upstream [gui]
};

class CInstWaveReadStereo : public CInstWaveReadPoly {
public:
    CInstWaveReadStereo(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
    CString LaneText() const override;
};

class CInstWaveReadMono : public CInstWaveReadPoly {
public:
    CInstWaveReadMono(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
    CString LaneText() const override;
};

// ---------------------------------------------------------------------------
// Wave Read Byte (379): the byte at the index as an unsigned value 0-255;
// only that byte is read. The last index is the last byte, or half the bytes
// less one when the block has two channels.
class CInstWaveReadByte : public CInstWaveReadBase {
public:
    CInstWaveReadByte(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
    CString LaneText() const override;
};

// ---------------------------------------------------------------------------
// The array readers (452, 363): a copy of the upstream MemArray, each
// non-null entry taken once per entry. The code finds, through the holder,
// a table of the entries' data pointers (uint32_t) and one of their last
// indices (float), both low and replaced together under the engine mutex; a
// null entry, or one smaller than one frame, has pointer and limit 0 and its
// lanes keep their outputs.
class CInstWaveArrayReadBase : public CInstDynBase2 {
public:
    struct SCells {
        float waveLimits[4]; // the highest wave index, 0 for none
        uint32_t pointers;   // the pointer table, 0 for none
        uint32_t limits;     // the limit table
        int32_t pad[2];
    };

    CInstWaveArrayReadBase(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstWaveArrayReadBase() override; // leaves every block [gui]

    void OnInLinkChanged(short inIndex) override;        // input 0 re-reads [gui]
    void L2R_TriggerId(int stamp, short index) override; // pin 0 re-reads [gui]
    void UnlinkAll() override;                           // and leaves every block [gui]
    void RelinkAll() override;                           // and re-reads [gui]

    // A dying block: its first entry in the copy becomes null. [gui]
    void OnMemDeleted(CMemBlock* block);

    const CMemBlockArray& GetBlocks() const { return m_blocks; }    // [gui]
    const SCells* GetCells() const { return m_cells.As<SCells>(); } // [any]
    // The data pointer and last index of entry `index` as the code sees
    // them; 0 for none. [gui]
    uint32_t GetEntryPointer(int index) const;
    float GetEntryLimit(int index) const;

protected:
    // The entry's last index in the layout of the code, negative when the
    // block is smaller than one frame.
    virtual int LastIndex(const CMemBlock& block) const = 0;
    // Under the engine mutex, before the tables are made: 452 follows the
    // channel count of its last non-null entry.
    virtual void FollowLayout(int /*channels*/) { }
    // The whole text: `lanes` per lane ('#' the lane) between the shared
    // index code and the end; `masked` adds the range mask of the wave index.
    void WriteText(const char* lanes, bool masked);
    // New tables of `count` entries filled by `fill`; the holder points at
    // them. (engine lock held)
    void SetTablesNoLock(int count, const uint32_t* pointers, const float* limits);

    pf::EngineLowBlock m_cells;

private:
    void ReRead(int stamp);
    void LeaveAll();

    CMemBlockArray m_blocks;
    std::unique_ptr<pf::EngineLowBlock> m_pointerTable;
    std::unique_ptr<pf::EngineLowBlock> m_limitTable;
};

// ---------------------------------------------------------------------------
// Wave Array Read (452): left and right per lane (one float to both when
// the layout is mono); a lane whose wave index is below 0 or above the
// highest outputs 0.
class CInstWaveArrayRead : public CInstWaveArrayReadBase {
public:
    CInstWaveArrayRead(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    int GetLayout() const { return m_layout; } // [gui]

protected:
    int LastIndex(const CMemBlock& block) const override;
    void FollowLayout(int channels) override;

private:
    void Write();

    int m_layout = 2;
};

// ---------------------------------------------------------------------------
// Wave Array Mono Read (363): one float per lane. Until its first re-read it
// reads two built-in waves, one low block of 512 floats: wave 0 the ramp
// i/256, wave 1 (right after it) the rising quarter of a sine.
class CInstWaveArrayMonoRead : public CInstWaveArrayReadBase {
public:
    static constexpr int kBuiltInPoints = 256;

    CInstWaveArrayMonoRead(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;

private:
    pf::EngineLowBlock m_builtIn;
};
