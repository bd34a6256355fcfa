// "WAV File": a driver that renders into a wave file instead of a device,
// as fast as the host computes, for deterministic renders.
//
// Two silent inputs and two outputs of Float32 LSB, at the render's rate
// (44,100 Hz unless the job says otherwise) until setSampleRate chooses
// another from 8,000 to 192,000, buffers of 32 to
// 8,192 frames in steps of 32 (256 preferred). After start the driver's
// thread waits for the render's gate to open, then delivers switches back to
// back and writes exactly the render's number of frames of both outputs to
// a file without a name beside the target, named as the target once
// complete (or, where its owner keeps the naming, once it commits); then the
// driver idles until it is stopped. A render that fails, is stopped
// half-way or is killed leaves no file behind and replaces none. Each block is
// converted once, straight into the interleaved frames of the file, and the
// file is written 64 KiB at a time.
//
// CWavRender is the job: what to write, the gate, and the outcome. The
// program or a test keeps it, hands it to the driver list and opens the gate
// once its engine is ready; it outlives any driver object rendering it. A
// job is rendered once: a driver started on a finished job idles at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AsioDriverBase.h"

namespace pf {
class FileReplacement;
}

enum class WavSampleFormat { Float32, Int16 };

// Samples are held to [-1, 1] (NaN gives 0) and, in the 16-bit form,
// scaled as the host converts for a 16-bit device (FloatToAsio).
class CWavRender {
public:
    CWavRender(std::string path, WavSampleFormat format);
    ~CWavRender();
    CWavRender(const CWavRender&) = delete;
    CWavRender& operator=(const CWavRender&) = delete;

    // The length: exactly this many frames, or round(seconds × the driver's
    // rate when the render begins). The last one set counts. [any]
    void SetFrames(int64_t frames);
    void SetSeconds(double seconds);
    // The rate a driver starts the job at (44,100 unless set; 8,000 to
    // 192,000). [any]
    void SetSampleRate(uint32_t rate);
    uint32_t GetSampleRate() const;

    // Called on the render thread before each block with the number of
    // frames written so far, so a test can act at block boundaries; a hook
    // set before the gate opens counts. The thread is not an audio thread
    // while the hook runs. [any]
    void SetBlockHook(std::function<void(int64_t framesWritten)> hook);

    // Called on the render thread once the render has finished, written or
    // failed, right after its outcome is set (a waiter may see the outcome
    // while the hook still runs); a hook set before the gate opens counts.
    // [any]
    void SetFinishedHook(std::function<void()> hook);

    // Keeps the naming of the file for Commit: a whole render stays a file
    // without a name until then, so that a run that ends before it commits
    // (a failure elsewhere, a kill) leaves nothing and replaces nothing. Set
    // before the gate opens. [any]
    void KeepNamingForCommit();
    // Names the whole render kept for its commit as the target: false, with
    // the reason, when there is none or the naming failed (nothing is named
    // then). [any]
    bool Commit(std::string& reason);

    // Lets a started driver begin rendering. [any]
    void OpenGate();

    // Waits until the render has finished or the time is up; true when the
    // file is complete (under its name, unless the naming is kept for
    // Commit). [any]
    bool WaitUntilWritten(std::chrono::milliseconds timeout);
    bool IsWritten() const;
    // Why the render failed; empty while it has not. [any]
    std::string GetError() const;
    // The length and rate of the file being or having been written; 0
    // before the render begins. [any]
    int64_t GetRenderedFrames() const;
    uint32_t GetRenderedRate() const;

    const std::string& Path() const { return m_path; }
    WavSampleFormat Format() const { return m_format; }

private:
    friend class CWavFileAsioDriver;
    enum class State { Pending, Rendering, Written, Failed };

    // The driver's side. [any]
    bool IsFinished() const;
    int64_t FramesAt(double sampleRate) const;
    bool WaitForGate(const std::atomic<bool>& stopping);
    void Wake();
    bool BeginRender();
    bool NamesOnCommit() const;
    void SetRenderedShape(int64_t frames, uint32_t rate);
    // The outcome; a whole file kept for the commit comes with it.
    void Finish(bool written, const std::string& error, std::unique_ptr<pf::FileReplacement> file = nullptr);
    std::function<void(int64_t)> BlockHook() const;

    const std::string m_path;
    const WavSampleFormat m_format;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_frames = 0;
    double m_seconds = -1.0;  // below 0: m_frames counts
    uint32_t m_sampleRate = 44100;
    std::function<void(int64_t)> m_blockHook;
    std::function<void()> m_finishedHook;
    bool m_gateOpen = false;
    bool m_namesOnCommit = false;
    std::unique_ptr<pf::FileReplacement> m_uncommitted;
    int64_t m_renderedFrames = 0;
    uint32_t m_renderedRate = 0;
    State m_state = State::Pending;
    std::string m_error;
};

class CWavFileAsioDriver : public CAsioDriverBase {
public:
    explicit CWavFileAsioDriver(std::shared_ptr<CWavRender> render);
    ~CWavFileAsioDriver() override;

protected:
    bool OnInit(Layout& layout) override;
    // Opens the file without a name (a failure fails the render and the
    // start) and starts the render thread. [any]
    AsioError OnStart() override;
    void OnStop() override;

private:
    enum class BlocksResult { Complete, Stopped, WriteFailed };

    void RenderThread();
    // The whole file, named or handed to the job; the reason when that
    // failed.
    std::string WriteFile();
    // The whole file named, or kept for the job's commit.
    std::string CompleteFile();
    BlocksResult RenderBlocks(int64_t frames);
    std::string WriteFailure(int error) const;
    // The block's two channels converted into the chunk, interleaved.
    void PackBlock(int32_t half, int32_t frames);
    // Bytes into the chunk, which is written once it holds kWriteBytes.
    bool Append(const void* data, size_t size);
    bool FlushChunk();

    // The file is written in chunks of at least this size (the last one
    // excepted): one write per 64 KiB, not one per block.
    static constexpr size_t kWriteBytes = 65536;

    const std::shared_ptr<CWavRender> m_render;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    // Open from the start until the file is named or handed on.
    std::unique_ptr<pf::FileReplacement> m_file;
    std::vector<uint8_t> m_chunk;      // interleaved frames as written
    size_t m_chunkUsed = 0;
};

// The 44 (Int16) or 58 (Float32, with its fact chunk) header bytes of a
// two-channel wave file of the given length.
std::vector<uint8_t> WavFileHeader(WavSampleFormat format, uint32_t sampleRate, int64_t frames);

// The most frames a two-channel wave file of the format holds: its sizes
// are 32-bit, so its header and data stay within 4 GiB (1,073,741,812
// frames of 16-bit samples). A render of more fails as it begins. [any]
int64_t MaxWaveFileFrames(WavSampleFormat format);
