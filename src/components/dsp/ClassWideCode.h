// ClassWideCode: the code block a component class assembles once for all its
// instances (CInstDynBase2::CompileShared), remembered with the text it was
// assembled from.
//
// A class's text can differ between instances made at different times: the
// SSE2 flag picks the variant when an instance is made, and a table address
// written into a text changes when the tables are built again. An instance
// whose text is not the one of the class-wide block has that block assembled
// again from its own text; instances made earlier keep their own copies.
// Built and freed on the GUI thread. [gui]
#pragma once

#include <memory>

#include "codegen/stream/StreamBase.h"

namespace pf {

struct ClassWideCode {
    std::unique_ptr<CCode> block;
    CString text; // the text `block` was assembled from

    // Gives `inst` its copy of the class-wide block of its own text; nothing
    // without an engine root (no block is then made). [gui]
    void CompileFor(CInstDynBase2& inst)
    {
        if (block && text != inst.GetAsmText())
            block.reset();
        const bool building = !block;
        if (inst.CompileShared(block) && building)
            text = inst.GetAsmText();
    }
    // Discards the block; the next instance assembles it again. [gui]
    void Release()
    {
        block.reset();
        text.Empty();
    }
};

} // namespace pf
