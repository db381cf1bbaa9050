// The line --play keeps redrawing on a terminal: where the song is (bar, its
// meter and beat: "bar 6 of 3/4 beat 2"; time against the whole) and how loud it is (a peak meter in dB
// below full scale). It never takes more than the columns it is given, so a
// narrow terminal does not wrap it: the meter shrinks, then goes.
#pragma once
#include <cstdint>
#include <string>

#include "bar_map.h"

// seconds: the song time being heard; rowDuration: the song's row length;
// peak: the largest absolute 16-bit sample of the last few blocks; columns:
// the most characters the line may take.
std::string progressLine(double seconds, float rowDuration, double totalSeconds, uint32_t peak,
                         const BarMap& bars = BarMap(), uint32_t columns = 80);

// The song time heard: the blocks skipped to reach the start and those the
// device has played since, never before the start itself (the start's block
// begins a little before it, and the device's lead-in plays nothing of the
// bar before).
double heardSeconds(uint64_t skippedBlocks, uint64_t heardBlocks, double startSeconds);
