/*
 * Reads an LV2 preset, or a saved session folder's state.ttl, into parameter bytes and a label.
 * The file is first read through readInputFile with a size limit, and then lilv parses it with a
 * URI map of its own. The state must belong to PLUGIN_URI. The bytes start as STARTING_SOUND, and
 * every port value whose symbol matches a parameter's symbol overwrites that byte through
 * portByte.
 */
#include "lv2_preset_reader.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include "file_system.h"
#include "input_file.h"
#include "plugin/port_layout.h"
#include "synth/param_id.h"
#include "synth/starting_sound.h"

namespace {

// Presets are a few kilobytes of Turtle; a saved session a little more.
const uint64_t PRESET_MAX_BYTES = 4u << 20;

// URIDs are 1-based positions in uris, so 0 is never handed out and a URI seen again gets its
// first ID back. For example, the first URI is 1 and the second is 2.
struct UriMap {
    std::vector<std::string> uris;
    // The handle is this object's address, so a copy of a UriMap would still map into the
    // original.
    LV2_URID_Map feature = {this, map};

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<UriMap*>(handle);
        for (size_t i = 0; i < self->uris.size(); ++i) {
            if (self->uris[i] == uri) return LV2_URID(i + 1);
        }
        self->uris.push_back(uri);
        return LV2_URID(self->uris.size());
    }
};

struct PortReading {
    UriMap* uris;
    PresetBytes* preset;
};

// A port's value in any of the numeric types a host may store it in.
bool portValue(UriMap& uris, const void* value, uint32_t size, uint32_t type, float& out) {
    // lilv was given this same map, so comparing against IDs from map identifies the atom types. A
    // value whose size does not match its type is refused.
    if (type == UriMap::map(&uris, LV2_ATOM__Float) && size == sizeof(float)) {
        std::memcpy(&out, value, sizeof out);
    } else if (type == UriMap::map(&uris, LV2_ATOM__Double) && size == sizeof(double)) {
        double d;
        std::memcpy(&d, value, sizeof d);
        out = float(d);
    } else if (type == UriMap::map(&uris, LV2_ATOM__Int) && size == sizeof(int32_t)) {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        out = float(i);
    } else if (type == UriMap::map(&uris, LV2_ATOM__Long) && size == sizeof(int64_t)) {
        int64_t l;
        std::memcpy(&l, value, sizeof l);
        out = float(l);
    } else {
        return false;
    }
    return true;
}

void setPort(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    auto* reading = static_cast<PortReading*>(user);
    float number;
    if (!portValue(*reading->uris, value, size, type, number)) return;
    // Every parameter port is checked against the symbol. A symbol that names no parameter changes
    // nothing, and neither does a value of a type not listed above.
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        uint32_t param = paramOfPort(n);
        char name[32];
        paramSymbol(param, name);
        if (std::strcmp(name, symbol) == 0) reading->preset->params[param] = portByte(number);
    }
}

}  // namespace

bool readLv2Preset(const std::string& given, PresetBytes& preset, std::string& error) {
    // A saved session is a folder that holds its state as state.ttl.
    const std::string path = statusOfPath(given).kind == PATH_DIRECTORY ? given + "/state.ttl" : given;
    // The file's own faults first, in the tools' words, before the library sees it.
    std::vector<uint8_t> bytes;
    PathStatus status;
    if (!readInputFile(path, PRESET_MAX_BYTES, "an LV2 preset", bytes, status, error)) return false;
    std::error_code failed;
    // The error_code overload reports a failure instead of throwing.
    std::string absolute = std::filesystem::absolute(path, failed).string();

    UriMap uris;
    LilvWorld* world = lilv_world_new();
    LilvState* state = lilv_state_new_from_file(world, &uris.feature, nullptr, absolute.c_str());
    bool ok = false;
    if (!state) {
        // The file was read, but lilv found no state in it.
        error = path + ": not a preset or saved plugin state that describes itself (<>) in Turtle";
    } else if (!lilv_state_get_plugin_uri(state) ||
               std::strcmp(lilv_node_as_uri(lilv_state_get_plugin_uri(state)), PLUGIN_URI) != 0) {
        const LilvNode* other = lilv_state_get_plugin_uri(state);
        error = path + ": a preset of <" + std::string(other ? lilv_node_as_uri(other) : "no plugin") +
                ">, not of the Quillmoor instrument <" + PLUGIN_URI + ">";
    } else {
        // Parameters that the preset does not list keep the starting sound's values.
        std::memcpy(preset.params, STARTING_SOUND, sizeof preset.params);
        const char* label = lilv_state_get_label(state);
        preset.label = label ? label : "";
        PortReading reading = {&uris, &preset};
        lilv_state_emit_port_values(state, setPort, &reading);
        ok = true;
    }
    // The state is freed before the world it was loaded in.
    if (state) lilv_state_free(state);
    lilv_world_free(world);
    return ok;
}
