#pragma once
// Helpers of the file component tests: a temporary folder that holds the
// files of one test and goes with it, and the program's default folder
// pointed at such a folder for a test's life (an exported product whose
// program file lives there).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "settings/AppPaths.h"
#include "settings/ProductFlags.h"

namespace pf_data_test {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/pf-files-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "/tmp";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name = "") const
    {
        return name.empty() ? m_path : m_path + "/" + name;
    }
    // Writes the bytes as the named file (folders along the name made) and
    // gives its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

// The default folder of the file components is `folder` while the object
// lives: the program runs as an exported product from there.
class ScopedDefaultFolder {
public:
    explicit ScopedDefaultFolder(const std::string& folder)
        : m_exported(g_bExportedProduct), m_exePath(g_exePath)
    {
        g_bExportedProduct = 1;
        g_exePath = CString(folder + "/program");
    }
    ~ScopedDefaultFolder()
    {
        g_bExportedProduct = m_exported;
        g_exePath = m_exePath;
    }
    ScopedDefaultFolder(const ScopedDefaultFolder&) = delete;
    ScopedDefaultFolder& operator=(const ScopedDefaultFolder&) = delete;

private:
    BYTE m_exported;
    CString m_exePath;
};

} // namespace pf_data_test
