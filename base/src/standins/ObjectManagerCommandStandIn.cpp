// Stand-in until the object-manager commands exist: it knows no command.
#include "KExecHandler.h"

bool ObjectManagerCommand(const char*)
{
    return false;
}
