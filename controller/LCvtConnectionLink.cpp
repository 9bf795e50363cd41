#include "controller/LCvtConnectionLink.h"

#include "controller/LCvtConnection.h"

#include <new>

XRef<LCvtConnectionInterface> LCvtConnectionLink::GetConnection(const char* deviceName) {
    return GetCvtConnection(deviceName);
}

XRef<LCvtConnectionInterface> LCvtConnectionLink::NewConnection() {
    return NewCvtConnection();
}

void LCvtConnectionLink::Shutdown() {
    // On the stack, so that a shut-down needs no memory from the heap.
    LCvtConnection connection;
    connection.Shutdown();
}

LCvtConnectionLink& GetCvtConnectionLink() noexcept {
    // In static storage and never destroyed: the worker may stop the Send Task, which shuts the
    // link down, while the program's globals are destroyed.
    alignas(LCvtConnectionLink) static unsigned char storage[sizeof(LCvtConnectionLink)];
    static LCvtConnectionLink* const link = new (storage) LCvtConnectionLink();
    return *link;
}
