/*
 * Answers pixel-format queries from a fixed, compile-time table instead of asking a driver. Format
 * numbers run from 1, and both the search and the description go through the same bounds-checked
 * lookup. Each public call first resolves its device context to a live window, which sets the
 * error on failure. The table is constant and read without a lock; the mutex guards just the
 * failure settings that the test hooks store in the shared state.
 */
#include "platform/gl/GlInternal.h"
#include "platform/user/Paint.h"
#include "platform/win/LastError.h"

#include <array>
#include <cstdlib>

namespace gl {

namespace {

constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
constexpr DWORD kDouble = kWindowGl | PFD_DOUBLEBUFFER;
// Includes the double-buffer bit, which is why the single-buffered entry in the table spells out
// its own flags.
constexpr DWORD kGeneric = kDouble | PFD_GENERIC_FORMAT;

// A format's description from its flags, colour bits and the sizes of its other buffers.
constexpr PIXELFORMATDESCRIPTOR Format(DWORD flags, BYTE colour, BYTE depth, BYTE stencil,
                                       BYTE accum) {
    // 16-bit colour is packed 5-6-5 with red from bit 11; 24 and 32 bits share one 8-8-8 layout
    // with red from bit 16. Alpha, auxiliary and mask fields keep their zeros.
    const bool sixteen = colour == 16;
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    format.nVersion = 1;
    format.dwFlags = flags;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = colour;
    format.cRedBits = sixteen ? 5 : 8;
    format.cRedShift = sixteen ? 11 : 16;
    format.cGreenBits = sixteen ? 6 : 8;
    format.cGreenShift = sixteen ? 5 : 8;
    format.cBlueBits = sixteen ? 5 : 8;
    format.cBlueShift = 0;
    format.cAccumBits = accum;
    // An equal share for each of four channels: 64 gives 16 each, 32 gives 8.
    format.cAccumRedBits = static_cast<BYTE>(accum / 4);
    format.cAccumGreenBits = static_cast<BYTE>(accum / 4);
    format.cAccumBlueBits = static_cast<BYTE>(accum / 4);
    format.cAccumAlphaBits = static_cast<BYTE>(accum / 4);
    format.cDepthBits = depth;
    format.cStencilBits = stencil;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

// Accelerated formats first, then generic ones at 32, 24 and 16 colour bits. Among the generic
// double-buffered 32-bit ones, 5 and 11 tie on the fewest bits (48), and 12 has fewer but is not
// double-buffered, so a search by flags, colour bits and then total bits has real choices.
constexpr std::array kFormats{
    Format(kDouble, 32, 24, 8, 0),                       // 1
    Format(kDouble, 32, 16, 0, 0),                       // 2
    Format(kDouble, 24, 24, 8, 0),                       // 3
    Format(kGeneric, 32, 32, 8, 64),                     // 4
    Format(kGeneric, 32, 16, 0, 0),                      // 5
    Format(kGeneric, 32, 24, 8, 0),                      // 6
    Format(kGeneric, 24, 16, 0, 0),                      // 7
    Format(kGeneric, 24, 32, 8, 64),                     // 8
    Format(kGeneric, 16, 16, 0, 0),                      // 9
    Format(kGeneric, 16, 32, 8, 32),                     // 10
    Format(kGeneric, 32, 8, 8, 0),                       // 11
    Format(kWindowGl | PFD_GENERIC_FORMAT, 32, 0, 0, 0), // 12
};

} // namespace

int FormatCount() noexcept {
    return static_cast<int>(kFormats.size());
}

// Number 1 is index 0, so 0 and 13 both give null. The pointer refers to the static table and
// stays valid.
const PIXELFORMATDESCRIPTOR* FormatAt(int format) noexcept {
    return format >= 1 && format <= FormatCount() ? &kFormats[static_cast<size_t>(format - 1)]
                                                  : nullptr;
}

HWND WindowOf(HDC dc) noexcept {
    HWND window = dc != nullptr ? WindowFromDC(dc) : nullptr;
    if (window == nullptr || IsWindow(window) == FALSE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return window;
}

} // namespace gl

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) noexcept {
    if (gl::WindowOf(dc) == nullptr) {
        return 0;
    }
    if (request == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        gl::State& state = gl::GetState();
        std::lock_guard lock(state.mutex);
        // Reached after the handle and null checks, so calls refused there do not use up a
        // requested failure.
        if (state.failChoose > 0) {
            --state.failChoose;
            SetLastError(ERROR_GEN_FAILURE);
            return 0;
        }
    }
    // With the generic bit dropped, a request carrying it can still get an accelerated format.
    const DWORD wanted = request->dwFlags & ~PFD_GENERIC_FORMAT;
    int best = 0;
    int bestDistance = 0;
    for (int format = 1; format <= gl::FormatCount(); ++format) {
        const PIXELFORMATDESCRIPTOR& candidate = *gl::FormatAt(format);
        // Extra flags on a candidate are accepted, so a request without double buffering can get
        // format 1. A flag that no entry has rules out the whole table.
        if ((candidate.dwFlags & wanted) != wanted || candidate.iPixelType != request->iPixelType) {
            continue;
        }
        const int distance = std::abs(candidate.cColorBits - request->cColorBits);
        // Strictly less keeps the earlier format on a tie: for 16 bits, format 1 is 16 away, 3 is
        // 8 away, 7 only equals that, and 9 wins at 0. Depth, stencil and accumulation sizes play
        // no part.
        if (best == 0 || distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    if (best == 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    }
    return best;
}

int DescribePixelFormat(HDC dc, int format, UINT bytes,
                        LPPIXELFORMATDESCRIPTOR description) noexcept {
    if (gl::WindowOf(dc) == nullptr) {
        return 0;
    }
    // Comes before the range check, so a caller can count formats with any number.
    if (description == nullptr) {
        return gl::FormatCount();
    }
    const PIXELFORMATDESCRIPTOR* found = gl::FormatAt(format);
    if (found == nullptr || bytes < sizeof(PIXELFORMATDESCRIPTOR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *description = *found;
    return gl::FormatCount();
}

namespace gl::test {

void FailChoosePixelFormat(int count) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // Replaces what is left of an earlier count; zero or less turns the failures off.
    state.failChoose = count;
}

void FailSetPixelFormat(bool fail) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // SetPixelFormat clears this when it fails because of it, so one setting fails one call.
    state.failSet = fail;
}

} // namespace gl::test
