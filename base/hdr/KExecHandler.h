#pragma once
// The command dispatcher. Every text command of the engine goes through
// RunCommand: "run <file> [arguments...]" runs a file of commands itself;
// any other line is offered to the registered handlers in registration order
// and last to the object manager. Main thread only; nothing here locks.

#include "KArray.h"
#include "KString.h"

// A command handler. Constructing one registers it at the end of
// ExecHandlers; destroying it unregisters it.
class KExecHandler {
public:
    KExecHandler();
    virtual ~KExecHandler();
    KExecHandler(const KExecHandler&) = delete;
    KExecHandler& operator=(const KExecHandler&) = delete;

    // True when the handler recognised the command and carried it out.
    virtual bool Exec(const char* command) = 0;
};

// The registered handlers in registration order, each at most once.
extern KArray<KExecHandler*> ExecHandlers;

// Command files may run other command files, but no deeper than this; a
// "run" beyond it fails instead of recursing for ever.
constexpr int32_t kMaxCommandFileDepth = 32;

// Runs one command line. True when somebody handled it. "run" without a file
// name is true and does nothing; "run" of a file that cannot be read, with a
// bad argument reference, or with a line that fails is false (the lines
// before a failing one have taken effect).
[[nodiscard]] bool RunCommand(const char* command);

// Replaces each "%" and the token after it (a decimal index, blanks before it
// skipped) by that argument; characters of the token after its digits are
// dropped. Text taken from an argument is not scanned again. False, line
// unchanged, for a "%" without a token or with an index outside the arguments.
[[nodiscard]] bool SubstituteArguments(KString& line, const KArray<KString>& arguments);
