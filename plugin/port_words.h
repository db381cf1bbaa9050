// What a host shows for a parameter port: its name in words ("Lowpass
// cutoff"), made from the parameter reference's name and group, and the
// port group it belongs to (the reference's groups, the effects one group
// per kind, and the chain's slots).
#pragma once
#include <cstdint>
#include <string>

struct PortGroup {
    std::string symbol;  // "lowpass", "envelope_1", "reverb"
    std::string label;   // "Lowpass", "Envelope 1", "Reverb"
};

std::string portName(uint32_t param);
PortGroup portGroup(uint32_t param);
