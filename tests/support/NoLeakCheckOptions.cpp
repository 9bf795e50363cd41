// Test programs that draw through Mesa (the Super Preview window on EGL, headless or over an X
// server, and the plug-in library that opens it) run without LeakSanitizer. Its check at exit
// stops the process and scans it from a tracer thread, and in these programs the tracer dies in
// its pointer scan ("Tracer caught signal 11" at an address below 0x2000, in
// ScanRangeForPointers) now and then: for some heap layouts, or under load, whether the check
// runs at exit or earlier. Memcheck finds no invalid access in the same programs. The other
// programs keep the leak check, the window's playback and mailbox programs among them.
//
// A program built with this file defaults to no leak check; marked NO_LEAK_CHECK in
// vp_add_test_program, its tests also get `detect_leaks=0` appended to their ASAN_OPTIONS, which
// otherwise take the place of these defaults.

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
