// The plugin's ports, in index order: the MIDI input, the stereo output, the
// latency report, then one control port per instrument parameter (all but
// the six reserved ones), each carrying the parameter's byte, 0 to 100.
#pragma once
#include <cstdint>

#include "synth/constants.h"

const char* const PLUGIN_URI = "urn:quillmoor:instrument";
const char* const PRESET_URI_PREFIX = "urn:quillmoor:instrument:preset:";
const char* const SEED_URI = "urn:quillmoor:instrument#seed";
const char* const PLUGIN_BINARY = "quillmoor.so";
// The project's licence (MIT, see LICENSE) and the role address that answers
// for the bundle, as the Debian package names them too.
const char* const PLUGIN_LICENSE = "http://spdx.org/licenses/MIT";
const char* const MAINTAINER_NAME = "The Quillmoor developers";
const char* const MAINTAINER_MAIL = "maintainers@quillmoor.invalid";

const uint32_t PORT_MIDI_IN = 0;
const uint32_t PORT_OUT_LEFT = 1;
const uint32_t PORT_OUT_RIGHT = 2;
const uint32_t PORT_LATENCY = 3;
const uint32_t PORT_FIRST_PARAM = 4;
const uint32_t PARAM_PORT_COUNT = 104;
const uint32_t PORT_COUNT = PORT_FIRST_PARAM + PARAM_PORT_COUNT;

// The engine renders whole blocks; the output runs one block behind.
const uint32_t PLUGIN_LATENCY_FRAMES = BLOCK_FRAMES;
// The only rate at which the engine sounds as the player does.
const double PLUGIN_SAMPLE_RATE = 44100.0;
const float PARAM_BYTE_MAX = 100.0f;

// A port's value as the byte a song image would store: rounded to the
// nearest byte, 0 to 100 (NaN is 0).
uint8_t portByte(float value);
// Parameters that no stage reads get no port.
bool isReservedParam(uint32_t param);
// The parameter carried by parameter port n (0 .. 103).
uint32_t paramOfPort(uint32_t n);
// The port index of a parameter, or -1 for a reserved one.
int32_t portOfParam(uint32_t param);
// A port's symbol: the parameter's name in lower case ("lp_cutoff").
// Writes at most 32 bytes with the terminator.
void paramSymbol(uint32_t param, char* out);
