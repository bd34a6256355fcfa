/*
 * Keeps the product flags and the edit mode; SetEditMode must come before MarkStandaloneProduct,
 * which reads the mode only when called.
 */
#include "settings/ProductFlags.h"

BYTE g_bExportedProduct = 0;
BYTE g_bStandaloneApp = 0;

namespace {

bool g_editMode = false;

} // namespace

void SetEditMode(bool editing)
{
    g_editMode = editing;
}

bool IsEditMode()
{
    return g_editMode;
}

void MarkStandaloneProduct()
{
    g_bExportedProduct = g_editMode ? 0 : 1;
    g_bStandaloneApp = g_editMode ? 0 : 1;
}
