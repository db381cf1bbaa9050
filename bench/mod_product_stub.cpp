// Temporary stand-in for the modulation matrix's product while this branch
// has no voice/mod_matrix.cpp: it multiplies the values of the routes that
// name the key. It switches itself off once that file exists; delete this
// file then.
#if !__has_include("voice/mod_matrix.cpp")
#include "voice/mod_matrix.h"

float ModMatrix::product(int32_t key) const {
    float result = 1.0f;
    for (uint32_t n = 0; n < MOD_ROUTES; ++n) {
        if (routes[n].target == key) result = result * routes[n].value;
    }
    return result;
}
#endif
