#pragma once
// The component that shows a plug-in's editor, as the dialog tests need it:
// it owns a host, loads a test plug-in into it and hands the host to the
// editor dialog. The test plug-ins log their dispatcher calls to a file.

#include "devices/VstDialogs.h"
#include "devices/VstPluginHost.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace pf_test {

inline std::string TestPluginPath(const std::string& file)
{
    return std::string(PF_TEST_PLUGINS) + "/" + file;
}

class TestVstOwner : public CVstHostOwner, public CVstEditorOwner {
public:
    // Loads a plug-in (the gain test plug-in when no path is given) at the
    // engine rate given; the test plug-ins' calls go to a fresh log.
    explicit TestVstOwner(const std::string& path = TestPluginPath("pf-test-gain.so"), double rate = 44100.0)
        : m_rate(rate)
    {
        m_log = ScratchDir("vst-dialogs") + "/dispatch.log";
        setenv("PF_VST_TEST_LOG", m_log.c_str(), 1);
        host = std::make_unique<CVstPluginHost>(this);
        loaded = host->Load(path.c_str());
    }
    ~TestVstOwner()
    {
        host.reset();
        unsetenv("PF_VST_TEST_LOG");
    }
    std::string Log() const { return ReadFileText(m_log); }

    void SendPluginMidi(int, int, int, int) override { }
    void OnUpdateDisplay() override { }
    void OnPluginAutomate(int, float) override { }
    double HostSampleRate() const override { return m_rate; }
    CVstPluginHost* GetPluginHost() const override { return host.get(); }

    std::unique_ptr<CVstPluginHost> host;
    int loaded = -1;

private:
    double m_rate;
    std::string m_log;
};

} // namespace pf_test
