/*
 * Hands out one process-wide environment, created on first use; an installed fill function runs
 * over it again on every call.
 */
#include "UnitEnvironment.h"

namespace {

UnitEnvironmentFill InstalledFill = nullptr;

} // namespace

UnitEnvironment& GetUnitEnvironment()
{
    static UnitEnvironment environment;
    if (InstalledFill)
        InstalledFill(environment);
    return environment;
}

UnitEnvironmentFill InstallUnitEnvironmentFill(UnitEnvironmentFill fill)
{
    UnitEnvironmentFill previous = InstalledFill;
    InstalledFill = fill;
    return previous;
}
