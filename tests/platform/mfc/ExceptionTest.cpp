/*
 * Loads a string cut short, catches the failure as CException and checks the text its report
 * leaves in the message service.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

namespace {

TEST(ExceptionTest, LoadFailuresAreCaughtAsTheCommonBaseAndReported)
{
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetEchoToStderr(false);
    service.ClearRecord();
    // The prefix promises five characters and one follows.
    BYTE bytes[] = {0x05, 'a'};
    CMemFile file(bytes, sizeof bytes);
    CArchive ar(&file, CArchive::load);
    try {
        CString s;
        ar >> s;
        ADD_FAILURE() << "a cut string must not load";
    } catch (const CException& e) {
        EXPECT_EQ(e.ReportError(), IDOK);
    }
    ASSERT_EQ(service.Recorded().size(), 1u);
    EXPECT_EQ(service.Recorded()[0], "memory file: unexpected end of the data");
    // The service is shared by the process, so its record and echo are put back.
    service.ClearRecord();
    service.SetEchoToStderr(true);
}

} // namespace
