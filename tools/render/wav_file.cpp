/*
 * Writes 16-bit stereo PCM at 44100 Hz as a WAV file whose 44-byte header gives the data size
 * before any sample, or as headerless samples. open writes the header from the size it is told,
 * and write then sends samples in little-endian chunks to the OutputFile.
 */
#include "wav_file.h"

#include <cstring>

static const uint32_t WAV_HEADER_BYTES = 44;
static const uint32_t CHANNELS = 2;
static const uint32_t RATE = 44100;
static const uint32_t BYTES_PER_FRAME = 4;

static void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

static void putLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void makeHeader(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes. Example: one second has 44100 * 4 =
    // 176400 data bytes, so the field holds 176436.
    putLe32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);  // PCM
    putLe16(h + 22, CHANNELS);
    putLe32(h + 24, RATE);
    // The byte rate is 44100 * 4 = 176400.
    putLe32(h + 28, RATE * BYTES_PER_FRAME);
    putLe16(h + 32, BYTES_PER_FRAME);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, dataBytes);
}

bool WavFile::open(const std::string& target, bool headerless, uint64_t dataBytes, std::string& error) {
    raw = headerless;
    // Checked before the output is opened, so an oversized render fails before anything is
    // written.
    if (!raw && dataBytes > WAV_MAX_DATA_BYTES) {
        error = target + ": more sound than a WAV file can hold (4 GiB); use --raw";
        return false;
    }
    if (!output.open(target, error)) return false;
    if (!raw) {
        uint8_t header[WAV_HEADER_BYTES];
        makeHeader(header, uint32_t(dataBytes));
        output.write(header, sizeof header);
    }
    return true;
}

void WavFile::write(const int16_t* samples, uint32_t count) {
    // Samples are written little-endian whatever the host order.
    uint8_t bytes[4096];
    uint32_t done = 0;
    while (done < count) {
        // Up to 2048 samples per pass, which fill the 4096-byte buffer exactly.
        uint32_t n = count - done < 2048 ? count - done : 2048;
        for (uint32_t i = 0; i < n; ++i) putLe16(bytes + 2 * i, uint16_t(samples[done + i]));
        output.write(bytes, 2 * n);
        done += n;
    }
}
