// What the editor's whole-selection operations need of links: the record
// naming both ends of a link, a link's places in its connectors' orders,
// its frozen mark, and the moving of its bend points. The link sets of a
// selection and its duplication are CInstRef's (InstRef.h, defined in
// SelectionLinks.cpp). Everything here runs on the GUI thread [gui].
#pragma once

#include "editor/references/InstRef.h"

class CLink;

// ---------------------------------------------------------------------------
// CLinkEnds: both ends of a link, or of a link the editor proposes. The
// references carry flag 0.
class CLinkEnds {
public:
    // The empty record: empty references, -1 in both numbers.
    CLinkEnds() = default;
    // The ends of a link; the empty record for null.
    explicit CLinkEnds(const CLink* link);
    CLinkEnds(const CInstRef& start, int startNumber, const CInstRef& end, int endInput);

    // The connector centres in pixels at the zoom.
    Gdiplus::PointF GetStartCentre(float zoom) const;
    Gdiplus::PointF GetEndCentre(float zoom) const;
    // Same components and numbers; the flags are not compared.
    bool Equals(const CLinkEnds& other) const;
    bool operator==(const CLinkEnds& other) const { return Equals(other); }

    CInstRef m_start;
    CInstRef m_end;
    // The start output's connector number (the start's input count plus the
    // output's index) and the end input's index.
    int m_startNumber = -1;
    int m_endInput = -1;
};

// The link's place among its output's links and among its input's links;
// -1 for null.
int GetLinkOutOrder(const CLink* link);
int GetLinkInOrder(const CLink* link);
// The feedback guard's frozen mark; false for null.
bool IsLinkFrozen(const CLink* link);
// Moves every bend point by (dx, dy) grid squares, each truncated toward
// zero (the 8-bit coordinates wrap, as a moved component's do); nothing for
// a link without bend points.
void OffsetLinkPoints(CLink* link, float dx, float dy);
