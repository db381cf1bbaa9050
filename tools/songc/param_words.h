// Words for the parameter bytes that choose one of a few things: route
// sources, targets and amounts, effect kinds, LFO shapes and switches.
// Several bytes often make the same choice; a word stands for one of them
// (the byte nearest the middle of its choice's steps), so every word
// compiles to one byte and a byte is written back as a word only when it is
// that byte.
#pragma once
#include <cstdint>
#include <string>

// The value of "PARAM = VALUE" for parameter index param: a byte 0 to 255, a
// word or a value in a unit (param_units.h). False with a message (without
// file and line) for anything else; a value in a unit that no byte reaches
// closely leaves a warning (without file and line) when asked for.
bool parseParamValue(int param, const std::string& text, uint8_t& byte, std::string& error,
                     std::string* warning = nullptr);

// The word that compiles back to this byte of this parameter, or "" when
// the byte has none.
std::string paramWord(int param, uint8_t byte);

// "octave -1": the OSC_OCTAVE byte of a shift of -4 to +4 octaves (the
// oscillator plays 2^octave times the note's frequency).
bool octaveByte(int octave, uint8_t& byte);
// The octave shift a byte stands for, when it is that octave's byte.
bool octaveOfByte(uint8_t byte, int& octave);

// "pan left 30", "pan right 15", "pan centre": OSC_PAN is 50 at the centre
// and moves one byte per step to 0 (hard left) or 100 (hard right).
bool parsePan(const std::string& side, const std::string& amount, uint8_t& byte, std::string& error);
// "left 20", "right 15", "centre"; "" for bytes above 100.
std::string panWords(uint8_t byte);
