/*
 * Gives modifiers their default validity.
 */
#include "platform/host/Modifier.h"

// FOREVER contains t, so this default never stops INode caching a result.
Interval Modifier::LocalValidity(TimeValue) {
    return FOREVER;
}
