// CConnectorBase: the virtual interface that input and output connectors
// share (after the three slots of CObject). Front-panel components reach the
// window-area, cursor and view-area requests of either kind of connector
// through it, and a link walks the compile collection through it.
#pragma once

#include "core/graph/ValueRecords.h"
#include "platform/mfc/Object.h"

class CConnectorBase : public CObject {
public:
    // slot 3: the window rectangle of an area given in view coordinates
    // (grid squares), rewritten in window pixels by the head of the View
    // chain; false when nobody converted it. [gui]
    virtual bool GetWndArea(int stamp, float& x, float& y, float& width, float& height) = 0;
    // slot 4: the mouse cursor the View chain asks for at a point; -1 for
    // none. [gui]
    virtual int GetMouseCursor(int stamp, float x, float y) = 0;
    // slot 5: the view area (0, 0, view width, view height); null for none.
    // [gui]
    virtual Gdiplus::RectF* GetViewArea(int stamp) = 0;
    // slot 6: tells the View chain below that the view area changed. [gui]
    virtual void ViewAreaChanged(int stamp) = 0;
    // slot 7: collects the stream components compiled together with this
    // connector, walking on across its links, each link once per stamp.
    // [any] (engine lock held)
    virtual void CollectCompileInsts(int stamp, CInstPtrArray* list) = 0;
};
