// The compiler's side of "loudness -16 peak -1": it renders the song as
// quillmoor-render does by default (16-bit samples at the player's master
// volume, to the last event and a tail of 10 s), measures the integrated
// loudness and true peak with libebur128, and moves every instrument's
// VOLUME by one amount in dB until the render reaches the aim.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_events.h"

struct LoudnessFigures {
    double lufs;      // integrated loudness; -inf for silence
    double truePeak;  // dBTP, the louder channel
};

// The render's figures at one tick (the tick count seeds the engine's
// random tables, so renders at two ticks differ a little). False without
// libebur128.
bool measureLoudness(const std::vector<uint8_t>& image, uint32_t tick, LoudnessFigures& figures,
                     std::string& error);

// Sets the instruments' VOLUME bytes (in source and image) to the setting,
// among those measured, nearest the aim at ticks 1 and 1000 whose true peak
// stays at or under the ceiling. The report ("file:line: loudness: ...")
// gives the figures reached and how finely VOLUME bytes step there.
bool reachLoudness(PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                   std::string& report, std::string& error);
