// Source export of code blocks: a block written as lines of program text that
// rebuild it at run time (CCode::ExportSource, CCode::AddSVar,
// CCode::AddSCode1..3).
#pragma once

#include "platform/mfc/String.h"

class CFile;

// Writes the characters of text, without a terminator, at the file's
// position. Throws what the file's Write throws. [any]
void WriteTextToFile(CFile& file, const CString& text);

// Puts the text on the clipboard as plain text; an empty text leaves the
// clipboard as it is. [gui]
void CopyTextToClipboard(const CString& text);
