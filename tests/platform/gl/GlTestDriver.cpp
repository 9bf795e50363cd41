// The driver the GL test programs draw with, whatever the caller's environment: Mesa's llvmpipe
// on one thread (deterministic, and light on a shared machine), chosen before the first
// wglCreateContext starts it. LeakSanitizer passes over the driver's own allocations, which
// live as long as the process (feedback mode leaves one behind): only Mesa's and LLVM's
// libraries are named, so a leak of ours still fails.

#include <cstdlib>

namespace {

[[maybe_unused]] const bool kDriverChosen = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "1", 1);
    return true;
}();

} // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n";
}
