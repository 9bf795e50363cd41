#include "conversion/engine/LCvtLink.h"

#include <atomic>

namespace {

// Read by the worker and the Send Task, written by the plug-in's start-up and shut-down.
constinit std::atomic<LCvtLinkInterface*> g_link{nullptr};

} // namespace

LCvtLinkInterface* SetCvtLink(LCvtLinkInterface* link) noexcept {
    return g_link.exchange(link, std::memory_order_acq_rel);
}

LCvtLinkInterface* GetCvtLink() noexcept {
    return g_link.load(std::memory_order_acquire);
}
