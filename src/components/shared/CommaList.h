// The list splitter that the components use for their item lists, value
// lists and preset tables.
#pragma once

#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

// Appends the items of text to items (which is not emptied first). Every
// ",\r\n" becomes "," and then every remaining "\r\n" becomes ","; then,
// while text remains, it is trimmed of white space at both ends and cut at
// the first occurrence of separator, one character being skipped there.
// An empty piece between two separators is an empty item, a separator at
// the very end gives no trailing item, and white space before a separator
// stays in its item. Callers pass ","; the preset-table reader passes a tab.
// An empty separator never cuts: the trimmed text is one item.
void SplitCommaList(CString text, CStringArray& items, CString separator);
