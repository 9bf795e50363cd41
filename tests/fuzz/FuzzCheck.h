#pragma once

// The fuzz targets' check of their own rules.

#include <cstdlib>

namespace fuzz {

/// Stops the fuzzer (a finding) when a rule of the code under test is broken.
inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace fuzz
