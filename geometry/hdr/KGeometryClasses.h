#pragma once
// The registration list of the geometry library: one line per class and
// struct type. The program calls it before the object manager completes the
// class registry; calling it again does nothing new.

void RegisterGeometryClasses();
