#pragma once

// Where the environment overrides are read (the parameter manager's and the renderer's): the
// process environment in the program, a table of the test's own in the tests
// (LCvtParManager::SetEnvironmentSource, LVorpaneRenderer::SetEnvironmentSource).

#include "system/base/XAString.h"

class LEnvironmentSourceInterface {
public:
    virtual ~LEnvironmentSourceInterface() = default;

    /// True, with the 8-bit value of the variable `name` in `value`, when the variable is set
    /// (also to the empty text); false, leaving `value` as it was, when it is not set.
    virtual bool GetVariable(const char* name, XAString<char>& value) = 0;
};

/// Looks the variable `name` up in `source`, or in the process environment when `source` is
/// null: true with its value in `value` when it is set (also to the empty text), false with
/// `value` unchanged when it is not.
bool ReadEnvironmentVariable(LEnvironmentSourceInterface* source, const char* name,
                             XAString<char>& value);
