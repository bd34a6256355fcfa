// The values of every value component (Float, Int, String, Boolean) of an
// engine, the place and anchor flags of every GUI object, the type flags of
// every module input and output and wireless component and the inner
// connector type of every module input and output, kept as an
// action is done, so that its undo gives back what the change sent on: a
// link brought in, taken out or moved, or a typed value, triggers the
// components downstream, which take the new value over what was typed into
// them; a GUI object takes its place from an area linked to it (and the
// no-border flag once saved while its border was hidden by a link); a
// generic input or output takes the type it was linked to and adds it to
// its flags.
// After the action's own undo, each component whose text, value, place or
// flags still differ gets the kept ones back without announcing them (what
// it feeds gets its own kept value the same way).
#pragma once

#include <vector>

#include "components/data/values/ValueBase.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CInstGuiObject;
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
    struct KeptPlace {
        CInstGuiObject* inst;
        float x;
        float y;
        BYTE anchors;
    };
    std::vector<Kept> m_kept;
    std::vector<KeptPlace> m_places;
    struct KeptTypes {
        CInstBase* inst;
        BYTE* flags;
        BYTE keptFlags;
        int type; // of the inner connector of a module input or output
    };
    std::vector<KeptTypes> m_types;
};
