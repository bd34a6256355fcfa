/*
 * Splits text into items, with line breaks counting as commas.
 */
#include "components/shared/CommaList.h"

void SplitCommaList(CString text, CStringArray& items, CString separator)
{
    // Goes first, so that a comma before a line break yields one comma, not two.
    text.Replace(",\r\n", ",");
    text.Replace("\r\n", ",");
    while (!text.IsEmpty()) {
        text.Trim();
        const int at = separator.IsEmpty() ? -1 : text.Find(separator);
        if (at < 0) {
            items.push_back(text);
            return;
        }
        items.push_back(text.Left(at));
        text = text.Mid(at + 1);
    }
}
