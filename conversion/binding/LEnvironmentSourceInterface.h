#pragma once

// Where the parameter manager reads its environment overrides: the process environment in the
// program, a table of the test's own in the tests (LCvtParManager::SetEnvironmentSource).

#include "system/defines/XAString.h"

class LEnvironmentSourceInterface {
public:
    virtual ~LEnvironmentSourceInterface() = default;

    /// True, with the 8-bit value of the variable `name` in `value`, when the variable is set
    /// (also to the empty text); false, leaving `value` as it was, when it is not set.
    virtual bool GetVariable(const char* name, XAString<char>& value) = 0;
};
