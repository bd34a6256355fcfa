#pragma once
// The reader of a FIFO a test has something written into: open from the
// start (so a writer finds its reader there at once), read to its end on a
// thread of its own.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace pf_test {

class FifoReader {
public:
    explicit FifoReader(const std::string& fifo)
        : m_fd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), m_thread([this] { ReadAll(); })
    {
    }
    ~FifoReader() { Finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // What came through, once the writer has closed the FIFO; to be asked
    // when the writer is done. A writer that never came (it failed first,
    // or wrote elsewhere) is stood in for, writing nothing, so that the
    // reader ends all the same.
    const std::string& Finish()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        while (!m_done) {
            const int writer = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_read;
    }

private:
    // Until a writer has come and gone, the FIFO is neither readable nor at
    // its end.
    void ReadAll()
    {
        char chunk[65536];
        while (m_fd >= 0) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0)
                m_read.append(chunk, size_t(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                break;
        }
        m_done = true;
    }

    int m_fd;
    std::string m_read;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace pf_test
