// The fixture of the suites that run a whole-schematic fuzz entry over its
// seeds (SchematicRunFuzzTest.cpp, SchematicEditFuzzTest.cpp): the
// program's services, built once per suite, and a message service that
// records without printing.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/ProgramServices.h"
#include "platform/mfc/MessageBox.h"

namespace app_test {

class SchematicSeedsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    static inline std::unique_ptr<pf::ProgramServices> s_services;
};

} // namespace app_test
