// Stand-in until the object manager lands: no classes are registered.
#include "KObjectManager.h"

void InitObjectManager() { }
