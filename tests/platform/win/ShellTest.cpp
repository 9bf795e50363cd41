#include "platform/win/Shell.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

intptr_t Code(HINSTANCE result) {
    return reinterpret_cast<intptr_t>(result);
}

// A PATH of the test's own, with a stand-in xdg-open that writes its argument count and its
// first argument into a pipe the test reads, for the life of the object.
class FakeOpener {
public:
    explicit FakeOpener(const TempFolder& folder)
        : m_bin(folder.PathOf("bin")), m_pipe(folder.PathOf("pipe")) {
        std::filesystem::create_directories(m_bin);
        const std::string script = m_bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$VP_OPENER_PIPE\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        EXPECT_EQ(mkfifo(m_pipe.c_str(), 0600), 0);
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "";
        setenv("PATH", m_bin.c_str(), 1);
        setenv("VP_OPENER_PIPE", m_pipe.c_str(), 1);
    }
    ~FakeOpener() {
        setenv("PATH", m_path.c_str(), 1);
        unsetenv("VP_OPENER_PIPE");
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    /// What the opener wrote; waits until it writes (the pipe opens when both ends are there).
    std::string Heard() const {
        std::ifstream in(m_pipe);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_bin;
    std::string m_pipe;
    std::string m_path;
};

// The document goes to xdg-open as its one argument, whatever characters its name holds: no
// shell reads it.
TEST(ShellTest, OpensADocumentAsOneArgument) {
    TempFolder folder;
    const std::string name = folder.PathOf("a $(touch pwned); 'b' `c` -x.pdf");
    std::ofstream(name) << "%PDF";
    FakeOpener opener(folder);
    const HINSTANCE result = ShellExecuteA(nullptr, "open", WindowsPath(name).c_str(), nullptr,
                                           nullptr, SW_SHOWMAXIMIZED);
    ASSERT_GT(Code(result), 32);
    EXPECT_EQ(opener.Heard(), "1\n" + name + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// What is refused, and what cannot be opened.
TEST(ShellTest, Refusals) {
    TempFolder folder;
    const std::string document = WindowsPath(folder.PathOf("manual.pdf"));
    std::ofstream(folder.PathOf("manual.pdf")) << "%PDF";
    struct Row {
        const char* name;
        const char* operation;
        const char* file;
        const char* parameters;
        intptr_t code;
    };
    const std::string missing = WindowsPath(folder.PathOf("none.pdf"));
    const Row rows[] = {
        {"another operation", "print", document.c_str(), nullptr, SE_ERR_NOASSOC},
        {"parameters", "open", document.c_str(), "--help", SE_ERR_NOASSOC},
        {"no file", "open", nullptr, nullptr, SE_ERR_FNF},
        {"a missing file", nullptr, missing.c_str(), nullptr, SE_ERR_FNF},
        {"no opener on the PATH", "OPEN", document.c_str(), "", SE_ERR_NOASSOC},
    };
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", folder.Path().c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Code(ShellExecuteA(nullptr, row.operation, row.file, row.parameters, nullptr,
                                     SW_SHOWNORMAL)),
                  row.code);
    }
    setenv("PATH", saved.c_str(), 1);
}

} // namespace
