/*
 * Gives the default answers of a source without data: arguments go unused, the buffer stays
 * untouched, and a derived class overrides just the calls it can serve.
 */
#include "stream/LOggVorbisDataInterface.h"

#include <cerrno>

int64_t LOggVorbisDataInterface::Read(void* buffer, size_t elementSize, size_t elementCount) {
    static_cast<void>(buffer);
    static_cast<void>(elementSize);
    static_cast<void>(elementCount);
    errno = EINVAL;
    return 0;
}

int32_t LOggVorbisDataInterface::Seek(int64_t offset, int32_t origin) {
    static_cast<void>(offset);
    static_cast<void>(origin);
    return -1;
}

int32_t LOggVorbisDataInterface::Close() {
    return -1;
}

int64_t LOggVorbisDataInterface::Tell() {
    return -1;
}
