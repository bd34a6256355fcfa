#pragma once
// What the export suites share: a copy of the build's run-time files as the
// install folder, the panel fixture (a top module with a front panel of 20 x
// 10 squares), components and links made as the editor makes them, and
// readers of what an export wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "components/gui/ModuleGui.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/SymbolLibrary.h"
#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "engine/Synth.h"
#include "platform/mfc/File.h"
#include "platform/window/Wnd.h"
#include "support/GraphBuilding.h"
#include "support/TestEnv.h"

namespace export_test {

using Bytes = std::vector<BYTE>;

// The component types the fixtures use.
constexpr short kModuleGui = 16;
constexpr short kInt = 29;
constexpr short kMidiIn = 73;
constexpr short kMonoOut = 76;
constexpr short kString = 88;
constexpr short kVstParameter = 189;
constexpr short kVstInput = 207;
constexpr short kPresetManager = 190;
constexpr short kFilledRectangle = 218;
constexpr short kShellExecute = 286;
constexpr short kHostMonoOut = 332;
constexpr short kDataBase = 351;
constexpr short kBoolean = 406;
constexpr short kVstPluginInfo = 427;

// The text of the dialog's item `id`.
inline CString Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItem(id)->GetWindowText(text);
    return text;
}

// The run-time files of an install folder, as the build makes them.
inline const char* const kRuntimeFiles[] = {"patchforge-runtime", "patchforge-plugin.so", "PFicon.ico"};

// Copies of the build's run-time files in `folder`, made first; false when
// one is missing.
inline bool CopyRuntimeFiles(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const char* name : kRuntimeFiles) {
        std::filesystem::copy_file(std::string(PF_RUNTIME_FOLDER) + "/" + name, folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
    }
    return true;
}

// The names in a folder, sorted; empty for a folder that does not exist.
inline std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using pf_test::Add;
using pf_test::Link;

// A String (Int, Boolean) value component holding `value`, linked into
// input `in` of `to`.
inline void StringInto(CInstCustom& module, CInstBase* to, int in, const char* value)
{
    auto* text = dynamic_cast<CInstString*>(Add(module, kString));
    ASSERT_NE(text, nullptr);
    text->SetValue(CString(value));
    Link(module, text, 0, to, in);
}

inline void IntInto(CInstCustom& module, CInstBase* to, int in, int value)
{
    auto* number = dynamic_cast<CInstInt*>(Add(module, kInt));
    ASSERT_NE(number, nullptr);
    number->SetValue(value);
    Link(module, number, 0, to, in);
}

inline void BooleanInto(CInstCustom& module, CInstBase* to, int in, bool value)
{
    auto* flag = dynamic_cast<CInstBoolean*>(Add(module, kBoolean));
    ASSERT_NE(flag, nullptr);
    flag->SetValue(value);
    Link(module, flag, 0, to, in);
}

// The panel fixture in `engine`, whose root module is at zoom 8: a top
// module whose Module GUI shows a view of 20 x 10 squares, a dark filled
// rectangle over all of it and an orange one inside.
inline CInstCustom* BuildPanelFixture(CSynth& engine)
{
    CInstCustom* root = engine.GetRootInstCustom();
    root->SetZoom(8.0f);
    auto* top = new CInstCustom(&engine, root, GetSymbol(1), 10, 10);
    root->AddContentInst(top);
    top->m_caption = "Panel";
    auto* gui = dynamic_cast<CInstModuleGui*>(Add(*top, kModuleGui));
    EXPECT_NE(gui, nullptr);
    if (!gui)
        return top;
    // The box holds the view and the border's margins.
    gui->SetBoxSize(24, 12);
    gui->SetViewRect(1.0f, 1.0f, 20.0f, 10.0f, true);
    CInstBase* back = Add(*top, kFilledRectangle, 4, 2);
    CInstBase* front = Add(*top, kFilledRectangle, 4, 8);
    Link(*top, gui, 0, back, 0);
    Link(*top, back, 0, front, 0);
    StringInto(*top, back, 1, "0,0,20,10");
    StringInto(*top, back, 2, "(255:30:42:58)");
    StringInto(*top, front, 1, "5,2.5,10,5");
    StringInto(*top, front, 2, "(255:240:128:32)");
    return top;
}

