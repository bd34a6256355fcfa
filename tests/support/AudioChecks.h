// What the audio tests check beside their own subject: the threads of this
// process, and a rendered sine read back from a wave file.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

namespace pf_test {

// The threads of this process, as /proc/self/task lists them.
inline int TaskCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// The threads of this process with the name given (the first 15 bytes, as
// /proc/self/task/*/comm keeps them), so that a test counts only the
// threads it made and not those of the runtime (a sanitizer's, a library's).
inline int TaskCountNamed(const std::string& name)
{
    const std::string wanted = name.substr(0, 15) + "\n";
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            char comm[32] = {};
            if (FILE* file = std::fopen(path.c_str(), "r")) {
                const size_t read = std::fread(comm, 1, sizeof comm - 1, file);
                std::fclose(file);
                count += std::string(comm, read) == wanted ? 1 : 0;
            }
        }
        closedir(tasks);
    }
    return count;
}

// The left channel of a 16-bit stereo wave file.
inline std::vector<int16_t> WaveLeftChannel(const std::vector<uint8_t>& file)
{
    std::vector<int16_t> left;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16
                              | uint32_t(file[at + 7]) << 24;
        if (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == "data") {
            for (size_t i = at + 8; i + 4 <= file.size(); i += 4)
                left.push_back(int16_t(file[i] | file[i + 1] << 8));
            break;
        }
        at += 8 + size;
    }
    return left;
}

// A 16-bit sine measured over `frames` samples from the first sample that
// is not zero (devices start with a little silence of their own).
struct SineMeasure {
    bool enough = false;           // the samples hold that many frames and two rising zero crossings
    double frequency = 0.0;        // Hz, from the rising zero crossings
    double decibelsToHalf = 0.0;   // RMS against a sine at half scale
};

inline SineMeasure MeasureSine(const std::vector<int16_t>& samples, double rate, size_t frames)
{
    SineMeasure measure;
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    if (samples.size() < first + frames)
        return measure;
    double energy = 0.0;
    std::vector<double> crossings;  // in frames
    for (size_t i = first; i < first + frames; ++i) {
        energy += double(samples[i]) * samples[i];
        if (i > first && samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]));
    }
    if (crossings.size() < 2)
        return measure;
    measure.enough = true;
    measure.frequency = double(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
    const double rms = std::sqrt(energy / double(frames)) / 32767.0;
    measure.decibelsToHalf = 20.0 * std::log10(rms / (0.5 / std::sqrt(2.0)));
    return measure;
}

} // namespace pf_test
