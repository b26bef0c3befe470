#pragma once
// Scratch folders for tests: a fresh folder of its own under the temporary folder, named
// after the running test and unique to this process and moment, removed with everything in
// it when the object dies. Close the tables in it first (TearDown runs before the members
// of a fixture die).
#include <filesystem>
#include <string>
#include <string_view>

namespace bruvano::test {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "bruvano");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return dir_; }
    // A file of the folder, as text.
    std::string File(std::string_view name) const { return (dir_ / name).string(); }
    operator const std::filesystem::path&() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// A scratch folder that is the process's working folder while it lives; the previous one
// comes back before the folder goes.
class ScratchWorkingFolder : public ScratchFolder {
public:
    explicit ScratchWorkingFolder(std::string_view prefix = "bruvano");
    ~ScratchWorkingFolder();

private:
    std::filesystem::path old_;
};

}  // namespace bruvano::test
