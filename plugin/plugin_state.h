// The instance's state beyond its ports: the seed that the engine's clock
// reads, so that a session sounds the same when it is opened again.
#pragma once
#include <lv2/state/state.h>

extern const LV2_State_Interface SEED_STATE;
