// The string function components: texts cut, overwritten, searched and
// joined, characters and their codes, and string arrays built, joined,
// sorted and indexed. Positions and lengths count bytes from 0; a text in
// UTF-8 is cut between bytes like any other.
//
// Most compute when pulled, from inputs pulled with the pull's stamp, and
// pass a trigger on once per stamp (CInstOperatorBase) so that a change
// reaching two inputs goes on once. Sort String Array and String Array Get
// At compute on a trigger and keep the result.
#pragma once

#include "components/data/arithmetic/OperatorBase.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

// ===========================================================================
// CInstStringReplace: input 2 overwrites input 0 from the position on input
// 1; the result is never longer than input 0.
// ===========================================================================
class CInstStringReplace : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
};

// ===========================================================================
// CInstStringSplit: output 0 the text before the position, output 1 the
// text from it on.
// ===========================================================================
class CInstStringSplit : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 65: the part of the output asked for. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: a new stamp goes on out of outputs 0 and 1. [any]
    void L2R_TriggerId(int stamp, short index) override;
};

// ===========================================================================
// CInstStringFind: the byte position of input 1 in input 0, first or last
// occurrence, case-insensitive over ASCII letters unless Case is set; -1
// when absent or when input 1 is empty.
// ===========================================================================
class CInstStringFind : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// ===========================================================================
// CInstStringExtract: at most Count bytes of input 0 from Pos on.
// ===========================================================================
class CInstStringExtract : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
};

// ===========================================================================
// CInstStringAdd: input 0 followed by input 1.
// ===========================================================================
class CInstStringAdd : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 65: both inputs pulled with the pull's stamp and mode. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
};

// ===========================================================================
// CInstStringLength: the byte count of input 0.
// ===========================================================================
class CInstStringLength : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// ===========================================================================
// CInstStringToAscii: the first byte of input 0 as 0 to 255; 0 when empty.
// ===========================================================================
class CInstStringToAscii : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// ===========================================================================
// CInstAsciiToString: one byte, the low 8 bits of input 0; empty for 0.
// ===========================================================================
class CInstAsciiToString : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
};

// ===========================================================================
// CInstStringToStringArray: one string per byte of input 0.
// ===========================================================================
class CInstStringToStringArray : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 155: the list made again from the text pulled with the stamp;
    // valid until the next pull. [any]
    CStringArray* R2L_GetStringArray(int stamp, short index) override;

    CStringArray m_characters;
};

// ===========================================================================
// CInstStringArrayToString: the strings of input 0 joined without
// separator; empty without an array.
// ===========================================================================
class CInstStringArrayToString : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
};

// ===========================================================================
// CInstSortStringArray: on any trigger, a sorted copy of input 0's array in
// byte order (unsigned, case-sensitive: "B" before "a", "\xC9" last).
// ===========================================================================
class CInstSortStringArray : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // slot 65: for pin 0 every string followed by "\r\n"; empty for any
    // other pin. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: the array pulled with a new stamp; without one nothing
    // happens, else its sorted copy is kept and a new stamp goes out of
    // output 0. [any]
    void L2R_TriggerId(int stamp, short index) override;
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155 [any]

    CStringArray m_sorted;
};

// ===========================================================================
// CInstStringArrayGetAt: on Get, the string of input 0's array at Index
// (empty when out of range or without an array), kept and stored.
// ===========================================================================
class CInstStringArrayGetAt : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // slots 23, 24: the result string, stored from version 94 on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 47: a schematic older than 94 did not keep the result: it is
    // computed once, without triggers. [gui]
    void OnAfterLoad() override;
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65: the result [any]
    // slot 91: on pin 2 the result is taken, then output 0 and output 1
    // fire, each with a new stamp; other pins do nothing. [any]
    void L2R_TriggerId(int stamp, short index) override;

    CString m_result;

private:
    void TakeResult();

    bool m_loadedWithoutResult = false;
};
