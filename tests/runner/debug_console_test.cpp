/*
 * Checks when a debug console is opened and in which order its steps run, with a fake in place of
 * the system's console calls. Each test sets the fake's answers, runs prepareConsole or
 * openDebugConsole on it, and then reads the calls it recorded.
 */
#include "console_system.h"
#include "debug_console.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kestrine::runner {
namespace {

class FakeConsole final : public ConsoleSystem {
public:
    bool parent = false;
    bool debugger = false;
    bool canAllocate = true;
    bool canReopen = true;
    // The questions about a parent console and a debugger are not recorded, so an empty list means
    // that no console was even tried.
    std::vector<std::string> calls;

    bool attachToParentConsole() override { return parent; }
    bool debuggerAttached() const override { return debugger; }
    bool allocateConsole() override
    {
        calls.push_back("allocate");
        return canAllocate;
    }
    bool reopenOnConsole(std::FILE* stream) override
    {
        calls.push_back(stream == stdout ? "reopen out" : "reopen err");
        return canReopen;
    }
    void duplicateStandardOutput(int target) override { calls.push_back("dup " + std::to_string(target)); }
    void resynchroniseStreams() override { calls.push_back("resync"); }
};

TEST(DebugConsole, OpensANewConsoleOnlyUnderADebuggerWithoutAParentConsole)
{
    struct Case {
        bool parent;
        bool debugger;
        bool opens;
    };
    const std::vector<Case> cases { { true, true, false }, { true, false, false }, { false, false, false },
        { false, true, true } };
    for (const Case& c : cases) {
        // The rule is checked twice, as a bare decision and through what prepareConsole does with
        // it.
        EXPECT_EQ(needsDebugConsole(c.parent, c.debugger), c.opens);
        FakeConsole console;
        console.parent = c.parent;
        console.debugger = c.debugger;
        prepareConsole(console);
        EXPECT_EQ(!console.calls.empty(), c.opens) << c.parent << c.debugger;
    }
}

TEST(DebugConsole, FallsBackStepByStep)
{
    struct Case {
        bool allocate;
        bool reopen;
        std::vector<std::string> calls;
    };
    // A failed allocation ends the attempt at once. After a successful one, a stream that cannot
    // be reopened is followed directly by a duplication onto its own descriptor, before the next
    // stream has its turn, and the streams are resynchronised last in either case.
    const std::vector<Case> cases {
        { false, true, { "allocate" } },
        { true, true, { "allocate", "reopen out", "reopen err", "resync" } },
        { true, false,
            { "allocate", "reopen out", "dup " + std::to_string(STDOUT_FILENO), "reopen err",
                "dup " + std::to_string(STDERR_FILENO), "resync" } },
    };
    for (const Case& c : cases) {
        FakeConsole console;
        console.canAllocate = c.allocate;
        console.canReopen = c.reopen;
        openDebugConsole(console);
        EXPECT_EQ(console.calls, c.calls);
    }
}

} // namespace
} // namespace kestrine::runner
