// The module pointer components: modules passed around as values of the
// Pointer connector type (19), pulled with R2L_GetInstCustom.
//
// Pointer (121) gives the module it stands in; Child (124) gives the child
// module, of the module on its input 0, that bears the caption on its input
// 1; Ref (120, CInstModuleProxy) represents the module on its Pointer input:
// its inputs take the types of that module's inputs, it keeps its own copies
// of the module's per-reference strings (state items), and the schematic
// window opens it as a view of that module. A Ref grows free Template
// connectors as they are linked and stores its connector counts and types;
// its connectors pass no values (every pull and push answers the interface
// defaults).
#pragma once

#include <vector>

#include "core/graph/InstBase.h"

// ===========================================================================
// CInstModulePointer
// ===========================================================================
class CInstModulePointer : public CInstBase {
public:
    using CInstBase::CInstBase;

    // slot 85: the module this component stands in; null outside any. [any]
    CInstModuleBase* R2L_GetInstCustom(int stamp, short index) override;
};

// ===========================================================================
// CInstChild
// ===========================================================================
class CInstChild : public CInstBase {
public:
    using CInstBase::CInstBase;

    // slot 85: the first module in the content of the module on input 0
    // whose caption equals the text on input 1 byte for byte; null without a
    // module or without such a child. [any]
    CInstModuleBase* R2L_GetInstCustom(int stamp, short index) override;
    CString GetTypeName() override; // slot 122: "Child" [any]
};

// ===========================================================================
// CInstModuleProxy
// ===========================================================================
class CInstModuleProxy : public CInstBase {
public:
    using CInstBase::CInstBase;
    // Deletes the state items. [gui]
    ~CInstModuleProxy() override;

    // Takes the module on input 0 as the followed module when it changed:
    // the state items are collected again from it, the inputs grow to one
    // more than its inputs and inputs 1, 2 ... take its input types. Without
    // a module inputs 1 on become Template and the items stay. [gui]
    void FollowModule();
    CInstModuleBase* GetFollowedModule() const { return m_pFollowed; }
    // The state item at an index; null outside the list. [gui]
    CObject* GetItem(int index) const;
    int GetItemCount() const { return int(m_items.size()); }

    // ===== Component slots, in slot order ==================================
    // slot 3: follows the module on input 0; with a followed module the
    // module draws itself in the Ref's place and the Ref its own connectors
    // over it, without one the Ref draws as any component. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    // slot 13: left (grid x - 1) x zoom, top grid y x zoom, width 8 x zoom,
    // height 2 r x zoom, r the largest of the inputs, the outputs + 1 and 3;
    // each truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // slots 23, 24: n = inputs - 1 and their types, m = outputs and their
    // types, 32-bit each. Loading replaces every output and every input from
    // 1 on; a count above 255 or a type code outside 0 to 44 fails the load
    // (CArchiveException badSchema). [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 47: the state items are collected again from the followed module
    // (none yet after a load, until the first Draw). [gui]
    void OnAfterLoad() override;
    // slot 125: each side ends with one free Template connector after the
    // last linked one: a linked last connector gets a new one after it, and
    // unlinked Template pairs at the end lose their last (at least inputs 0
    // and 1 and output 0 stay). [gui]
    void OnReload() override;
    bool Reserved126() override; // slot 126: true, opened as a module reference [gui]

private:
    void RefillItems();
    void AppendInput(int type);
    void AppendOutput(int type);
    void DeleteItems();

    std::vector<CObject*> m_items;           // owned
    CInstModuleBase* m_pFollowed = nullptr; // not owned
};
