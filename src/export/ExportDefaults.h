// What the exporters read of the components of the exported module, which
// derive from these beside their component base:
// - CExportDefaultsBase, the module's own export defaults: the VST Plugin
//   Info component; the exporter finds the first one directly inside the
//   exported module by its type id. Every answer is pulled through the
//   component's input when it is asked for; an input without a link gives
//   an empty text (a version text included), false, or "effect" for the
//   type.
// - CPresetCountsBase, the program and parameter counts of the plug-in
//   header: the Preset Manager the module keeps.
#pragma once

#include "platform/mfc/String.h"

inline constexpr short kVstPluginInfoTypeId = 427;
// The host-facing output ("Mono Out (External)" in the toolbox): a
// plug-in's output channels are these components, which the exporter counts.
inline constexpr short kHostMonoOutTypeId = 332;

class CExportDefaultsBase {
public:
    virtual ~CExportDefaultsBase() = default;

    // [gui] all, with the graph mutex held.
    virtual bool IsTypeLinked() = 0;
    // The type reads 0 (effect); any other number is an instrument.
    virtual bool IsEffectType() = 0;
    virtual CString GetPluginName() = 0;
    virtual CString GetVendorName() = 0;
    // The version number as "%d".
    virtual CString GetVersionText() = 0;
    virtual CString GetTargetFolder() = 0;
    virtual CString GetFourCharId() = 0;
    virtual bool IsSseSupportLinked() = 0;
    virtual bool GetSseSupport() = 0;

protected:
    CExportDefaultsBase() = default;
    CExportDefaultsBase(const CExportDefaultsBase&) = default;
    CExportDefaultsBase& operator=(const CExportDefaultsBase&) = default;
};

class CPresetCountsBase {
public:
    virtual ~CPresetCountsBase() = default;

    // The program count as the manager holds it. [gui]
    virtual int GetProgramCount() const = 0;
    // The host parameters behind the manager's output 0 (a component with
    // an element count adds that count, the others one each). [gui]
    virtual int CountParameters() = 0;

protected:
    CPresetCountsBase() = default;
    CPresetCountsBase(const CPresetCountsBase&) = default;
    CPresetCountsBase& operator=(const CPresetCountsBase&) = default;
};
