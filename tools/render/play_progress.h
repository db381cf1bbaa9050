// The line --play keeps redrawing on a terminal: where the song is (bar and
// beat, time against the whole) and how loud it is (a peak meter in dB
// below full scale).
#pragma once
#include <cstdint>
#include <string>

// seconds: the song time being heard; rowDuration: the song's row length;
// peak: the largest absolute 16-bit sample of the last few blocks.
std::string progressLine(double seconds, float rowDuration, double totalSeconds, uint32_t peak);
