// The two program-wide flags that tell which product is running: the
// stand-alone application sets both at the very start of its start-up (and
// again when its document loads), an exported plug-in sets only
// g_bExportedProduct, the authoring tool neither. Code meant for a plug-in
// only tests the first set and the second clear.
#pragma once

#include "platform/mfc/Types.h"

extern BYTE g_bExportedProduct;
extern BYTE g_bStandaloneApp;

// The program's edit mode (patchforge --edit) is the authoring tool: while
// it is on, the stand-alone start-up and the document load leave both flags
// clear. Off at start. [gui]
void SetEditMode(bool editing);
bool IsEditMode();
// What the stand-alone application's start-up and each document load do:
// both flags set, or both cleared in edit mode. [gui]
void MarkStandaloneProduct();

// An exported plug-in: the first flag set, the second clear. [any]
inline bool IsPluginProduct()
{
    return g_bExportedProduct && !g_bStandaloneApp;
}
