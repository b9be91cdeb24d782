#pragma once
// The global name table: texts interned once, "none" at index 0.

void InitNames();
void ShutdownNames();
