// The editor on a real display: the program's edit mode on a new schematic,
// opened for each test, with its schematic window, the window's modifier and
// the top module at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "shell/EXEDoc.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"

namespace editor_test {

// The Float's type id, the value the display suites place most.
constexpr short kFloat = 11;

// A number as xdotool takes it.
inline std::string Text(int value)
{
    return std::to_string(value);
}

class EditorDisplayTest : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        ProgramDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_host = std::make_unique<pf_test::EditorHost>("", true);
        ASSERT_TRUE(m_host->Opened());
        m_window = m_host->Schematic();
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override { m_host.reset(); }

    CSchematicModifier& Modifier() { return m_window->GetModifier(); }
    CInstCustom* Top() { return m_host->Doc().GetTopModule(); }

    std::unique_ptr<pf_test::EditorHost> m_host;
    CSchematicWnd* m_window = nullptr;
};

} // namespace editor_test
