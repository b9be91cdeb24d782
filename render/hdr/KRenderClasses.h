#pragma once
// The registration list of the render library: one line per class. The
// program calls it before the object manager completes the class registry;
// calling it again does nothing new. It also installs the scene renderer as
// the client's scene hook.

void RegisterRenderClasses();
