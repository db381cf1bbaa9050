// Writes 16-bit stereo 44,100 Hz sound as a RIFF/PCM file or headerless,
// through an OutputFile: the header states the length from the start, so
// the file needs no rewinding and standard output gets the same bytes.
#pragma once
#include <cstdint>
#include <string>

#include "output_file.h"

// The most sound one WAV file can describe: its sizes are 32-bit.
const uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

struct WavFile {
    OutputFile output;
    bool raw;

    // False with a message in error when the output cannot be opened.
    bool open(const std::string& target, bool headerless, uint64_t dataBytes, std::string& error);
    void write(const int16_t* samples, uint32_t count);
    // Puts the finished file in place; false with a message.
    bool commit(std::string& error) { return output.commit(error); }
    // Drops the temporary file; the target stays as it was.
    void discard() { output.discard(); }
};
