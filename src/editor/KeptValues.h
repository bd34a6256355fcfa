// The values of every value component (Float, Int, String, Boolean) of an
// engine, kept as an action is done, so that its undo gives back the values
// the change sent on: a link brought in, taken out or moved, or a typed
// value, triggers the components downstream, which take the new value over
// what was typed into them. After the action's own undo, each component
// whose text or value still differs gets the kept one back without
// announcing it (what it feeds gets its own kept value the same way).
#pragma once

#include <vector>

#include "components/data/ValueBase.h"

class CSynth;

class CKeptValues {
public:
    // The values of the engine's value components as they stand; nothing
    // without an engine. [gui]
    void Save(CSynth* engine);
    // The kept values back where they differ. [gui]
    void Restore() const;

private:
    struct Kept {
        CInstValueBase* inst;
        CInstValueBase::CHeldValue held;
    };
    std::vector<Kept> m_kept;
};
