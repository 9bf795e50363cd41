#pragma once

// The root of the SWF writers: no state and no operation but the virtual destructor, so that a
// writer can be held and destroyed through its base.

class LSwfBase {
public:
    LSwfBase() noexcept = default;
    virtual ~LSwfBase() = default;

    LSwfBase(const LSwfBase&) = delete;
    LSwfBase& operator=(const LSwfBase&) = delete;
};
