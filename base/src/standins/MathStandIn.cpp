// Stand-in until the math tables land.
#include "KMath.h"

void InitMathTables() { }
