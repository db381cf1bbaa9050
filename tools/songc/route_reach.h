// How far a voice's routes can move a parameter: the bounds of the product
// the modulation matrix gives a target, from each route's source range and
// amount. Bounds may be infinite where a source has no bound.
#pragma once
#include <cstdint>

struct ReachRange {
    float low;
    float high;
};

// The product of every route naming targetKey, as bounds over all the
// values the routes' sources can take; {1, 1} when no route names it.
// params are the instrument's 110 bytes.
ReachRange reachOfTarget(const uint8_t* params, int32_t targetKey);

// What one route's source puts out (before the amount), by source number.
ReachRange reachOfSource(const uint8_t* params, int32_t source);
