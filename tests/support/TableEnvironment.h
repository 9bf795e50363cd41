#pragma once

// An environment of the variables a test sets, for the readers of environment overrides
// (LEnvironmentSourceInterface); none is set unless the test sets it.

#include "conversion/binding/LEnvironmentSourceInterface.h"

#include <map>
#include <string>

class TableEnvironment : public LEnvironmentSourceInterface {
public:
    bool GetVariable(const char* name, XAString<char>& value) override {
        ++lookups;
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return false;
        }
        value = found->second.c_str();
        return true;
    }

    std::map<std::string, std::string> variables;
    /// How many variables were looked up.
    int lookups = 0;
};
