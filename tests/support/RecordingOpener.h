#pragma once
// Takes the place of the desktop's address opener for as long as it lives and
// records the URIs it is handed, so that no test starts a browser.
#include <string>
#include <vector>

#include "platform/win32/Shell.h"

namespace pf_test {

class RecordingOpener {
public:
    RecordingOpener()
    {
        pf::SetAddressOpener([this](const std::string& uri) { opened.push_back(uri); });
    }
    ~RecordingOpener() { pf::SetAddressOpener(nullptr); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    std::vector<std::string> opened;
};

} // namespace pf_test
