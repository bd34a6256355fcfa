// Three small components that look into a plug-in hosted by a VST plugin
// component through a link from any of its connectors (their input 0 is a
// Template input): VST Parameter (142) reads one parameter, VST CanDo (141)
// asks about a capability, VST Parameter Change (143) reports the parameter
// changed last. None saves data.
//
// Threads: triggers, pushed parameter values and pulls arrive on whatever
// thread walks the graph, holding the graph mutex [any].
#pragma once

#include "core/graph/InstBase.h"
#include "devices/PluginHostRecords.h"

// ---------------------------------------------------------------------------
class CInstVstPluginParameter : public CInstBase {
public:
    using CInstBase::CInstBase;

    // Output 0: the value; any other output 0.0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // Output 1 the name, 2 the display text, 3 the label; else empty. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // Input 1 (a new index): the record pulled through input 0 and copied,
    // then outputs 0 to 3 triggered with the stamp, with or without a
    // record. Input 0: nothing. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // The value alone, when the parameter is the one input 1 names; then
    // output 0 with the stamp. [any]
    void L2R_SetVstParameter(int stamp, int parameter, float value, short index) override;
    CString GetTypeName() override;
    CString GetHelpText() override;

    const CVstParamInfo& GetInfo() const { return m_info; }

private:
    int ReadIndex();

    CVstParamInfo m_info;
};

// ---------------------------------------------------------------------------
class CInstVstCanDo : public CInstBase {
public:
    using CInstBase::CInstBase;

    // Asks, stores the answer and triggers output 1 in any case. [gui]
    void OnAfterLoad() override;
    bool R2L_GetBoolean(int stamp, short index) override; // the stored answer [any]
    // Asks again; a changed answer is stored and output 1 triggered with
    // the stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override;
    CString GetHelpText() override;

private:
    // The capability text of input 1, asked through input 0.
    bool Ask();

    bool m_bSupported = false;
};

// ---------------------------------------------------------------------------
class CInstVstParameterChange : public CInstBase {
public:
    using CInstBase::CInstBase;

    int R2L_GetInt(int stamp, short index) override; // the stored index [any]
    // A parameter other than the stored one is stored and output 0
    // triggered with the stamp. [any]
    void L2R_SetVstParameter(int stamp, int parameter, float value, short index) override;
    CString GetTypeName() override;
    CString GetHelpText() override;

private:
    int m_index = 0;
};
