/*
 * Chooses the output format from the path and flags, then writes blocks through one of two routes:
 * WavFile for raw and 16-bit WAV, or libsndfile on the OutputFile's descriptor for float WAV and
 * FLAC. Without libsndfile in the build, only the WavFile route exists, and chooseSoundFormat
 * refuses the other formats. The order of calls is open, then writeBlock for each block, then
 * commit on success or discard otherwise.
 */
#include "sound_file.h"

#include <cmath>

#include <cerrno>
#include <cstring>

#include "synth/constants.h"

#ifdef QUILLMOOR_HAVE_SNDFILE
#include <sndfile.h>
#endif

// Case-insensitive on the text only, so ending must be given in lower case.
static bool endsWith(const std::string& text, const char* ending) {
    size_t n = std::strlen(ending);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

bool chooseSoundFormat(const std::string& path, bool raw, bool floatSamples, SoundFormat& format,
                       std::string& error) {
    if (raw && floatSamples) {
        error = "--raw and --float exclude each other";
        return false;
    }
    bool flac = endsWith(path, ".flac");
    // --raw or a .raw name wins over .flac: "--raw out.flac" writes raw samples.
    if (raw || endsWith(path, ".raw")) {
        format = SOUND_RAW;
    } else if (flac) {
        format = SOUND_FLAC;
    } else {
        format = floatSamples ? SOUND_WAV_FLOAT : SOUND_WAV16;
    }
    // Example: "--float out.flac" is refused here, as is "--float" together with a .raw name.
    if (floatSamples && format != SOUND_WAV_FLOAT) {
        error = "--float is for WAV files; " + path + " is " + (flac ? "FLAC" : "raw 16-bit");
        return false;
    }
#ifndef QUILLMOOR_HAVE_SNDFILE
    if (format == SOUND_WAV_FLOAT || format == SOUND_FLAC) {
        error = std::string(flac ? "FLAC" : "float WAV") + " output is not in this build (it needs libsndfile)";
        return false;
    }
#endif
    return true;
}

uint64_t limitedDataBytes(SoundFormat format, uint64_t frames) {
    // 4 bytes per frame for two 16-bit channels and 8 for two floats; raw and FLAC return 0, so no
    // limit applies to them.
    if (format == SOUND_WAV16) return frames * 4;
    if (format == SOUND_WAV_FLOAT) return frames * 8;
    return 0;
}

void floatFrames(StereoBuffer mix, float scale, float* frames) {
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        // The division by a power of two is exact: rounding this value to an
        // integer gives the 16-bit sample.
        float left = mix.left[i] * scale / 32768.0f;
        float right = mix.right[i] * scale / 32768.0f;
        frames[2 * i] = std::isfinite(left) ? left : 0.0f;
        frames[2 * i + 1] = std::isfinite(right) ? right : 0.0f;
    }
}

#ifdef QUILLMOOR_HAVE_SNDFILE

bool SoundFile::open(const std::string& target, SoundFormat chosen, uint64_t frames, std::string& error) {
    format = chosen;
    library = nullptr;
    failure = 0;
    // frames * 4 is the 16-bit data size that the WAV header states up front.
    if (format == SOUND_RAW || format == SOUND_WAV16) return wav.open(target, format == SOUND_RAW, frames * 4, error);
    // The library writes on the output's descriptor: the temporary file, or
    // the device or pipe written in place.
    if (!wav.output.open(target, error)) return false;
    SF_INFO info = {};
    info.samplerate = int(SAMPLE_RATE);
    info.channels = 2;
    info.format = format == SOUND_FLAC ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // SF_FALSE keeps the descriptor open when the library closes, so wav.output still owns it for
    // commit or discard.
    SNDFILE* file = sf_open_fd(wav.output.descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        // The library rewrites a WAV header at the end, which a pipe cannot take.
        bool inPlace = wav.output.temporaryPath.empty();
        error = inPlace ? (target == "-" ? std::string("standard output") : target) +
                              ": this format cannot be written to a pipe or device; write it to a file"
                        : target + ": " + sf_strerror(nullptr);
        wav.output.discard();
        return false;
    }
    // A float WAV file carries no peak chunk: its bytes do not depend on
    // anything but the samples.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    library = file;
    return true;
}

void SoundFile::writeBlock(const int16_t* pcm, StereoBuffer mix, float scale) {
    if (!library) {
        wav.write(pcm, 2 * BLOCK_FRAMES);
        return;
    }
    // Once a write has failed, later blocks are dropped and the first error is kept.
    if (failure) return;
    SNDFILE* file = static_cast<SNDFILE*>(library);
    sf_count_t written;
    if (format == SOUND_FLAC) {
        written = sf_writef_short(file, pcm, BLOCK_FRAMES);
    } else {
        float frames[2 * BLOCK_FRAMES];
        floatFrames(mix, scale, frames);
        written = sf_writef_float(file, frames, BLOCK_FRAMES);
    }
    // A short write counts as a failure and records the library's error code and text.
    if (written != sf_count_t(BLOCK_FRAMES)) {
        failure = sf_error(file);
        libraryError = sf_strerror(file);
    }
}

bool SoundFile::failed() const { return library ? failure != 0 : wav.output.failure != 0; }

bool SoundFile::commit(std::string& error) {
    if (!library) return wav.commit(error);
    SNDFILE* file = static_cast<SNDFILE*>(library);
    library = nullptr;
    // Sync is skipped after a failure, since the file is discarded anyway.
    if (!failure) sf_write_sync(file);
    // A close failure is recorded only when nothing failed earlier, so the first message is the
    // one reported.
    if (sf_close(file) != 0 && !failure) {
        failure = 1;
        libraryError = "the library could not finish the file";
    }
    if (failure) {
        error = wav.output.path + ": write failed: " + libraryError;
        wav.output.discard();
        return false;
    }
    return wav.output.commit(error);
}

void SoundFile::discard() {
    // The handle is closed before the output is discarded; the descriptor stays with the output.
    if (library) sf_close(static_cast<SNDFILE*>(library));
    library = nullptr;
    wav.discard();
}

#else

bool SoundFile::open(const std::string& target, SoundFormat chosen, uint64_t frames, std::string& error) {
    format = chosen;
    library = nullptr;
    failure = 0;
    return wav.open(target, format == SOUND_RAW, frames * 4, error);
}

void SoundFile::writeBlock(const int16_t* pcm, StereoBuffer, float) { wav.write(pcm, 2 * BLOCK_FRAMES); }
bool SoundFile::failed() const { return wav.output.failure != 0; }
bool SoundFile::commit(std::string& error) { return wav.commit(error); }
void SoundFile::discard() { wav.discard(); }

#endif
