#pragma once
// Math start-up: the random seed and the sine table.

// Seeds srand from the processor's time-stamp counter and builds the sine table.
void InitMathTables();
