/*
 * Looks a variable up in the given source, or in the process environment when that is null.
 */
#include "conversion/binding/LEnvironmentSourceInterface.h"

#include <cstdlib>

bool ReadEnvironmentVariable(LEnvironmentSourceInterface* source, const char* name,
                             XAString<char>& value) {
    if (source != nullptr) {
        return source->GetVariable(name, value);
    }
    const char* text = std::getenv(name);
    // Unset leaves `value` untouched; set but empty still counts as found.
    if (text == nullptr) {
        return false;
    }
    value = text;
    return true;
}
