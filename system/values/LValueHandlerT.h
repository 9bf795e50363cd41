#pragma once

// The value handler for one value class, with the value embedded and a pending copy in a shared
// block during a change transaction. The program uses LValueHandlerT<LValueInt> (integer and
// truth-value parameters), LValueHandlerT<LValueDoubleFmt1> (floating-point parameters) and
// LValueHandlerT<LValueString> (text parameters).
//
// Invariant: pending is null outside a transaction; inside one it holds a copy of the value
// (texts shared, not duplicated) that is the working value.

#include "system/base/XRef.h"
#include "system/values/LValueHandler.h"

template <class T>
class LValueHandlerT : public LValueHandler {
public:
    /// A handler over a copy of `value`.
    explicit LValueHandlerT(const T& value) noexcept : LValueHandler(&m_value), m_value(value) {}

    /// Withdraws while the value still exists; then the pending copy, the value and the handler
    /// go.
    ~LValueHandlerT() override {
        Withdraw();
        m_pending.Reset();
    }

    bool TakePending() override {
        XRef<T> pending;
        if (pending.New() == nullptr) {
            return false;
        }
        *pending = m_value;
        m_pending.MoveFrom(pending);
        SetWorkingValue(m_pending.Get());
        return true;
    }

    bool Commit() override {
        if (!m_pending) {
            return false;
        }
        m_value = *m_pending;
        return DropPending();
    }

    bool DropPending() override {
        m_pending.Reset();
        SetWorkingValue(&m_value);
        return true;
    }

    /// The committed value, typed.
    [[nodiscard]] const T& GetValue() const noexcept { return m_value; }

private:
    T m_value;
    XRef<T> m_pending;
};
