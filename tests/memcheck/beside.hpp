// What the memcheck cases put beside the launcher's copy in its directory,
// so that its exec of korrin fails one way or another.
#pragma once

#include <filesystem>

#include "valgrind_run.hpp"

namespace memcheck {

enum class Beside { nothing, korrin_directory, korrin_not_executable, korrin_wrong_format };

inline void place_beside(const std::filesystem::path& bin, Beside beside) {
    namespace fs = std::filesystem;
    const fs::path korrin = bin / "korrin";
    switch (beside) {
        case Beside::nothing: break;
        case Beside::korrin_directory: fs::create_directory(korrin); break;
        case Beside::korrin_not_executable: write_file(korrin, "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write); break;
        case Beside::korrin_wrong_format: write_file(korrin, "no format the kernel knows\n", fs::perms::owner_all); break;
    }
}

}  // namespace memcheck
