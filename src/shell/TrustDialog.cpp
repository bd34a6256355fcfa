/*
 * Asks the trust and export questions in one dialog class with two templates. Constructing a
 * dialog makes sure both templates are registered, OnInitDialog puts in the wrapped question, and
 * a click on an answer button ends the dialog with that button's id. DoModal returns this id, and
 * the Ask functions turn it into an answer, taking any id they don't expect as a refusal.
 */
#include "shell/TrustDialog.h"

#include "platform/window/controls/Controls.h"

namespace {

void RegisterTrustDialogTemplates()
{
    // Later dialogs find the flag set and register nothing again. It has no lock, which holds as
    // long as dialogs are made on the GUI thread alone.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    pf::ui::RegisterDialogResource(kTrustDialogId,
        {"Patchforge", 250, 92,
            {
                {"STATIC", "", kTrustQuestionId, 0, 7, 7, 236, 56},
                {"BUTTON", "Run", kTrustRunId, WS_TABSTOP, 7, 69, 50, 16},
                {"BUTTON", "Open without running", kTrustOpenWithoutRunningId, WS_TABSTOP, 63, 69, 120, 16},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 193, 69, 50, 16},
            }});
    pf::ui::RegisterDialogResource(kExportTrustDialogId,
        {"Patchforge", 250, 92,
            {
                {"STATIC", "", kTrustQuestionId, 0, 7, 7, 236, 56},
                {"BUTTON", "Export", kTrustExportId, WS_TABSTOP, 137, 69, 50, 16},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 193, 69, 50, 16},
            }});
}

} // namespace

CTrustDialog::CTrustDialog(const CString& question, UINT templateId)
    : CDialog(templateId), m_question(question)
{
    // Has to happen before DoModal, which needs the template named by `templateId`.
    RegisterTrustDialogTemplates();
}

BOOL CTrustDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kTrustQuestionId, pf::WrapText(m_question, kLineLength).GetString());
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog code give it to the first tab
    // stop, which is Run or Export.
    return FALSE;
}

BOOL CTrustDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED
        && (id == kTrustRunId || id == kTrustOpenWithoutRunningId || id == kTrustExportId)) {
        EndDialog(id);
        return TRUE;
    }
    // Cancel is not among the ids above and is left to the base class.
    return CDialog::OnCommand(wParam, lParam);
}

pf::TrustAnswer CTrustDialog::AnswerOf(INT_PTR result)
{
    switch (result) {
    case kTrustRunId:
        return pf::TrustAnswer::kRun;
    case kTrustOpenWithoutRunningId:
        return pf::TrustAnswer::kOpenWithoutRunning;
    // IDCANCEL, a failed DoModal and the export's id all end here, so nothing runs without a click
    // on Run.
    default:
        return pf::TrustAnswer::kCancel;
    }
}

namespace pf {

// Fills lines greedily. With length 10, "open the file now" gives "open the" (4 + 1 + 3 = 8);
// "file" would make 13 and starts a new line, which "now" brings to 8.
CString WrapText(const CString& text, int length)
{
    CString wrapped;
    int lineLength = 0;
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find(' ', start);
        if (end < 0)
            end = text.GetLength();
        const int wordLength = end - start;
        // Neighbouring blanks give empty words, which are skipped, so a run of blanks shrinks to
        // one separator and blanks at either end vanish.
        if (wordLength > 0) {
            if (lineLength > 0 && lineLength + 1 + wordLength > length) {
                wrapped += "\n";
                lineLength = 0;
            } else if (lineLength > 0) {
                wrapped += " ";
                ++lineLength;
            }
            wrapped += text.Mid(start, wordLength);
            lineLength += wordLength;
        }
        // Steps over the blank; after the last word this passes the text's length and ends the
        // loop.
        start = end + 1;
    }
    return wrapped;
}

TrustAnswer AskToTrust(const CString& question)
{
    CTrustDialog dialog(question);
    return CTrustDialog::AnswerOf(dialog.DoModal());
}

bool AskToExport(const CString& question)
{
    CTrustDialog dialog(question, kExportTrustDialogId);
    return dialog.DoModal() == kTrustExportId;
}

} // namespace pf
