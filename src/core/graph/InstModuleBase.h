// CInstModuleBase: the module as the rest of the graph core sees it.
//
// The module component (`CInstCustom`) derives from this class, which
// derives from CInstBase: a component's parent, a link's module and the
// target of a copy are modules of this type, and code that needs the rest of
// the module casts to CInstCustom. The operations below are what components
// and links ask of the module that holds them; the module implements them on
// its content (`CSchematic`).
#pragma once

#include "core/graph/InstBase.h"

class CLink;

class CInstModuleBase : public CInstBase {
public:
    ~CInstModuleBase() override;

    // ----- Content. [gui]
    // The number of positions of the content. While the content is being
    // read it counts the stored positions, empty entries included.
    virtual int GetContentSize() const = 0;
    // The component at a position; null for an empty entry and for a
    // position outside the content.
    virtual CInstBase* GetContentInst(int position) const = 0;
    // Appends a component to the content (CSchematic::AddInst).
    virtual void AddContentInst(CInstBase* inst) = 0;
    // A new component of a type id made by the component factory with this
    // module's engine root and this module as parent, at a grid position;
    // not yet in the content. Null when the factory makes none.
    virtual CInstBase* CreateChildInst(short typeId, BYTE gridX, BYTE gridY) = 0;

    // ----- The content's link list (CSchematic::AddLink and RemoveLink;
    // removing a link that is not listed does nothing). [gui]
    virtual void AddContentLink(CLink* link) = 0;
    virtual void RemoveContentLink(CLink* link) = 0;

    // The module's name as the user sees it: its caption, or, for the top
    // module of an engine (which shows none), the engine's document name.
    // [gui]
    CString GetShownName();

    // ----- Stored state the links read. [gui]
    // The module flags; bit 1 set: left out of exported products.
    virtual BYTE GetModuleFlags() const = 0;
    // The module revision of a version-1 module record; it decides whether
    // the module's link records carry bend points.
    virtual int GetModuleRevision() const = 0;

protected:
    CInstModuleBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                    BYTE gridY);
};
