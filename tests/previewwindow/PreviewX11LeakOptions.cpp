// The Super Preview window's X11 programs run without LeakSanitizer. Its check at exit stops the
// process and scans it from a tracer, and in these programs (the window on EGL over the X server,
// Mesa's threads) the tracer dies in its pointer scan ("Tracer caught signal 11" at an address
// below 0x1000) for some heap layouts, whether the check runs at exit or earlier: three failed
// file opens more or fewer decide it. Memcheck finds no invalid access in the same program, and
// the headless programs, which run the same window code, keep the leak check.

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
