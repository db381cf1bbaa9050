// Returns an effect instance, in place, to the state its create left it in,
// drawing nothing new from the random generators (a chorus keeps the phases
// it drew at creation), so that resetting one instrument's effect moves no
// other instrument's random numbers. Used when a slot's output goes
// non-finite; allocates nothing.
#pragma once

void resetDistortion(void* instance);
void resetStereoDelay(void* instance);
void resetChorus(void* instance);
void resetFlanger(void* instance);
void resetReverb(void* instance);
void resetFormant(void* instance);
void resetEqualiser(void* instance);
