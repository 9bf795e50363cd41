#pragma once

// What the "Super Preview Parameters" window's toolbar does to its preview window: the three
// operations it calls, and nothing else of the window. The preview window implements it.

#include <cstdint>

class LSuperPreviewParameterTarget {
public:
    /// The reference values for the parameter groups `mask` selects; with `withFileSettings` the
    /// open stream file's Main values laid over them again.
    virtual void ResetParameters(bool withFileSettings, uint32_t mask) = 0;
    /// Loads a settings file (an empty path asks for one); false when nothing was loaded.
    virtual bool LoadSettings(const char* path) = 0;
    /// Saves a settings file (an empty path asks for one); false when nothing was saved.
    virtual bool SaveSettings(const char* path) = 0;

protected:
    ~LSuperPreviewParameterTarget() = default;
};
