/*
 * Drives the failure reports (Fail, FailT, cDEBUG) and the printff messages through their outputs:
 * a box with a question, the console, the debugger and a log file. Scripted outlets give the
 * user's answers and temporary files serve as the console, so the tests can compare exact text. An
 * answer can alter switches that later reports share, and these decide where the next text goes;
 * an LDebugContext carries a disabled flag of its own besides. Because of that shared state,
 * ResetDiagnostics runs around each test and between cases that need a clean start.
 */
#include "system/tasks/Diagnostics.h"

#include "tests/support/ScriptedReportOutlet.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kFailLine[] = "  --------------------------- FAIL ---------------------------\n";
constexpr char kNewLog[] =
    "\n------------------------------- new log -------------------------------------\n";
constexpr char kReportQuestion[] = "Report to c:\\tmp\\printff.log?";

// Returns the whole file from its start, so a second call repeats the earlier text along with
// whatever was added since. Reading on to the end of the file also matters for what follows: C
// allows a stream to go from reading to writing without a seek only when the read met the end.
std::string ReadFile(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// Every test runs with drive C in a fresh folder of its own (so the log is <folder>/tmp/
// printff.log, never the machine's /tmp/printff.log), a console of temporary files, the
// debugger's output collected (by an outlet that answers no box), and every switch off.
class DiagnosticsTest : public testing::Test {
public:
    // The drive variable and the console are in place before ResetDiagnostics, so the test starts
    // from a clean state that already points at its own folder and streams. The ASSERT checks stop
    // the set-up before a missing folder or stream is used.
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        m_drive = m_folder.Path();
        fs::create_directory(m_drive / "tmp");
        ASSERT_EQ(setenv("VORPANE_DRIVE_C", m_drive.c_str(), 1), 0);
        m_in = std::tmpfile();
        m_out = std::tmpfile();
        ASSERT_NE(m_in, nullptr);
        ASSERT_NE(m_out, nullptr);
        SetDiagnosticsConsole(m_in, m_out);
        ResetDiagnostics();
    }

    // The diagnostics let go of the two streams before these are closed; in the other order they
    // would still hold pointers to closed files.
    void TearDown() override {
        ResetDiagnostics();
        SetDiagnosticsConsole(nullptr, nullptr);
        std::fclose(m_in);
        std::fclose(m_out);
    }

    // The rewind flushes the text and puts the position back at its start, where the code under
    // test begins to read.
    void Type(const char* input) {
        std::fputs(input, m_in);
        std::rewind(m_in);
    }

    std::string Console() { return ReadFile(m_out); }

    fs::path LogPath() const { return m_drive / "tmp" / "printff.log"; }

    // A log that does not exist gives an empty string. The file is opened by name, so a link would
    // be followed and a FIFO with no writer would block.
    std::string Log() const {
        std::ifstream file(LogPath(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The block as the console gets it, with line feeds and a lower-case "line:". The box text has
    // "Line:" and carriage returns instead, so the tests spell that one out separately.
    static std::string Block(const char* file, int line, const char* cause) {
        return std::string("\n") + kFailLine + "  File:  " + file +
               "\n  line:  " + std::to_string(line) + "\n\n  Cause: " + cause + "\n" + kFailLine;
    }

protected:
    TempFolder m_folder;
    fs::path m_drive;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    ScriptedReportOutlet m_outlet;
};

TEST_F(DiagnosticsTest, FailureBoxShowsTheReport) {
    struct Row {
        const char* file;
        const char* shown;
    };
    // A leading ".\" is dropped from the file name, while "..\" and names with forward slashes
    // stay whole. A null name is shown as empty text.
    const Row rows[] = {
        {".\\dir\\x", "dir\\x"},
        {"..\\dir\\x", "..\\dir\\x"},
        {"system/tasks/x.cpp", "system/tasks/x.cpp"},
        {nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        // Made anew for each row, so the count of one box belongs to this row alone. Yes leaves
        // reporting as it was, which is why the next row gets a box again.
        ScriptedReportOutlet responder{ReportBoxAnswer::Yes};
        EXPECT_EQ(FailT(row.file, 12, "Not implemented"), 0);
        const auto boxes = responder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "System Failure!");
        EXPECT_EQ(boxes[0].buttons, ReportBoxButtons::YesNoCancel);
        EXPECT_EQ(boxes[0].icon, ReportBoxIcon::Error);
        EXPECT_EQ(boxes[0].text, std::string("  File:  ") + row.shown +
                                     "\r  Line:  12\r\r  Cause: FailT (Not implemented)\r\r"
                                     "Continue to report cDEBUG?");
    }
    LDebugContext context;
    ScriptedReportOutlet responder{ReportBoxAnswer::Yes};
    // The last two texts are joined with nothing between them, so "text" and "detail" appear as
    // "textdetail" inside the brackets.
    cDEBUG(context, "f", 7, "Kind", "text", "detail");
    ASSERT_EQ(responder.Boxes().size(), 1u);
    EXPECT_EQ(responder.Boxes()[0].text,
              "  File:  f\r  Line:  7\r\r  Cause: Kind (textdetail)\r\rContinue to report cDEBUG?");
}

TEST_F(DiagnosticsTest, YesOrAFailedBoxReportsTheNextFailureTheSameWay) {
    ScriptedReportOutlet responder{ReportBoxAnswer::Yes, ReportBoxAnswer::NotShown};
    Fail("a", 1);
    Fail("a", 2);
    Fail("a", 3);
    // The third box went beyond the script and failed as well.
    EXPECT_EQ(responder.Boxes().size(), 3u);
    // Neither Yes nor a box that could not be shown may turn a switch on, or the later failures
    // would have gone somewhere else.
    const DiagnosticsSwitches switches = GetDiagnosticsSwitches();
    EXPECT_FALSE(switches.console || switches.file || switches.debugger || switches.printffOff);
}

TEST_F(DiagnosticsTest, NoThenNoSilencesFailures) {
    ScriptedReportOutlet responder{ReportBoxAnswer::No, ReportBoxAnswer::No};
    Fail("a", 1);
    FailT("a", 2, "t");
    Fail("a", 3);
    const auto boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "cDEBUG()");
    EXPECT_EQ(boxes[1].text, kReportQuestion);
    EXPECT_EQ(boxes[1].buttons, ReportBoxButtons::YesNo);
    EXPECT_EQ(boxes[1].icon, ReportBoxIcon::Question);
    EXPECT_EQ(Console(), "");
    // Another context still reports.
    LDebugContext other;
    cDEBUG(other, "b", 4, "Kind", "", "");
    EXPECT_EQ(responder.Boxes().size(), 3u);
}

TEST_F(DiagnosticsTest, NoThenYesSwitchesToTheConsoleAndTheLog) {
    ScriptedReportOutlet responder{ReportBoxAnswer::No, ReportBoxAnswer::Yes};
    Fail(".\\dir\\x", 12);
    const DiagnosticsSwitches switches = GetDiagnosticsSwitches();
    EXPECT_TRUE(switches.console);
    EXPECT_TRUE(switches.file);

    // The next failure is printed without a question, and printff goes to the log.
    Fail(".\\dir\\x", 13);
    printff("after %d\n", 1);
    EXPECT_EQ(responder.Boxes().size(), 2u);
    EXPECT_EQ(Console(), Block("dir\\x", 13, "Fail ()"));
    EXPECT_EQ(Log(), std::string(kNewLog) + "after 1\n");
}

// The log lies in a folder other users may share: it is made for the user alone, appended to
// when it is the user's own file, and nothing is written through a link (symbolic or hard), into a
// FIFO or a folder, or into another user's file at its name (which all stay as they were).
TEST_F(DiagnosticsTest, TheLogIsAFileOfTheUsersOwn) {
    const fs::path elsewhere = m_drive / "elsewhere.txt";
    struct Row {
        const char* what;
        std::function<void()> plant;
        std::string log; // what the log's name holds afterwards; empty when it is no file
        bool root;       // only as root (it gives a file away)
    };
    // The separator comes before the first text of a run, so a new log begins with it and an
    // existing log keeps its old text in front.
    const std::string written = std::string(kNewLog) + "after 1\n";
    const Row rows[] = {
        {"nothing", [] {}, written, false},
        {"the user's log", [&] { std::ofstream(LogPath()) << "before\n"; }, "before\n" + written,
         false},
        {"a link to a file elsewhere", [&] { fs::create_symlink(elsewhere, LogPath()); }, "",
         false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(LogPath().c_str(), 0600), 0); }, "", false},
        // The user's own file, but another name of a file elsewhere.
        {"a hard link to a file elsewhere", [&] { fs::create_hard_link(elsewhere, LogPath()); },
         "the user's notes", false},
        {"a folder", [&] { fs::create_directory(LogPath()); }, "", false},
        {"another user's file",
         [&] {
             std::ofstream(LogPath()) << "theirs\n";
             ASSERT_EQ(::chown(LogPath().c_str(), 65534, 65534), 0);
         },
         "theirs\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Giving a file to another user needs root, so without it this row is skipped and the
        // other rows still run.
        if (row.root && ::geteuid() != 0) {
            continue;
        }
        ResetDiagnostics();
        std::error_code ignored;
        fs::remove_all(LogPath(), ignored);
        // Written afresh for each row and before plant runs: the hard link needs an existing
        // target, and a change made in one row must not carry over into the next.
        std::ofstream(elsewhere) << "the user's notes";
        row.plant();
        // symlink_status looks at the name itself. With status a link would be reported as the
        // file it points to, and a replaced link could go unnoticed.
        const fs::file_type before = fs::symlink_status(LogPath()).type();

        SetDiagnosticsSwitches({.console = true, .file = true});
        // For the FIFO row this call must also return: opening a FIFO for writing with no reader
        // would normally wait for one.
        printff("after %d\n", 1);
        ResetDiagnostics();

        // The content is left unread here, since Log would follow the link or wait on the FIFO. It
        // is enough that the name still has the kind of entry that was planted.
        if (row.log.empty()) {
            EXPECT_EQ(fs::symlink_status(LogPath()).type(), before);
        } else {
            EXPECT_EQ(Log(), row.log);
        }
        std::ifstream notes(elsewhere, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's notes");
    }
    fs::remove(LogPath());
    SetDiagnosticsSwitches({.console = true, .file = true});
    printff("new\n");
    ResetDiagnostics();
    // Exactly read and write for the owner, 0600. The mask with perms::all leaves out the special
    // bits above the nine permission bits.
    EXPECT_EQ(fs::status(LogPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Console mode without file mode asks on the console after the block.
TEST_F(DiagnosticsTest, ConsoleQuestionTakesTheFirstKnownLetter) {
    struct Row {
        const char* input;
        bool disabled;
        bool debugger;
        bool file;
    };
    // Either case of a letter works, and unknown letters are skipped: in "xyb" the x and y are
    // passed over and b turns the debugger switch on. With "zz" no known letter is found before
    // the input ends.
    const Row rows[] = {
        {"c", false, false, false},
        {"C", false, false, false},
        {"d", true, false, false},
        {"D", true, false, false},
        {"xyb", false, true, false},
        {"F", false, false, true},
        // The end of the input goes on, as "continue".
        {"", false, false, false},
        {"zz", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        ResetDiagnostics();
        SetDiagnosticsSwitches({.console = true});
        // Mode w+ empties both files, so the row reads only its own input and Console does not
        // return the text of earlier rows.
        std::freopen(nullptr, "w+", m_in);
        std::freopen(nullptr, "w+", m_out);
        Type(row.input);
        LDebugContext context;
        cDEBUG(context, "f", 3, "Fail", "", "");
        EXPECT_EQ(Console(), Block("f", 3, "Fail ()") +
                                 "  (C)continue, (D)isable, De(B)ug, (F)ile, (E)xit?\r");
        // D sets the flag in this one context and leaves the debugger and file switches alone,
        // while B and F turn on a switch and leave the context enabled. A context made for each
        // row keeps one D from silencing the next row.
        EXPECT_EQ(context.disabled.load() != 0, row.disabled);
        const DiagnosticsSwitches switches = GetDiagnosticsSwitches();
        EXPECT_EQ(switches.debugger, row.debugger);
        EXPECT_EQ(switches.file, row.file);
    }
}

TEST_F(DiagnosticsTest, DebuggerModeWritesTheBlockToTheDebugger) {
    SetDiagnosticsSwitches({.debugger = true});
    FailT("src\\a.cpp", 42, "odd");
    EXPECT_EQ(Console(), "");
    // The debugger gets the block line by line, seven texts in all, where the console tests
    // compare it as one string. Nothing is printed on the console, so no question is asked there
    // either.
    const std::vector<std::string> expected = {"\n",
                                               kFailLine,
                                               "  File:  src\\a.cpp\n",
                                               "  line:  42\n",
                                               "\n",
                                               "  Cause: FailT (odd)\n",
                                               kFailLine};
    EXPECT_EQ(m_outlet.Debugger(), expected);
}

TEST_F(DiagnosticsTest, FileModeWritesTheBlockWithoutAsking) {
    SetDiagnosticsSwitches({.file = true});
    // This letter would end the program if the question were asked, so reaching the next check
    // shows that the input was never read for an answer.
    Type("e");
    FailT("x", 5, "t");
    EXPECT_EQ(Console(), Block("x", 5, "FailT (t)"));
}

// Every way of ending the program leaves with exit code 20.
TEST_F(DiagnosticsTest, EndingAnswersExitWith20) {
    struct Row {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so the fixture is
        // handed in as an argument to give access to Type.
        void (*run)(DiagnosticsTest& test);
    };
    const Row rows[] = {
        {"console e",
         [](DiagnosticsTest& t) {
             SetDiagnosticsSwitches({.console = true});
             t.Type("xe");
             Fail("f", 1);
         }},
        {"console E",
         [](DiagnosticsTest& t) {
             SetDiagnosticsSwitches({.console = true});
             t.Type("E");
             Fail("f", 1);
         }},
        {"console ESC",
         [](DiagnosticsTest& t) {
             SetDiagnosticsSwitches({.console = true});
             t.Type("\x1b");
             Fail("f", 1);
         }},
        {"failure box Cancel",
         [](DiagnosticsTest&) {
             ScriptedReportOutlet responder{ReportBoxAnswer::Cancel};
             Fail("f", 1);
         }},
        {"printff box Cancel",
         [](DiagnosticsTest&) {
             ScriptedReportOutlet responder{ReportBoxAnswer::Cancel};
             printff("text");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT_EXIT runs the statement in a child process, so the test program survives the
        // exit. The exit(0) after the run makes a report that returns show up as the wrong exit
        // code.
        EXPECT_EXIT(
            {
                row.run(*this);
                std::exit(0);
            },
            testing::ExitedWithCode(kFailExitCode), "");
    }
}

TEST_F(DiagnosticsTest, PrintffBoxAnswers) {
    {
        ScriptedReportOutlet responder{ReportBoxAnswer::Yes};
        printff("Value %d", 5);
        const auto boxes = responder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "printff()");
        EXPECT_EQ(boxes[0].buttons, ReportBoxButtons::YesNoCancel);
        EXPECT_EQ(boxes[0].icon, ReportBoxIcon::Information);
        EXPECT_EQ(boxes[0].text, "Value 5\r\rContinue to display printff()?");
    }
    {
        // No, then No: printff is off.
        ScriptedReportOutlet responder{ReportBoxAnswer::No, ReportBoxAnswer::No};
        printff("one");
        printff("two");
        const auto boxes = responder.Boxes();
        // Two boxes are the message "one" and the question about the log. The message "two" gets
        // none, because printff was switched off by then.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].caption, "printff()");
        EXPECT_EQ(boxes[1].text, kReportQuestion);
        EXPECT_TRUE(GetDiagnosticsSwitches().printffOff);
        EXPECT_FALSE(GetDiagnosticsSwitches().file);
    }
    // printffOff outlives the responder that caused it, so without this reset the next messages
    // would be dropped before any box.
    ResetDiagnostics();
    {
        // No, then Yes: later messages go to the log.
        ScriptedReportOutlet responder{ReportBoxAnswer::No, ReportBoxAnswer::Yes};
        printff("one");
        printff("two\n");
        EXPECT_EQ(responder.Boxes().size(), 2u);
        // "one" was shown in its box and is not repeated in the log; only messages after the
        // switch are written there.
        EXPECT_EQ(Log(), std::string(kNewLog) + "two\n");
    }
}

TEST_F(DiagnosticsTest, LongestPrintffTextKeepsTheQuestion) {
    ScriptedReportOutlet responder{ReportBoxAnswer::Yes};
    // The message is cut to 255 characters before the question is added, so the 300 given here
    // lose 45 and the question still appears whole.
    const std::string text(300, 'x');
    printff("%s", text.c_str());
    ASSERT_EQ(responder.Boxes().size(), 1u);
    EXPECT_EQ(responder.Boxes()[0].text,
              std::string(255, 'x') + "\r\rContinue to display printff()?");
}

TEST_F(DiagnosticsTest, LogGetsOneSeparatorPerRunAndKeepsOldText) {
    {
        std::ofstream old(LogPath(), std::ios::binary);
        old << "earlier run\n";
    }
    SetDiagnosticsSwitches({.console = true, .file = true});
    printff("first %d\n", 1);
    printff("second\n");
    // The old text stays in front, and the separator is written once, before the first message
    // only.
    EXPECT_EQ(Log(), std::string("earlier run\n") + kNewLog + "first 1\nsecond\n");
    EXPECT_EQ(Console(), "");
}

TEST_F(DiagnosticsTest, UnopenableLogDropsTextAndTriesAgain) {
    fs::remove_all(m_drive / "tmp");
    SetDiagnosticsSwitches({.console = true, .file = true});
    printff("lost\n");
    EXPECT_FALSE(fs::exists(LogPath()));
    // With the folder back, the next message opens the log. The separator comes out now because
    // the failed attempt did not use it up, but "lost" is not kept for later.
    fs::create_directory(m_drive / "tmp");
    printff("kept\n");
    EXPECT_EQ(Log(), std::string(kNewLog) + "kept\n");
}

TEST_F(DiagnosticsTest, PrintffSinksBySwitch) {
    SetDiagnosticsSwitches({.console = true});
    printff("to the console %s\n", "now");
    EXPECT_EQ(Console(), "to the console now\n");

    // The debugger switch wins over the console: the text reaches the outlet, and the console
    // still holds only the earlier line when it is compared again at the end.
    SetDiagnosticsSwitches({.console = true, .printffDebugger = true});
    printff("to the debugger");
    EXPECT_EQ(m_outlet.Debugger(), std::vector<std::string>{"to the debugger"});

    // printffOff wins over both other sinks, and the counts below stay the same after
    // PrintffToFile as well.
    SetDiagnosticsSwitches({.console = true, .printffOff = true, .printffDebugger = true});
    printff("nowhere");
    PrintffToFile("nowhere", {});
    EXPECT_EQ(m_outlet.Debugger().size(), 1u);
    EXPECT_EQ(Console(), "to the console now\n");
}

TEST_F(DiagnosticsTest, DebugOutputFUsesPrintfRulesAndCuts) {
    DebugOutputF("%05d|%s", 42, "x");
    // Cut to 255 characters like a printff message, with no mark to show that text was lost.
    DebugOutputF("%s", std::string(400, 'y').c_str());
    const std::vector<std::string> texts = m_outlet.Debugger();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "00042|x");
    EXPECT_EQ(texts[1], std::string(255, 'y'));
}

} // namespace
