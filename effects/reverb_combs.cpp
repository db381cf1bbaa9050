/*
 * Moves a stretch's rings, channels and wet sums on by `done` frames so a narrower kernel can
 * finish the tail; the filter states stay where they are.
 */
#include "effects/reverb_combs.h"

CombStretch CombStretch::after(uint32_t done) const {
    CombStretch rest = *this;
    for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) rest.rings[i] += done;
    rest.left += done;
    rest.right += done;
    rest.wetLeft += done;
    rest.wetRight += done;
    rest.frames -= done;
    return rest;
}
