// CSchematic: the content of one module, the ordered components directly
// inside it and the ordered links between them. Files: Schematic.cpp, and in
// the rooms above, format/SchematicRecords.cpp (its record) and
// draw/SchematicDraw.cpp (its drawing).
//
// The content owns both. Each component's content index (m_indexInParent)
// equals its position in the component array; every operation that changes
// the order renumbers. The walks below serve the module, the engine root and
// the schematic editor: taking a component out and putting it back (undo),
// the editor's reading order and neighbour searches, the extent, the
// statistics of the module tree and a few searches.
//
// Everything here runs on the GUI thread. The arrays are read by the
// module's pass-through and by the evaluation walks of other subsystems, and
// changed on the GUI thread, all with the graph mutex held; adding and
// removing check it (pf::CheckGraphChange, debug builds).
#pragma once

#include <vector>

#include "core/graph/SynthBase.h"
#include "core/graph/ValueRecords.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInstBase;
class CInstModuleBase;
class CLink;

namespace Gdiplus {
class Graphics;
}

// How a content is drawn (CSchematic::DrawContent).
struct CSchematicDrawOptions {
    // Only these components, in this order; the links all, or those that
    // start or end at one of them. Empty counts as none.
    const CInstPtrArray* selection = nullptr;
    // Without a selection: every component but these, in content order;
    // the links all, or those touching none of them.
    const CInstPtrArray* exclusion = nullptr;
    bool linksOfSelectionOnly = false;
    // Handed to every component's Draw.
    CInstBase* place = nullptr;
    const Gdiplus::RectF* clip = nullptr;
    // A module with a visible border (or without a panel) draws only its
    // connectors.
    bool connectorsOnlyForBorderedModules = false;
    // Components first, then links; otherwise links first.
    bool componentsBeforeLinks = false;
    bool noLinks = false;
};

class CSchematic : public CObject {
public:
    // Both arrays empty. [gui]
    explicit CSchematic(CInstModuleBase* owner);
    // Deletes every component in order (their links still exist while they
    // go: each connector takes its links down), then every link left, in
    // order. [gui]
    ~CSchematic() override;
    CSchematic(const CSchematic&) = delete;
    CSchematic& operator=(const CSchematic&) = delete;

    CInstModuleBase* GetOwner() const { return m_pOwner; }

    // ----- The arrays. Entries are never null once a load has finished; the
    // walks below step over a null entry that a load in progress leaves.
    // [any]
    int GetInstCount() const { return int(m_insts.size()); }
    // The component at a position; null outside the array.
    CInstBase* GetInst(int position) const;
    const std::vector<CInstBase*>& GetInsts() const { return m_insts; }
    int GetLinkCount() const { return int(m_links.size()); }
    CLink* GetLink(int position) const;
    const std::vector<CLink*>& GetLinks() const { return m_links; }

    // ----- Adding and removing. [gui]
    // Gives the component the current count as its content index (16 bits)
    // and appends it.
    void AddInst(CInstBase* inst);
    // Appends a link; the content owns it from then on.
    void AddLink(CLink* link);
    // Removes the first entry equal to the link without deleting it; nothing
    // when it is not listed. While the content is destroyed the entry is
    // emptied instead (the lists then hold null entries).
    void RemoveLink(CLink* link);
    // The link's position in the list; -1 when it is not listed.
    int IndexOfLink(const CLink* link) const;
    // Moves a listed link to a position (the end when that lies beyond);
    // nothing for a link that is not listed.
    void MoveLinkTo(CLink* link, int position);
    // Takes the component out (first entry), switches it off (slot 113) and
    // renumbers the rest; the component is not deleted (the editor keeps it
    // for undo). Modules above this one forget a Preset Manager that the
    // component is or holds.
    void DetachInst(CInstBase* inst);
    // Puts the component back at its stored content index (the end when that
    // lies beyond), switches it on (slot 114) and renumbers.
    void ReattachInst(CInstBase* inst);

    // ----- Visits of every component. [gui]
    void NotifyLeaveView(); // slot 14
    void NotifyEnterView(); // slot 15
    void CreateInstWindows(CWnd* parent, float zoom, int scrollX, int scrollY); // slot 27
    void DestroyInstWindows();                                                 // slot 31

