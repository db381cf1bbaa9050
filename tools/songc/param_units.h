// Parameter values written in units: "800Hz", "1.2kHz", "120ms", "1.5s",
// "-6dB", "+12st", "700ct", "x0.5", "50%". A value compiles to the byte
// whose value, by the parameter reference's own conversion, lies nearest
// to it on the unit's natural scale (by ratio for gains, Hz and times, by
// difference for semitones and factors), among the bytes the engine reads.
#pragma once
#include <cstdint>
#include <string>

// True when text is a number with a unit word (or "x" before it), whether
// or not the parameter takes that unit.
bool isUnitValue(const std::string& text);

// The byte for "PARAM = VALUE" written in a unit. False with a message
// (without file and line) when the parameter does not take the unit; a
// warning naming the value reached and the neighbouring bytes when the
// nearest byte misses by more than 5 % (0.5 dB, 5 cents).
bool unitByte(int param, const std::string& text, uint8_t& byte, std::string& error, std::string& warning);

// The byte whose value, in the parameter's unit (a gain, Hz, seconds,
// semitones or a factor), lies nearest to value; false when none can.
bool nearestByte(int param, double value, uint8_t& byte);

// The shortest value in the parameter's unit that compiles back to this
// byte without a warning; "" when the byte stands for no value of it.
std::string unitText(int param, uint8_t byte);
