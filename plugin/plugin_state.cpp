/*
 * Saves the instance seed as a 32-bit atom Int and restores it. Restoring a seed rebuilds the
 * engine from it, then reapplies the ports. Effects are made at once only while the instance is
 * active; otherwise activate makes them.
 */
#include "plugin/plugin_state.h"

#include <cstdint>

#include "plugin/plugin_instance.h"

static LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                             uint32_t flags, const LV2_Feature* const* features) {
    (void)flags;
    (void)features;
    auto* plugin = static_cast<PluginInstance*>(handle);
    // Kept as signed because atom Int is a signed 32-bit value; restore casts it back, keeping
    // every bit.
    int32_t seed = int32_t(plugin->seed);
    return store(state, plugin->urids.seed, &seed, sizeof seed, plugin->urids.atomInt,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// A new seed means new tables and a new instrument: every random number the
// engine has drawn so far came from the old one.
static LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                                LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features) {
    (void)flags;
    (void)features;
    auto* plugin = static_cast<PluginInstance*>(handle);
    size_t size = 0;
    uint32_t type = 0;
    uint32_t valueFlags = 0;
    const void* value = retrieve(state, plugin->urids.seed, &size, &type, &valueFlags);
    if (!value) return LV2_STATE_ERR_NO_PROPERTY;
    // A value of another type or size is refused, and the current seed and engine stay as they
    // were.
    if (type != plugin->urids.atomInt || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
    plugin->seed = uint32_t(*static_cast<const int32_t*>(value));
    // buildEngine replaces the instrument, so the parameter block must be filled again from the
    // last port values.
    if (!plugin->buildEngine()) return LV2_STATE_ERR_UNKNOWN;
    plugin->readPorts();
    if (plugin->active) plugin->createWantedEffects();
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface SEED_STATE = {save, restore};
