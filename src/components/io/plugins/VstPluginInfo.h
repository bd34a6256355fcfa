// VST Plugin Info (427): a module's own defaults for the export dialogs
// (plug-in type, name, vendor, version, target folder, four-character ID,
// SSE support). The export commands read the first one directly inside the
// exported module through the queries below (CExportDefaultsBase); an input
// that carries nothing leaves the global setting. It has no outputs and
// saves nothing.
#pragma once

#include "core/graph/InstBase.h"
#include "export/ExportDefaults.h"

class CInstVstPluginInfo : public CInstBase, public CExportDefaultsBase {
public:
    CInstVstPluginInfo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // Each query pulls its input with a new stamp when called. [gui]
    bool IsTypeLinked() override;        // input 0 has a link
    bool IsEffectType() override;        // input 0's int is 0
    CString GetPluginName() override;    // input 1
    CString GetVendorName() override;    // input 2
    // Input 3's int as "%d" while it has a link; empty otherwise.
    CString GetVersionText() override;
    CString GetTargetFolder() override;  // input 4
    CString GetFourCharId() override;    // input 5
    bool GetSseSupport() override;       // input 6
    bool IsSseSupportLinked() override;  // input 6 has a link

private:
    bool IsLinked(int input) const;
    CString Text(int input);
};
