#pragma once

#include "tests/support/TempFolder.h"

#include <string>

// A folder of its own under the temporary folder for a benchmark's files, removed with everything
// in it at the end.
class BenchFolder : public TempFolder {
public:
    // The Windows form of a path below the folder.
    std::string Windows(const std::string& relative) const { return WindowsPathOf(relative); }
};
