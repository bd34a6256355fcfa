// CPropertiesLink: joins a value component (its owner: Float, Int, String,
// Boolean, Colour, Trigger Button, Index Selector) to its control module, a
// module loaded from one of the built-in "MODULE" resources that draws and
// edits the owner's value and is kept outside every schematic content.
//
// Attaching a control module turns its module input components into
// property inputs (CInstPropIn), which answer pulls from the owner (its
// value, its caption, further texts), and its module output components into
// property outputs (CInstPropOut), which tell the owner that the control
// module produced a new value. The link also keeps, per owner, the layout of
// the control module's property panel: the six panel-item values of each
// GUI component reached through the control module's wireless inputs named
// "Properties", and the order numbers of those inputs; the owner stores that
// layout with its own data.
//
// The link owns the control module from SetModule on; the property
// connectors inside it point back at the link, which outlives them because
// it owns their module.
//
// Everything here runs on the GUI thread, except the pulls and the trigger,
// which run on the thread that pulls or pushes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/module/ModuleIO.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInstBase;
class CInstCustom;
class CInstWirelessInput;
class CPanelGuiBase;

class CPropertiesLink {
public:
    // Stores the three; with a module given it attaches it (SetModule). The
    // owners make their link with no module and trigger index 0. [gui]
    CPropertiesLink(CInstBase* owner, CInstCustom* module, BYTE triggerIndex);
    // Deletes the control module. [gui]
    ~CPropertiesLink();
    CPropertiesLink(const CPropertiesLink&) = delete;
    CPropertiesLink& operator=(const CPropertiesLink&) = delete;

    // A module: owned from now on; its boundary components become property
    // connectors; then the saved layout is applied, or, with nothing saved,
    // the module's own layout is captured. Null while a module is attached:
    // the layout is captured and the module forgotten (the caller deletes
    // it). Null without a module: nothing. [gui]
    void SetModule(CInstCustom* module);
    CInstCustom* GetModule() const { return m_pModule; }
    CInstBase* GetOwner() const { return m_pOwner; }

    // The stored layout (the owner's data calls them). Save captures the
    // attached module's layout first. Load reads the layout of the file
    // version (before version 61 the counts are implied: 1 for a Trigger
    // Button owner, else 2) and applies it to an attached module. Archive
    // errors raise CArchiveException. [gui]
    void Load(CArchive& archive, WORD fileVersion);
    void Save(CArchive& archive);

    // The control module's result: its output 0. Without a module attached
    // they answer 0.0, 0, false, null and an empty string. [any]
    float R2L_GetFloat(int stamp);
    int R2L_GetInt(int stamp);
    bool R2L_GetBoolean(int stamp);
    Gdiplus::ARGB* R2L_GetColor(int stamp);
    CString R2L_GetString(int stamp);
    // A trigger into an input of the control module; nothing without one.
    // [any]
    void L2R_TriggerId(int stamp, short inputIndex);

    // The owner's output read by property inputs, and the index passed with
    // the owner's OnEditChange.
    short GetValueOutputIndex() const { return m_valueOutputIndex; }
    BYTE GetTriggerIndex() const { return m_triggerIndex; }

    // The saved layout: six values per panel item, one order per panel
    // input. [gui]
    struct PanelItem {
        float x = 0.0f;
        float y = 0.0f;
        int32_t panelWidth = 0;
        int32_t panelHeight = 0;
        float viewWidth = 0.0f; // not above 0: keep the component's own
        float viewHeight = 0.0f;
    };
    const std::vector<PanelItem>& GetPanelItems() const { return m_panelItems; }
    const std::vector<short>& GetPanelOrders() const { return m_panelOrders; }

    // Set by the schematic editor while it holds the control module open;
    // the owner's UpdateBuiltInModule then leaves the module attached.
    BYTE m_editorHold = 0;

private:
    void BuildPropertyConnectors();
    void CaptureLayout();
    void ApplyLayout();
    // The wireless inputs named "Properties" that a View wireless output
    // would reach from the control module, in search order, and the GUI
    // components fed by them.
    std::vector<CInstWirelessInput*> FindPanelInputs();
    std::vector<CPanelGuiBase*> FindPanelGuis();

    // The control module comes first: the wireless search reaches the
    // control module through it.
    CInstCustom* m_pModule = nullptr; // owned
    CInstBase* m_pOwner;
    BYTE m_triggerIndex;
    short m_valueOutputIndex = 0;
    std::vector<PanelItem> m_panelItems;
    std::vector<short> m_panelOrders;
};

// ---------------------------------------------------------------------------
// CInstPropIn: a module input of a control module that answers for the
// owner of its properties link.
class CInstPropIn : public CInstAllIn {
public:
    CInstPropIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                BYTE gridY, CPropertiesLink* link);

    bool IsPropertyConnector() override; // true [gui]
    CInstBase* GetPropertyOwner() override; // the link's owner [gui]

    // The owner's value output read as the kind asked, with the stamp; 0.0,
    // 0, false or null when the owner has no such output. The pull's own
    // index is not used. [any]
    float R2L_GetFloat(int stamp, short index) override;  // slot 63
    int R2L_GetInt(int stamp, short index) override;      // slot 64
    // Input 0: the owner's output 0 as text; 1: the owner's caption; 2: an
    // empty string; 3 on: the owner's own text of that index. [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;     // slot 67
    bool R2L_GetBoolean(int stamp, short index) override;             // slot 70

    CPropertiesLink* GetLink() const { return m_pLink; }

private:
    COutConnector* OwnerValueOutput() const;

    CPropertiesLink* m_pLink;
};

// ---------------------------------------------------------------------------
// CInstPropOut: a module output of a control module that tells the owner of
// its properties link about a new value.
class CInstPropOut : public CInstAllOut {
public:
    CInstPropOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                 BYTE gridY, CPropertiesLink* link);

    bool IsPropertyConnector() override; // true [gui]
    // slot 91: the owner's OnEditChange with the stamp and the link's
    // trigger index. [any]
    void L2R_TriggerId(int stamp, short index) override;

    CPropertiesLink* GetLink() const { return m_pLink; }

private:
    CPropertiesLink* m_pLink;
};
