// Which connector types a link may join: the rule the schematic editor
// applies before it makes a link, as one table of steps tried in order.
// CSchematicModifier::CanLink (LinkRules.cpp, with the link planners)
// applies it with the Shift+Ctrl override and the poly-section test.
#pragma once

namespace pf {

// The first step of the rule that decides: its number (1 to 13) and whether
// it accepts. Step 13 refuses: only Shift+Ctrl held accepts there.
struct LinkTypeVerdict {
    int step = 13;
    bool accepted = false;
};

// The verdict for a start connector of type a (an output, or an input where
// a link is drawn backwards) and an end input of type b (0 for none);
// startAdapts: the start connector adapts its type to its partner. [any]
LinkTypeVerdict JudgeLinkTypes(int a, int b, bool startAdapts);

} // namespace pf
