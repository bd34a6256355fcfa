// Whether a component reaches outside the program is decided by its class,
// whatever type id the file gives: every type id with a symbol is made by
// the program's factory, and its reach must be what its class declares.
#include "core/graph/SystemReach.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/SymbolLibrary.h"
#include "shell/SchematicTrust.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/HeldSchematic.h"

namespace {

using Reach = pf::SystemReach;

// The classes that reach outside the program, and how. Every other class
// reaches nothing.
const std::map<std::string, Reach> kReachingClasses = {
    {"CInstCode", Reach::kMachineCode},
    {"CInstVstPlugin", Reach::kPlugIns},
    {"CInstBuiltPlugin", Reach::kPlugIns},
    {"CInstDataBase", Reach::kDatabases},
    {"CInstQuery", Reach::kDatabases},
    {"CInstShellExecute", Reach::kFilesOrPrograms},
    {"CInstWebUrl", Reach::kFilesOrPrograms},
    {"CInstFindFiles", Reach::kFilesOrPrograms},
    {"CInstTextLoad", Reach::kFilesOrPrograms},
    {"CInstTextSave", Reach::kFilesOrPrograms},
    {"CInstPresetTextFile", Reach::kFilesOrPrograms},
    {"CInstWaveFile", Reach::kFilesOrPrograms},
    {"CInstWaveFileArray", Reach::kFilesOrPrograms},
    {"CInstWaveFilePlayer", Reach::kFilesOrPrograms},
    {"CInstWavetableFile", Reach::kFilesOrPrograms},
    {"CInstBitmap", Reach::kFilesOrPrograms},
    {"CInstBitmapLoad", Reach::kFilesOrPrograms},
    {"CInstBitmapSave", Reach::kFilesOrPrograms},
    {"CInstBitmapArrayFromFile", Reach::kFilesOrPrograms},
};

// The classes registered when this table was written. A class added since
// must say in its declaration whether it reaches outside the program
// (core/graph/SystemReach.h), and kReachingClasses with it.
constexpr size_t kRegisteredClasses = 403;

class SystemReachByClass : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }
    void SetUp() override { pf::MessageService::Instance().SetEchoToStderr(false); }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    static inline std::unique_ptr<pf::ProgramServices> s_services;
};

TEST_F(SystemReachByClass, EveryTypeIdIsDecidedByItsClass)
{
    pf_test::HeldSchematic schematic;
    CSynth& engine = schematic.engine;
    CInstCustom* top = schematic.top;

    int withSymbol = 0;
    std::vector<short> classless;
    std::set<std::string> classes;
    std::map<std::string, std::vector<short>> reachingIds;
    for (short id = 1; id < CSymbolLibrary::kTypeIdCount; ++id) {
        if (!::GetSymbol(id))
            continue;
        ++withSymbol;
        const pf::ComponentRow* row = pf::FindComponentRow(id);
        if (!row) {
            classless.push_back(id);
            continue;
        }
        SCOPED_TRACE(std::to_string(id) + " " + row->className);
        CInstBase* inst = CreateInst(&engine, top, id, 2, 2);
        ASSERT_NE(inst, nullptr);
        top->AddContentInst(inst);
        classes.insert(row->className);
        const auto reaching = kReachingClasses.find(row->className);
        const Reach expected = reaching == kReachingClasses.end() ? Reach::kNothing : reaching->second;
        EXPECT_EQ(pf::SystemReachOf(*inst), expected);
        EXPECT_EQ(pf::IsSystemReaching(*inst), expected != Reach::kNothing);
        if (expected != Reach::kNothing)
            reachingIds[row->className].push_back(id);
    }
    EXPECT_EQ(withSymbol, 463);
    EXPECT_EQ(classless, (std::vector<short>{14, 39, 429, 430, 444, 462, 463}));
    EXPECT_EQ(classes.size(), kRegisteredClasses)
        << "a class was added or removed: declare its reach and count it here";
    for (const auto& [name, reach] : kReachingClasses)
        EXPECT_EQ(reachingIds.count(name), 1u) << name << " is not registered under any id";
    EXPECT_EQ(reachingIds["CInstCode"], (std::vector<short>{22, 69, 154, 155}));
}

} // namespace
