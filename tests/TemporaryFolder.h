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

// A temporary folder for the life of a test, removed with everything in it.
class TemporaryFolder
{
  public:
    explicit TemporaryFolder(const std::string& prefix) : folder(MakeTemporaryFolder(prefix)) {}
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return folder; }

  private:
    std::filesystem::path folder;
};
} // namespace testfiles
