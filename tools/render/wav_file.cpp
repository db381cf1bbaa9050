#include "wav_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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

static void makeHeader(uint8_t* h, uint64_t dataBytes) {
    uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(dataBytes);
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);  // PCM
    putLe16(h + 22, CHANNELS);
    putLe32(h + 24, RATE);
    putLe32(h + 28, RATE * BYTES_PER_FRAME);
    putLe16(h + 32, BYTES_PER_FRAME);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, data);
}

bool WavFile::open(const std::string& target, bool headerless, uint64_t expectedDataBytes,
                   std::string& error) {
    path = target;
    raw = headerless;
    dataBytes = 0;
    failed = false;
    temporaryPath.clear();
    if (path == "-") {
        file = stdout;
    } else {
        std::string pattern = path + ".partial-XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            error = path + ": cannot write beside it: " + std::strerror(errno);
            return false;
        }
        temporaryPath = pattern;
        file = fdopen(fd, "wb");
        if (!file) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            discard();
            return false;
        }
    }
    if (!raw) {
        // Standard output cannot be rewound, so the header states the
        // expected length from the start; a file's header is rewritten at commit.
        uint8_t header[WAV_HEADER_BYTES];
        makeHeader(header, expectedDataBytes);
        if (std::fwrite(header, 1, sizeof header, file) != sizeof header) failed = true;
    }
    return true;
}

void WavFile::write(const int16_t* samples, uint32_t count) {
    // Samples are written little-endian whatever the host order.
    uint8_t bytes[4096];
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = count - done < 2048 ? count - done : 2048;
        for (uint32_t i = 0; i < n; ++i) putLe16(bytes + 2 * i, uint16_t(samples[done + i]));
        if (std::fwrite(bytes, 2, n, file) != n) failed = true;
        done += n;
    }
    dataBytes += uint64_t(count) * 2;
}

bool WavFile::commit(std::string& error) {
    if (file == stdout) {
        if (std::fflush(stdout) != 0 || failed) {
            error = "standard output: write failed";
            return false;
        }
        return true;
    }
    if (!raw && !failed) {
        uint8_t header[WAV_HEADER_BYTES];
        makeHeader(header, dataBytes);
        if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file) != sizeof header) {
            failed = true;
        }
    }
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) failed = true;
    int saved = errno;
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    if (failed) {
        error = path + ": write failed: " + std::strerror(saved ? saved : EIO);
        discard();
        return false;
    }
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporaryPath.clear();
    return true;
}

void WavFile::discard() {
    if (file && file != stdout) std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty()) std::remove(temporaryPath.c_str());
    temporaryPath.clear();
}
