#pragma once
// The registration list of the tool window toolkit: one line per class and
// struct type of package KUI. Called before the object manager completes
// the class registry; calling it again does nothing new.

void RegisterUIClasses();
