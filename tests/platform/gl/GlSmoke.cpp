// gl_smoke: draws the known frame through the GL layer into a window, writes the window's
// picture as a PNG file and checks it against the frame worked out by hand. Prints the driver's
// identity and which surface the window drew into; exits with 1 when anything fails or differs.
//
//   gl_smoke FILE.png

#include "platform/gl/Wgl.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/win/LastError.h"
#include "tests/platform/gl/GlFixture.h"
#include "tests/platform/gl/KnownFrame.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

// Runs one pass from pixel format to context, drawing, swap and capture, then turns the result
// into an exit code: 2 for a wrong argument count, 1 for a failure or a differing frame, 0 for a
// match. The drawing calls rely on the context made current here. The pixels judged are read from
// the window after that context is gone, so they show what the swap delivered.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl_smoke FILE.png\n");
        return 2;
    }
    GlWindow window(known_frame::kWidth, known_frame::kHeight, 100, 100);
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    const int format = ChoosePixelFormat(window.dc, &request);
    // A format of 0 means none was chosen; the short circuit then leaves the context null, which
    // the next check reports.
    HGLRC context = format != 0 && SetPixelFormat(window.dc, format, &request) != FALSE
                        ? wglCreateContext(window.dc)
                        : nullptr;
    if (context == nullptr || wglMakeCurrent(window.dc, context) == FALSE) {
        std::fprintf(stderr, "gl_smoke: no OpenGL context (error %u)\n", GetLastError());
        return 1;
    }
    std::printf("backend: %s, surface: %s\nrenderer: %s\nversion: %s\n", UiBackendName(),
                gl::test::Subwindow(window.dc) != 0 ? "X subwindow" : "pbuffer",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    const GLuint texture = known_frame::MakeTexture();
    known_frame::Draw(texture);
    const bool swapped = SwapBuffers(window.dc) != FALSE;
    // The texture name belongs to the current context, so it is deleted before the release.
    glDeleteTextures(1, &texture);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = Picture(window.window, width, height);
    std::string report;
    // CountDifferences reads 64 x 48 x 4 = 12288 bytes whatever the picture's size, so it runs
    // only when the size matches. A failed swap or another size gives -1, which counts as a
    // difference with an empty report.
    const int differences =
        swapped && width == known_frame::kWidth && height == known_frame::kHeight
            ? known_frame::CountDifferences(picture.data(), true, 1, report)
            : -1;
    // Written before the verdict, so a differing frame still leaves its picture to look at.
    if (CaptureWindowToPng(window.window, argv[1]) == FALSE) {
        std::fprintf(stderr, "gl_smoke: cannot write %s (error %u)\n", argv[1], GetLastError());
        return 1;
    }
    if (differences != 0) {
        std::fprintf(stderr, "gl_smoke: the frame differs from the one worked out by hand\n%s",
                     report.c_str());
        return 1;
    }
    std::printf("wrote %s: %d x %d, the known frame\n", argv[1], width, height);
    return 0;
}
