// Writes 16-bit stereo 44,100 Hz sound as a RIFF/PCM file or headerless,
// to a temporary file beside the target that replaces it only when complete
// (or straight to standard output for "-").
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct WavFile {
    std::string path;           // the target; "-" is standard output
    std::string temporaryPath;  // where the bytes go until commit
    FILE* file;
    bool raw;
    uint64_t dataBytes;
    bool failed;

    // False with a message in error when the temporary file cannot be made.
    // expectedDataBytes goes into the header at once, for standard output.
    bool open(const std::string& target, bool headerless, uint64_t expectedDataBytes,
              std::string& error);
    void write(const int16_t* samples, uint32_t count);
    // Finishes the header and renames over the target; false with a message.
    bool commit(std::string& error);
    // Drops the temporary file; the target stays as it was.
    void discard();
};
