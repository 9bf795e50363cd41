#pragma once

// The GDI memory bitmap in use: an LWBmpBase that frees its context and bitmap when destroyed.

#include "system/images/LWBmpBase.h"

class LWBmp : public LWBmpBase {
public:
    LWBmp() noexcept = default;

    /// Free.
    ~LWBmp() override;

    /// LWBmpBase::Free.
    void Free() noexcept override;
};
