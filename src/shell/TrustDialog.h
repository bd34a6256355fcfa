// CTrustDialog: asks whether a schematic that reaches outside the program
// may run (SchematicTrust.h): the question above three buttons, "Run",
// "Open without running" and "Cancel". From the export's template it asks
// whether a module of such a schematic may be exported (ExportTrust.h),
// above two: "Export" and "Cancel". Cancel has the focus, so that Return
// and Escape both run (and export) nothing. A stop of the run
// (pf::ui::RequestStop: a signal, the run's time out) ends the dialog as
// Cancel, as it ends every modal piece.
//
// Everything here runs on the GUI thread.
#pragma once

#include "shell/SchematicTrust.h"
#include "platform/mfc/String.h"
#include "platform/window/dialogs/Dialog.h"

// Template and control ids.
inline constexpr UINT kTrustDialogId = 180;
inline constexpr UINT kExportTrustDialogId = 182;
inline constexpr int kTrustQuestionId = 1100;
inline constexpr int kTrustRunId = 1101;
inline constexpr int kTrustOpenWithoutRunningId = 1102;
inline constexpr int kTrustExportId = 1103;

class CTrustDialog : public CDialog {
public:
    // `templateId`: kTrustDialogId or kExportTrustDialogId.
    explicit CTrustDialog(const CString& question, UINT templateId = kTrustDialogId);

    // The question, broken into lines that fit, and Cancel focused. [gui]
    BOOL OnInitDialog() override;
    // Run, Open without running and Export end the dialog with their ids.
    // [gui]
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The answer of an ended dialog: what DoModal gave. [gui]
    static pf::TrustAnswer AnswerOf(INT_PTR result);

    // The longest line of the question, in characters.
    static constexpr int kLineLength = 58;

private:
    CString m_question;
};

namespace pf {

// Breaks the text at blanks into lines of at most `length` characters ("\n"
// between them); a longer word stands on a line of its own. [any]
CString WrapText(const CString& text, int length);

// Asks the question in a CTrustDialog and gives the answer; Cancel when the
// dialog could not be shown. [gui]
TrustAnswer AskToTrust(const CString& question);

// Asks the export's question in the export's CTrustDialog: true for
// Export; false for Cancel, or when the dialog could not be shown. [gui]
bool AskToExport(const CString& question);

} // namespace pf
