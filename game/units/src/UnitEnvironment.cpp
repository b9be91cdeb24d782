#include "UnitEnvironment.h"

UnitEnvironment& GetUnitEnvironment()
{
    static UnitEnvironment environment;
    return environment;
}
