#pragma once
// Registers the unit classes (KUnit, KGameNPC, the three action classes) and
// the structs they store (NonActionAnim, ActionEffect), before the class
// registry is finished.

void RegisterUnitClasses();
