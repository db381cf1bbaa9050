// The render's main output in the format its name asks for: headerless
// samples (--raw or .raw), 16-bit WAV (the hand-written writer, the same
// bytes on every system and on pipes), and, where the build has libsndfile,
// WAV with 32-bit float samples (--float) and FLAC (.flac). Every format
// goes through an OutputFile, so the file rules hold for each.
#pragma once
#include <cstdint>
#include <string>

#include "synth/stereo_buffer.h"
#include "wav_file.h"

enum SoundFormat { SOUND_RAW, SOUND_WAV16, SOUND_WAV_FLOAT, SOUND_FLAC };

// From the output's extension and the options; false with one line when
// they disagree or the build cannot write the format.
bool chooseSoundFormat(const std::string& path, bool raw, bool floatSamples, SoundFormat& format,
                       std::string& error);
// The bytes of sound a format stores for a number of frames, for the WAV
// size limit (0 for formats without one).
uint64_t limitedDataBytes(SoundFormat format, uint64_t frames);

// The float samples a float file holds for a block, interleaved: mix * scale
// / 32768, so that rounding one gives the 16-bit sample. A sample that is not
// finite (none should reach the mix) is written as silence.
void floatFrames(StereoBuffer mix, float scale, float* frames);

struct SoundFile {
    SoundFormat format;
    WavFile wav;      // raw and 16-bit WAV
    void* library;    // the libsndfile handle of the other formats
    int failure;      // the library's error, 0 while all is well
    std::string libraryError;

    bool open(const std::string& target, SoundFormat chosen, uint64_t frames, std::string& error);
    // One block: the 16-bit samples, and the mix with the scale that made
    // them (float samples are mix * scale / 32768, before rounding).
    void writeBlock(const int16_t* pcm, StereoBuffer mix, float scale);
    bool failed() const;
    bool commit(std::string& error);
    void discard();
};
