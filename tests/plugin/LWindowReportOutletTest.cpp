// The plug-in's report outlet: the failure reports' boxes reach the window layer's message boxes
// with their buttons and icons, the answers come back, and the debugger's output reaches the
// window layer's debugger output; only while the outlet lives.

#include "plugin/LWindowReportOutlet.h"

#include "platform/user/DebugOutput.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The context is the std::string given to SetDebugOutputSink; it must live until the sink is
// removed.
void CollectDebugText(const char* text, void* context) {
    static_cast<std::string*>(context)->append(text);
}

// Resets before and after a test, so that switches set in one do not reach the next. Copying is
// forbidden because each copy's destructor would reset once more.
struct ResetReports {
    ResetReports() { ResetDiagnostics(); }
    ~ResetReports() { ResetDiagnostics(); }
    ResetReports(const ResetReports&) = delete;
    ResetReports& operator=(const ResetReports&) = delete;
};

TEST(WindowReportOutletTest, BoxesBecomeMessageBoxesAndAnswersComeBack) {
    struct Row {
        const char* name;
        int first;
        int second;
        // The boxes expected, in order; their number also tells whether a second question was
        // asked.
        std::vector<UINT> types;
        bool disabled;
    };
    // Yes and the answer 0, which a message box returns on failure, both end after one box. No
    // brings the second question, and No there disables the context.
    const Row rows[] = {
        {"Yes goes on", IDYES, 0, {MB_ICONERROR | MB_YESNOCANCEL}, false},
        {"a box not shown goes on", 0, 0, {MB_ICONERROR | MB_YESNOCANCEL}, false},
        {"No, then No disables",
         IDNO,
         IDNO,
         {MB_ICONERROR | MB_YESNOCANCEL, MB_ICONQUESTION | MB_YESNO},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetReports reset;
        LWindowReportOutlet outlet;
        ScriptedResponder responder{row.first, row.second};
        ScopedResponder scope(responder);
        // New for each row, so a context disabled by one row cannot silence the next.
        LDebugContext context;
        cDEBUG(context, "f.cpp", 9, "Fail", "", "");
        const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
        // Must stop on a mismatch, because the loop below indexes row.types by the number of
        // boxes.
        ASSERT_EQ(boxes.size(), row.types.size());
        EXPECT_EQ(boxes[0].caption, "System Failure!");
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].type, row.types[i]) << i;
        }
        EXPECT_EQ(context.disabled.load() != 0, row.disabled);
    }
}

TEST(WindowReportOutletTest, PrintffBoxAndDebuggerOutputReachTheWindowLayer) {
    ResetReports reset;
    std::string debugger;
    // Set outside the inner block, so the sink is still in place after the outlet has gone.
    SetDebugOutputSink(&CollectDebugText, &debugger);
    {
        LWindowReportOutlet outlet;
        ScriptedResponder responder{IDYES};
        ScopedResponder scope(responder);
        printff("box %d", 1);
        ASSERT_EQ(responder.Boxes().size(), 1u);
        EXPECT_EQ(responder.Boxes()[0].caption, "printff()");
        EXPECT_EQ(responder.Boxes()[0].type, MB_ICONINFORMATION | MB_YESNOCANCEL);
        // Sends printff to the debugger instead of a box.
        SetDiagnosticsSwitches({.printffDebugger = true});
        printff("to the debugger %d", 2);
        // Exact equality also shows that the earlier boxed text did not reach the debugger.
        EXPECT_EQ(debugger, "to the debugger 2");
    }
    // Gone: the default outlet writes to stderr, and no box reaches the window layer.
    ScriptedResponder responder{IDYES};
    ScopedResponder scope(responder);
    printff("not collected\n");
    // Back to the box route, to show that without the outlet this one does not reach the window
    // layer either.
    SetDiagnosticsSwitches({});
    printff("no box\n");
    // Removes the sink before the string it writes to is destroyed.
    SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(debugger, "to the debugger 2");
    EXPECT_TRUE(responder.Boxes().empty());
}

} // namespace
