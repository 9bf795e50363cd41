/*
 * Leaves InitCommonControls empty: the call has nothing to do here.
 */
#include "platform/ui/CommonControls.h"

void InitCommonControls() noexcept {}
