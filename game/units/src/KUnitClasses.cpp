/*
 * Touches the type records of two structs and five classes in one call, structs before classes.
 */
#include "KUnitClasses.h"

#include "KGameNPC.h"
#include "KUnit.h"
#include "KUnitAction.h"

void RegisterUnitClasses()
{
    KStructTraits<NonActionAnim>::Get();
    KStructTraits<ActionEffect>::Get();
    KUnitAction::StaticClass();
    KToolAction::StaticClass();
    KToolSwitchAction::StaticClass();
    KUnit::StaticClass();
    KGameNPC::StaticClass();
}
