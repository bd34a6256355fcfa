// A top-level window for the schematic window to live in, recording the
// codes of the notifications it sends its parent.
#pragma once

#include <vector>

#include "shell/SchematicWindow.h"
#include "platform/window/Wnd.h"

namespace editor_test {

class NotifyRecorder : public CWnd {
public:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (wParam == kSchematicWindowId)
            codes.push_back(reinterpret_cast<const SchematicNotify*>(lParam)->code);
        return CWnd::OnNotify(wParam, lParam, result);
    }
    std::vector<int> codes;
};

} // namespace editor_test
