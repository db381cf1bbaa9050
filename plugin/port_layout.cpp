/*
 * Maps control ports to parameter indices by counting only unreserved parameters, turns port
 * floats into parameter bytes, and builds port symbols.
 */
#include "plugin/port_layout.h"

#include "support/maths.h"
#include "synth/param_id.h"

uint8_t portByte(float value) {
    // Negative values and NaN both fail this test and give 0. Otherwise, e.g. 42.6 rounds to 43.
    if (!(value > 0.0f)) return 0;
    if (value >= PARAM_BYTE_MAX) return uint8_t(PARAM_BYTE_MAX);
    return uint8_t(roundToInt(value));
}

bool isReservedParam(uint32_t param) {
    return param == RESERVED_1 || param == RESERVED_6 || (param >= RESERVED_19 && param <= RESERVED_22);
}

uint32_t paramOfPort(uint32_t n) {
    uint32_t param = 0;
    // The loop has no bound of its own, so n must be below PARAM_PORT_COUNT.
    for (uint32_t seen = 0;; ++param) {
        if (isReservedParam(param)) continue;
        if (seen == n) return param;
        ++seen;
    }
}

int32_t portOfParam(uint32_t param) {
    if (param >= PARAM_COUNT || isReservedParam(param)) return -1;
    int32_t index = int32_t(PORT_FIRST_PARAM);
    // The port index is PORT_FIRST_PARAM plus the number of unreserved parameters below this one.
    for (uint32_t p = 0; p < param; ++p) {
        if (!isReservedParam(p)) ++index;
    }
    return index;
}

void paramSymbol(uint32_t param, char* out) {
    const char* name = PARAM_NAMES[param];
    uint32_t i = 0;
    // At most 31 characters and the terminator fit in a 32-byte buffer.
    for (; name[i] && i < 31; ++i) {
        char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}
