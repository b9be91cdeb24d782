/*
 * Routes a command text to whoever handles it. Handlers enter a global list when constructed and
 * leave it when destroyed; a command is offered to them in list order until one accepts, then to
 * the object manager. A "run" command instead feeds the lines of a file back through the same
 * entry point.
 */
#include "KExecHandler.h"

#include "KFileHelpers.h"
#include "KObjectManagerCommands.h"
#include "KParse.h"

#include <cstring>

KArray<KExecHandler*> ExecHandlers;

namespace {

// Nesting of "run" files now being run.
int32_t CommandFileDepth = 0;

bool RunCommandFile(const char* cursor)
{
    KString fileName;
    // A "run" without a file name counts as handled and does nothing.
    if (!ParseToken(&cursor, fileName))
        return true;

    KString text;
    if (!ReadTextFile(fileName.Text(), text))
        return false;

    KArray<KString> arguments;
    KString argument;
    while (ParseToken(&cursor, argument))
        arguments.Push(argument);

    KArray<KString> lines;
    const char* textCursor = text.Text();
    SplitLines(&textCursor, lines, true);
    // All lines are substituted before the first one runs, so a bad placeholder anywhere leaves
    // the whole file unrun.
    for (KString& line : lines) {
        if (!SubstituteArguments(line, arguments))
            return false;
    }

    // Files may run one another or themselves; the depth limit ends such a loop.
    if (CommandFileDepth >= kMaxCommandFileDepth)
        return false;
    ++CommandFileDepth;
    bool handled = true;
    for (const KString& line : lines) {
        if (!RunCommand(line.Text())) {
            handled = false;
            break;
        }
    }
    --CommandFileDepth;
    return handled;
}

} // namespace

KExecHandler::KExecHandler()
{
    ExecHandlers.Push(this);
}

KExecHandler::~KExecHandler()
{
    int32_t index = ExecHandlers.IndexOf(this);
    if (index >= 0)
        ExecHandlers.RemoveN(index, 1);
}

bool RunCommand(const char* command)
{
    if (!command)
        return false;

    const char* cursor = command;
    if (ParseKeyword(&cursor, "run"))
        return RunCommandFile(cursor);

    // A handler may destroy handlers (itself among them) while it runs: the
    // order is taken before the first offer, and a handler is offered the
    // command only while it is still registered.
    KArray<KExecHandler*> handlers(ExecHandlers);
    for (KExecHandler* handler : handlers) {
        if (ExecHandlers.IndexOf(handler) >= 0 && handler->Exec(command))
            return true;
    }
    return ObjectManagerCommand(command);
}

// Replaces each %N by argument N, counted from 0: with arguments a and b, "x %1" becomes "x b". A
// % without a valid index fails and leaves line unchanged; inserted text is not scanned again.
bool SubstituteArguments(KString& line, const KArray<KString>& arguments)
{
    KString output;
    const char* cursor = line.Text();
    for (;;) {
        const char* percent = strchr(cursor, '%');
        if (!percent) {
            output.Append(cursor);
            break;
        }
        if (percent > cursor)
            output.Insert(output.Length(), cursor, int32_t(percent - cursor));
        cursor = percent + 1;

        int32_t index = 0;
        if (!ParseInt(&cursor, index) || index < 0 || index >= arguments.Count())
            return false;
        output.Append(arguments[index].Text());
    }
    line = output;
    return true;
}