// A module "Launcher" in the top module: its DataBase's After Load trigger
// starts /usr/bin/touch MARKER through a Shell Execute. Made in an engine
// held back, so that linking the trigger starts nothing here.
inline CInstCustom* AddLauncher(CInstCustom& top, const std::string& marker)
{
    auto* module = new CInstCustom(top.GetRoot(), &top, GetSymbol(1), 40, 2);
    top.AddContentInst(module);
    module->m_caption = "Launcher";
    CInstBase* database = Add(*module, kDataBase, 2, 2);
    CInstBase* shell = Add(*module, kShellExecute, 20, 8);
    Link(*module, database, 1, shell, 2);
    StringInto(*module, shell, 0, "/usr/bin/touch");
    StringInto(*module, shell, 1, marker.c_str());
    return module;
}

// A Preset Manager of `programs` programs with `parameters` VST Parameters
// behind it, in the module.
inline void AddPresetManager(CInstCustom& module, int programs, int parameters)
{
    CInstBase* manager = Add(module, kPresetManager, 30, 2);
    IntInto(module, manager, 0, programs);
    manager->L2R_TriggerId(module.GetRoot()->NextCallId(), 0);
    for (int i = 0; i < parameters; ++i)
        Link(module, manager, 0, Add(module, kVstParameter, 40, 2 + 6 * i), 0);
}

// The module's own save (type id first), as an export stores it.
inline Bytes ModuleBytes(CInstCustom& module)
{
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    module.SaveBin(archive);
    archive.Close();
    Bytes bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// A package entry's bytes, found by its exact name; empty when there is none.
inline Bytes EntryOf(const std::string& path, const char* name)
{
    CPackageReader reader;
    for (CFile* file : reader.Open(CString(path.c_str())))
        delete file;
    Bytes bytes;
    reader.ReadEntry(name, bytes, 1u << 30);
    return bytes;
}

// The schematic stream an entry holds: unscrambled and unzipped when it is
// a schematic archive (`zipped` says which).
inline Bytes PlainStream(const Bytes& entry, bool& zipped)
{
    CMemFile file;
    if (!entry.empty())
        file.Write(entry.data(), UINT(entry.size()));
    file.SeekToBegin();
    zipped = CSchematicArchive::IsZipArchive(&file, true);
    if (!zipped)
        return entry;
    CSchematicArchive archive(&file, true, true);
    Bytes plain;
    try {
        for (BYTE byte = 0;; plain.push_back(byte))
            archive.GetArchive().Read(&byte, 1);
    } catch (const CArchiveException&) {
    }
    archive.Close();
    return plain;
}

// Reads fields from the front of a stream; `Rest` gives what is left.
class StreamReader {
public:
    explicit StreamReader(Bytes bytes) : m_bytes(std::move(bytes)) { }
    template <class T>
    T Get()
    {
        T value{};
        EXPECT_LE(m_at + sizeof(T), m_bytes.size());
        if (m_at + sizeof(T) <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    // The archive's short string form: a length byte below 255, the bytes.
    std::string String()
    {
        const size_t length = Get<BYTE>();
        EXPECT_LT(length, 255u) << "the fixtures' texts are short";
        EXPECT_LE(m_at + length, m_bytes.size());
        std::string text(m_bytes.begin() + long(m_at), m_bytes.begin() + long(std::min(m_at + length, m_bytes.size())));
        m_at += length;
        return text;
    }
    Bytes Rest() const { return Bytes(m_bytes.begin() + long(std::min(m_at, m_bytes.size())), m_bytes.end()); }

private:
    Bytes m_bytes;
    size_t m_at = 0;
};

} // namespace export_test
