#pragma once
// A schematic that never lets go of the program that runs it: its After
// Load says so through a Message Box (kEndlessLoopsStart) and starts two
// nested Int Loops of INT_MAX steps without the limit of 1,000, which run
// for ever: on the GUI thread while the schematic opens, or behind a Trigger
// Thread, on a worker that holds the graph mutex the rest of the run waits
// for. Made with the program's components (a ProgramServices world).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "core/module/InstCustom.h"
#include "support/GraphBuilding.h"
#include "support/HeldSchematic.h"
#include "support/SchematicFiles.h"

namespace pf_test {

// What the Message Box says just before the loops start.
inline constexpr char kEndlessLoopsStart[] = "the loops without end start";

// Where the loops run.
enum class EndlessOn { kGuiThread, kWorker };

// An Int Loop (272) of INT_MAX steps with NoLim set.
inline CInstBase* AddEndlessIntLoop(CInstCustom& module)
{
    CInstBase* loop = Add(module, 272);
    auto* count = dynamic_cast<CInstInt*>(Add(module, 29));
    auto* noLimit = dynamic_cast<CInstBoolean*>(Add(module, 406));
    if (!loop || !count || !noLimit)
        return loop;
    count->SetValue(INT_MAX);
    noLimit->SetValue(true);
    Link(module, count, 0, loop, 0);
    Link(module, noLimit, 0, loop, 3);
    return loop;
}

// Writes the schematic to `path`. [gui]
inline void WriteEndlessSchematic(const std::string& path, EndlessOn where)
{
    HeldSchematic schematic;
    CInstCustom* top = schematic.top;
    CInstBase* start = Add(*top, 258); // After Load
    if (where == EndlessOn::kWorker) {
        CInstBase* thread = Add(*top, 262); // Trigger Thread
        Link(*top, start, 0, thread, 0);
        start = thread;
    }
    CInstBase* message = Add(*top, 18); // Message Box
    auto* text = dynamic_cast<CInstString*>(Add(*top, 88));
    ASSERT_NE(text, nullptr);
    text->SetValue(CString(kEndlessLoopsStart));
    Link(*top, text, 0, message, 1);
    Link(*top, start, 0, message, 0);
    CInstBase* outer = AddEndlessIntLoop(*top);
    CInstBase* inner = AddEndlessIntLoop(*top);
    Link(*top, start, 0, outer, 2);
    Link(*top, outer, 1, inner, 2);
    WriteSchematicFile(path, schematic.engine, *top);
}

} // namespace pf_test
