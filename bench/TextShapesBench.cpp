// What the program makes of long texts, and at what cost, run by run: text
// files of lines ("word000000\n", cut at 1, 3, 5, 10, 20 or 60 MB) edited,
// passed on, doubled and fed round loops by schematics of String functions
// (support/TextShapes.h), each schematic rendered by one or more builds of
// the program (0.1 s through the wave-file driver; a Text Save writes the
// text when the file is loaded). For every shape and build it prints the
// bytes saved, whether they are those of the first build given, the two
// outputs' lengths as read back from the render, the child's CPU time and
// peak memory, and the notices it gave.
//
//   bench_text_shapes [--program PATH]... [--shape REGEX] [--work DIR] [--seconds S]
//                     [--limit-mib N]
//
// Without --program it runs this build's program; given several, the first
// is the one the others' files are compared with (`cmp`). The files stay in
// the work folder (default: a new folder under /tmp). --limit-mib limits
// each run's address space, as `ulimit -v` does (in MiB): some shapes take
// earlier builds tens of gigabytes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/ProgramSchematic.h"
#include "support/TextShapes.h"

namespace {

namespace fs = std::filesystem;
using pf_test::TextPort;
using pf_test::TextShapeWriter;

// The outputs carry a text's length over this: 64 Mi characters, the most
// Text Load reads, stays below full scale.
constexpr float kLengthScale = float(1 << 26);

struct Shape {
    std::string name;
    long fileBytes; // the text file the shape loads; 0: none
    // Makes the text that is saved and measured, from the loaded one.
    std::function<TextPort(TextShapeWriter&, TextPort)> make;
    std::string fixture; // a kept schematic run as it is, instead
};

std::vector<Shape> Shapes()
{
    constexpr long MB = 1000000;
    std::vector<Shape> shapes;
    const auto insert = [](int edits) {
        return [edits](TextShapeWriter& w, TextPort text) { return w.InsertLines(text, edits); };
    };
    const auto replace = [](int edits) {
        return [edits](TextShapeWriter& w, TextPort text) { return w.ReplaceWords(text, edits); };
    };
    // The edit counts at which a text budget that counts texts read again
    // cut these files, and one more; and a file near the longest Text Load
    // reads (64 MiB, with its line ends made two characters).
    const struct {
        long megabytes;
        std::vector<int> inserts;
        std::vector<int> replaces;
    } edits[] = {
        {1, {16, 17}, {}},
        {3, {6, 7, 24, 25}, {30, 31}},
        {5, {3, 4, 5}, {7, 8, 9}},
        {10, {3, 4}, {}},
        {20, {1, 2}, {1, 2, 3}},
        {60, {1, 3}, {2}},
    };
    for (const auto& row : edits) {
        for (int k : row.inserts)
            shapes.push_back({"insert-" + std::to_string(row.megabytes) + "mb-x" + std::to_string(k),
                row.megabytes * MB, insert(k), {}});
        for (int k : row.replaces)
            shapes.push_back({"replace-" + std::to_string(row.megabytes) + "mb-x" + std::to_string(k),
                row.megabytes * MB, replace(k), {}});
    }
    for (const auto& [count, megabytes] : {std::pair{100, 5L}, std::pair{200, 20L}})
        shapes.push_back({"pass-on-" + std::to_string(megabytes) + "mb-x" + std::to_string(count),
            megabytes * MB, [count = count](TextShapeWriter& w, TextPort text) { return w.PassOn(text, count); },
            {}});
    for (const bool first : {false, true})
        for (long megabytes : {5L, 20L})
            shapes.push_back({std::string("fed-by-itself-") + (first ? "first-" : "second-") +
                    std::to_string(megabytes) + "mb",
                megabytes * MB,
                [first](TextShapeWriter& w, TextPort text) { return w.FedByItself(text, first); }, {}});
    for (const bool first : {false, true})
        shapes.push_back({std::string("fed-by-itself-") + (first ? "first" : "second") + "-ab", 0,
            [first](TextShapeWriter& w, TextPort) { return w.FedByItself(w.String("ab"), first); }, {}});
    shapes.push_back({"doubled-200-ab", 0,
        [](TextShapeWriter& w, TextPort) { return w.Double(w.String("ab"), 200); }, {}});
    shapes.push_back({"doubled-2-20mb", 20 * MB,
        [](TextShapeWriter& w, TextPort text) { return w.Double(text, 2); }, {}});
    shapes.push_back({"string-text-diamonds-30", 0, {}, PF_FIXTURES_DIR "/exe/string-text-diamonds-30.pfe"});
    return shapes;
}

struct Run {
    int status = -1;
    double cpuSeconds = 0;
    long peakKiB = 0;
    std::string output;
};

// Runs `program` with `arguments`, its output in `log`, its address space
// limited to `limitMiB` where that is not 0: its exit status, CPU time and
// peak resident memory.
Run RunChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& log,
    long limitMiB)
{
    Run run;
    const pid_t pid = fork();
    if (pid == 0) {
        if (limitMiB > 0) {
            const rlimit limit{rlim_t(limitMiB) << 20, rlim_t(limitMiB) << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        unsetenv("DISPLAY");
        const fs::path settings = fs::path(program).parent_path() / "patchforge-machine.reg";
        if (fs::exists(settings))
            setenv("PF_MACHINE_SETTINGS", settings.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(log);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last frame's two samples of a 16-bit stereo render, as lengths.
std::string OutputLengths(const std::string& wav)
{
    const std::string bytes = ReadAll(wav);
    if (bytes.size() < 48)
        return "-";
    const size_t last = bytes.size() - 4;
    const auto sample = [&](size_t at) { return int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const auto length = [&](int16_t s) { return std::lround(s / 32768.0 * kLengthScale); };
    return std::to_string(length(sample(last))) + "/" + std::to_string(length(sample(last + 2)));
}

// The program's notices, one line each.
std::string Notices(const std::string& output)
{
    std::string notices;
    size_t at = 0;
    while ((at = output.find("Patchforge: ", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        notices += "\n      " + output.substr(at, end == std::string::npos ? end : end - at);
        at = end;
    }
    return notices;
}

// Writes the shape's schematic in a child process: making it walks its
// texts as the program does, and a child's peak memory counts what its
// parent held when it was forked.
bool WriteShape(const Shape& shape, const std::string& schematic, const std::string& input,
    const std::string& saved)
{
    const pid_t pid = fork();
    if (pid == 0) {
        bool complete = false;
        const bool written = pf_test::WriteProgramSchematic(schematic, [&](CSynth&, CInstCustom& top) {
            TextShapeWriter w(top);
            const TextPort text = shape.make(w, shape.fileBytes > 0 ? w.Load(input) : TextPort{});
            w.Save(text, saved);
            w.LengthToOutputs(text, kLengthScale);
            complete = w.Complete();
        });
        _exit(written && complete ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> programs;
    std::string filter = ".*";
    std::string work;
    std::string seconds = "0.1";
    long limitMiB = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--program")
            programs.push_back(fs::absolute(argv[i + 1]).string());
        else if (option == "--shape")
            filter = argv[i + 1];
        else if (option == "--work")
            work = argv[i + 1];
        else if (option == "--seconds")
            seconds = argv[i + 1];
        else if (option == "--limit-mib")
            limitMiB = std::atol(argv[i + 1]);
        else {
            std::fprintf(stderr, "bench_text_shapes: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (programs.empty())
        programs.push_back(PF_PATCHFORGE);
    // The schematics are written in this build's world, installed where its
    // program is.
    setenv("PF_MACHINE_SETTINGS", (fs::path(PF_PATCHFORGE).parent_path() / "patchforge-machine.reg").c_str(), 0);
    if (work.empty()) {
        char folder[] = "/tmp/pf-text-shapes-XXXXXX";
        if (!mkdtemp(folder))
            return 1;
        work = folder;
    }
    fs::create_directories(work);
    std::printf("work folder %s\n", work.c_str());
    const std::regex wanted(filter);
    for (const Shape& shape : Shapes()) {
        if (!std::regex_search(shape.name, wanted))
            continue;
        const std::string base = work + "/" + shape.name;
        const std::string input = work + "/words-" + std::to_string(shape.fileBytes) + ".txt";
        if (shape.fileBytes > 0 && !fs::exists(input)) {
            std::ofstream(input, std::ios::binary) << pf_test::WordLines(shape.fileBytes);
        }
        std::string schematic = shape.fixture;
        if (schematic.empty()) {
            schematic = base + ".pfe";
            if (!WriteShape(shape, schematic, input, base + ".saved")) {
                std::fprintf(stderr, "bench_text_shapes: could not write %s\n", schematic.c_str());
                return 1;
            }
        }
        std::printf("%s\n", shape.name.c_str());
        std::string firstSaved;
        for (size_t p = 0; p < programs.size(); ++p) {
            const std::string saved = base + ".saved";
            fs::remove(saved);
            const std::string wav = base + "-" + std::to_string(p) + ".wav";
            const Run run = RunChild(programs[p],
                {schematic, "--trust", "--headless", "--render-to", wav, "--seconds", seconds}, base + "-" + std::to_string(p) + ".log", limitMiB);
            std::string savedBytes = "-";
            std::string same;
            if (fs::exists(saved)) {
                const std::string bytes = ReadAll(saved);
                savedBytes = std::to_string(bytes.size());
                if (p == 0)
                    firstSaved = bytes;
                else
                    same = bytes == firstSaved ? " same" : " DIFFERS";
                fs::rename(saved, base + "-" + std::to_string(p) + ".saved");
            }
            std::printf("  %-60s exit %d  saved %s%s  outputs %s  cpu %.2f s  peak %ld MB%s\n",
                programs[p].c_str(), run.status, savedBytes.c_str(), same.c_str(), OutputLengths(wav).c_str(),
                run.cpuSeconds, run.peakKiB / 1024, Notices(run.output).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
