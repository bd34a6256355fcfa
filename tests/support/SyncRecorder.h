#pragma once
// What this process asks of the disk for the files of one folder: every
// fsync and fdatasync (of a file or of the folder) and every rename and hard
// link, in the order they happen, recorded at the C library's door by definitions of
// those functions in the test program that pass each call on. A power cut
// keeps only what was synced: a file renamed over another is safe once its
// bytes were synced before the rename and the folder after it.
#include <string>

namespace pf_test {

class SyncRecorder {
public:
    // Records the calls of every thread on files in `folder` (and on the
    // folder itself) while the object lives; one at a time.
    explicit SyncRecorder(const std::string& folder);
    ~SyncRecorder();
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    // Empty when the file now at `path` got its name by a rename (or link)
    // whose file's bytes had been synced before it, and the folder was
    // synced after it; else what is missing.
    std::string DurabilityOf(const std::string& path) const;
};

} // namespace pf_test
