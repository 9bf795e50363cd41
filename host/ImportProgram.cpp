// `vorpane_import FILE SECONDS MIB`: the importer process of the host program. It reads FILE
// through Assimp (AssimpReader.h) and writes the scene, or its reason for refusing the file, in
// the byte form of ImportedScene.h to the descriptor it was given as its standard output (its
// standard output itself then goes to /dev/null, so nothing a reader prints mixes with the
// scene), then exits 0. The host starts it for every file of another 3-D program and watches it
// (ImportProcess.h); whatever Assimp does with a hostile file, a crash, a hang or memory without
// end, ends here.
//
// It limits itself as it starts: no core files, SECONDS of processor time, and, in a build
// without AddressSanitizer (whose shadow memory needs the whole address space), MIB of address
// space, so that an allocation past the limit fails inside Assimp and becomes a refusal. The host
// keeps its own watch on the time and the memory, which holds in every build.

#include "host/AssimpReader.h"
#include "host/ImportedScene.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VP_IMPORT_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VP_IMPORT_UNDER_ASAN 1
#endif

namespace {

/// Writes all of `bytes` to `fd`; false when the host has gone.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Number(const char* text, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

void Limit(int resource, rlim_t value) {
    rlimit limit{value, value};
    static_cast<void>(setrlimit(resource, &limit));
}

/// The stack the reading runs on: Assimp's readers and steps recurse over a file's node tree, so
/// a deep tree needs far more than a process's first thread has. Only the pages a read touches
/// take memory.
constexpr size_t kReadingStack = size_t{1} << 30;

/// One reading of a file into the scene's byte form (or its refusal's).
struct Reading {
    const char* path = nullptr;
    std::string outOfMemory; // The refusal when memory runs out.
    std::string bytes;
};

void* Read(void* argument) {
    Reading& reading = *static_cast<Reading*>(argument);
    try {
        host::ImportedScene scene;
        std::string reason;
        if (host::ReadWithAssimp(reading.path, scene, reason)) {
            reading.bytes = host::EncodeImportedScene(scene);
        } else {
            // Assimp turns an allocation that failed into its error text.
            reading.bytes = host::EncodeImportRefusal(
                reason.find("bad_alloc") != std::string::npos ? reading.outOfMemory : reason);
        }
    } catch (const std::bad_alloc&) {
        reading.bytes = host::EncodeImportRefusal(reading.outOfMemory);
    }
    return nullptr;
}

/// Runs the reading on a thread with kReadingStack of stack, or on this thread when no such
/// thread can be made (a small address-space limit).
void ReadOnLargeStack(Reading& reading) {
    pthread_attr_t attributes;
    bool ran = false;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_t thread;
        if (pthread_attr_setstacksize(&attributes, kReadingStack) == 0 &&
            pthread_create(&thread, &attributes, Read, &reading) == 0) {
            ran = pthread_join(thread, nullptr) == 0;
        }
        pthread_attr_destroy(&attributes);
    }
    if (!ran) {
        Read(&reading);
    }
}

} // namespace

// Assimp leaves a file open when a reader gives up on it halfway (a glTF buffer shorter than the
// file says): the process ends right after, and under LeakSanitizer the leak would turn the
// reader's refusal into a failed importer.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

int main(int argc, char** argv) {
    unsigned long seconds = 0;
    unsigned long mebibytes = 0;
    if (argc != 4 || !Number(argv[2], seconds) || !Number(argv[3], mebibytes) || seconds == 0 ||
        mebibytes == 0) {
        std::fputs("usage: vorpane_import FILE SECONDS MIB\n", stderr);
        return 2;
    }
    // The scene leaves through a descriptor of its own: whatever a reader prints goes nowhere.
    const int channel = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (channel < 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) {
        return 1;
    }
    close(nowhere);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, static_cast<rlim_t>(seconds) + 1);
#if !defined(VP_IMPORT_UNDER_ASAN)
    Limit(RLIMIT_AS, static_cast<rlim_t>(mebibytes) << 20);
#endif
    Reading reading;
    reading.path = argv[1];
    reading.outOfMemory =
        "the importer ran out of memory (its limit is " + std::to_string(mebibytes) + " MiB)";
    ReadOnLargeStack(reading);
    return WriteAll(channel, reading.bytes) ? 0 : 1;
}
