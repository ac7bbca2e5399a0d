// Runs tests/security/envelope_reference.py over the files of a scratch
// folder, which it removes afterwards.
#ifndef QVSL_TEST_PYTHON_REFERENCE_H
#define QVSL_TEST_PYTHON_REFERENCE_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qvsl_test {

// Owns one new directory under the system's temporary folder. An empty path_ means that it could
// not be made, so callers check ok() before they use file(), write() or read().
class scratch_folder {
public:
    scratch_folder() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            // create_directory answers false when the name is already taken, so a folder that
            // belongs to someone else is not adopted and the loop draws another number.
            const auto candidate = std::filesystem::temp_directory_path() / ("qvsl_envelope_" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "qvsl_envelope_XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside pattern itself, so path_ is taken from the changed
        // string.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
    }
    ~scratch_folder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, and while the other object still uses it.
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::vector<uint8_t>& data) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    void write_text(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
    }
    std::vector<uint8_t> read(const std::string& name) const {
        // A file that cannot be opened reads as an empty vector, not as an error.
        std::ifstream in(file(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

// status stays -1 when the pipe could not be opened; otherwise it is what pclose answers, 0 for a
// script that exited with 0.
struct reference_run {
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs `script mode folder` with the test's Python.
inline reference_run run_script(const char* script, const char* mode, const scratch_folder& folder) {
    const std::string command =
        std::string(QVSL_PYTHON) + " " + script + " " + mode + " '" + folder.path().string() + "' 2>&1";
    reference_run run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    // Reads to the end of the output before pclose waits, so the script cannot block on a full
    // pipe.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, got);
    run.status = pclose(pipe);
    return run;
}

#ifdef QVSL_ENVELOPE_REFERENCE
// mode is "zip" or "xq1".
inline reference_run run_reference(const char* mode, const scratch_folder& folder) {
    return run_script(QVSL_ENVELOPE_REFERENCE, mode, folder);
}
#endif

}  // namespace qvsl_test

#endif
