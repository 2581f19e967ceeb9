#pragma once

// A new, empty folder of its own under the system's temporary folder, for a test's files.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <cstdlib>
#endif

namespace testfiles
{
// `prefix` names the test; the folder is empty (an empty path when none could be made).
inline std::filesystem::path MakeTemporaryFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
#if defined(_WIN32)
    // Windows has no mkdtemp; create_directory refuses a name that is taken, as mkdtemp does.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate =
            fs::temp_directory_path() / (prefix + "-" + std::to_string(random() % 1000000));
        std::error_code error;
        if (fs::create_directory(candidate, error))
            return candidate;
    }
    return {};
#else
    std::string name = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(name.data()) != nullptr ? fs::path(name) : fs::path();
#endif
}
} // namespace testfiles
