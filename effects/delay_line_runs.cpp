/*
 * Gives the rest of a run from frame `done` on, for a kernel's tail.
 */
#include "effects/delay_line_runs.h"

DelayRun DelayRun::after(uint32_t done) const {
    DelayRun rest = *this;
    rest.written += done;
    rest.delayed += done;
    rest.channel += done;
    rest.frames -= done;
    return rest;
}
