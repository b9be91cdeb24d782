#pragma once
// The object manager: owns every engine object by package and object name.

// Reads the section ObjectMgr and completes the class registry and defaults.
void InitObjectManager();