    // ----- Searches. [gui]
    // The first component whose slot 16 accepts the edit-control id; null
    // when none does.
    CInstBase* FindInstById(UINT controlId) const;
    // The largest right and bottom edges of the components' rectangles at
    // zoom 1.0; 0 and 0 for an empty content.
    void GetExtent(int& right, int& bottom) const;
    // The editor's reading order (down each column of components that
    // overlap horizontally, columns left to right), of every component or
    // only of the value boxes (slot 120). With null: the first of the order;
    // else the one after (before) the given one, wrapping round; null when
    // the order is empty or does not hold the given component.
    CInstBase* GetNextInst(CInstBase* inst, bool valueBoxesOnly) const;
    CInstBase* GetPrevInst(CInstBase* inst, bool valueBoxesOnly) const;
    // The components right of (above) the given one whose gap to it is
    // below the distance and whose extent across touches its own, inserted
    // into the list nearest first. True when the list is not empty
    // afterwards; false with a null component.
    bool FindNeighboursH(CInstBase* inst, CInstPtrArray& list, int distance) const;
    bool FindNeighboursV(CInstBase* inst, CInstPtrArray& list, int distance) const;
    // The components left of the given one (right edge at or before its left
    // edge) whose gap to it is below the distance and whose vertical extent
    // touches its own, inserted nearest first: before the first entry whose
    // right edge is smaller, or equal with a top further below the given
    // one's. True when the list is not empty afterwards; false with a null
    // component.
    bool FindNeighboursLeft(CInstBase* inst, CInstPtrArray& list, int distance) const;
    // Adds this content, and every content below it (inner modules and the
    // built-in modules of value boxes), to the eleven counters; see
    // Schematic.cpp for what each counts. Counter 5 is the engine root's.
    void CollectStatistics(pf::SchematicStats& stats) const;
    // The Preset Manager of the first inner module that has one (its own or,
    // failing that, the same search in its content). A manager directly in
    // this content is the owning module's own and is not looked at.
    CInstBase* FindPresetManager() const;
    // Selects the PC keyboard entry (item 0) of the first MIDI In (type 144)
    // that does not have it selected, descending into inner modules; false
    // when there is none.
    bool EnsureMidiInSelected();

    // ----- The stored form (SchematicRecords.cpp). [gui]
    // Writes the component count, each component's record (an empty entry,
    // -1, for a module left out of an export), the link count and the link
    // records; stops after the component record in progress once the
    // engine's pass is cancelled. A content of more than 255 components or
    // 32,767 stored links cannot be read back: the save is refused with a
    // message and CArchiveException, before anything is written.
    void Save(CArchive& archive);
    // Reads a content into this empty one with the format version. Entries
    // of type -1, and those left by a second one-per-engine component
    // (reported), are removed after the links are resolved against the
    // stored positions; links that resolve to no two connectors are
    // dropped. A cancelled pass keeps the components read so far and reads
    // no links. A type the factory cannot make ("Schematic Load: Type not
    // found"), a negative link count and every count beyond the data left
    // fail the load with CArchiveException, leaving no empty entry.
    void Load(CArchive& archive, WORD fileVersion);

    // ----- Drawing (ModuleDraw.cpp). [gui]
    // The components and links as the options say; in run-time mode only
    // the modules (of the selection, when there is one), nothing else.
    void DrawContent(Gdiplus::Graphics* graphics, float zoom,
                     const CSchematicDrawOptions& options) const;

private:
    void Renumber();
    // One stored entry of a known type id at a stored position.
    void LoadEntry(CArchive& archive, WORD fileVersion, short typeId, int position);
    void RemoveEmptyEntries();
    // The components (or value boxes) in reading order.
    std::vector<CInstBase*> ReadingOrder(bool valueBoxesOnly) const;
    // GetNextInst (step 1) and GetPrevInst (step -1).
    CInstBase* StepInst(CInstBase* inst, bool valueBoxesOnly, int step) const;

    CInstModuleBase* m_pOwner;
    std::vector<CLink*> m_links;     // owned, in order
    std::vector<CInstBase*> m_insts; // owned, in content order
    // Each link in the list knows its position (CLink::m_slotInContent).
    // While the content is destroyed, the links its components take down
    // with them leave their entries through it (emptied, not erased), so
    // that the list is never searched.
    bool m_destroying = false;
};
