/*
 * Holds two program-wide flags that both start as 0.
 */
#include "exe/ProductFlags.h"

BYTE g_bExportedProduct = 0;
BYTE g_bStandaloneApp = 0;
