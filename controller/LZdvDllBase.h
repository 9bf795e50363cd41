#pragma once

// The root of the controller client classes: the connections to controllers and, later, the
// client that keeps them. It carries nothing but the virtual destructor, so that every object of
// the client library is destroyed through its most derived class.

class LZdvDllBase {
public:
    LZdvDllBase() noexcept = default;
    LZdvDllBase(const LZdvDllBase&) = delete;
    LZdvDllBase& operator=(const LZdvDllBase&) = delete;
    virtual ~LZdvDllBase() = default;
};
