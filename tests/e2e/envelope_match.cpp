// envelope_match: does a captured recording follow a reference render?
// Both WAV files (PCM, 16 or 32 bits, any rate and channel count) become
// loudness envelopes: the RMS of 50 ms windows, one every 10 ms. The
// capture may start late (device start-up, the output's lead) and runs at
// its own rate, so the reference's first SECONDS are slid along the capture
// and the best Pearson correlation is kept.
//
//   envelope_match CAPTURE REFERENCE SECONDS MAX_LAG_SECONDS THRESHOLD
//
// Prints the best lag and correlation; exit 0 when the correlation reaches
// THRESHOLD, 1 when it does not, 2 when a file cannot be used.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double WINDOW_SECONDS = 0.05;
const double HOP_SECONDS = 0.01;

struct Recording {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<double> power;  // per frame: the mean square over the channels
};

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The data chunk runs to the end of the file: a capture that was cut short
// may carry stale lengths in its header.
bool readWav(const char* path, Recording& out, std::string& error) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string(path) + ": cannot open";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = std::string(path) + ": not a WAV file";
        return false;
    }
    uint32_t bits = 0;
    size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const uint8_t* header = bytes.data() + offset;
        uint32_t size = le(header + 4, 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && offset + 24 <= bytes.size()) {
            out.channels = le(header + 10, 2);
            out.rate = le(header + 12, 4);
            bits = le(header + 22, 2);
        } else if (std::memcmp(header, "data", 4) == 0) {
            offset += 8;
            break;
        }
        offset += 8 + size + (size & 1);
    }
    if (out.channels == 0 || out.rate == 0 || (bits != 16 && bits != 32) || offset > bytes.size()) {
        error = std::string(path) + ": not 16- or 32-bit PCM";
        return false;
    }
    uint32_t sampleBytes = bits / 8;
    size_t frameBytes = size_t(sampleBytes) * out.channels;
    size_t frames = (bytes.size() - offset) / frameBytes;
    double fullScale = bits == 16 ? 32768.0 : 2147483648.0;
    out.power.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (uint32_t c = 0; c < out.channels; ++c) {
            uint32_t raw = le(bytes.data() + offset + f * frameBytes + c * sampleBytes, int(sampleBytes));
            double s = bits == 16 ? double(int16_t(raw)) : double(int32_t(raw));
            s /= fullScale;
            sum += s * s;
        }
        out.power[f] = sum / out.channels;
    }
    return true;
}

std::vector<double> envelope(const Recording& r) {
    size_t window = size_t(WINDOW_SECONDS * r.rate);
    double hop = HOP_SECONDS * r.rate;
    std::vector<double> prefix(r.power.size() + 1, 0.0);
    for (size_t i = 0; i < r.power.size(); ++i) prefix[i + 1] = prefix[i] + r.power[i];
    std::vector<double> env;
    for (size_t k = 0;; ++k) {
        size_t start = size_t(std::llround(double(k) * hop));
        if (start + window > r.power.size()) break;
        env.push_back(std::sqrt((prefix[start + window] - prefix[start]) / double(window)));
    }
    return env;
}

double correlation(const double* a, const double* b, size_t n) {
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(n);
    meanB /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: envelope_match CAPTURE REFERENCE SECONDS MAX_LAG_SECONDS THRESHOLD\n");
        return 2;
    }
    double seconds = std::atof(argv[3]), maxLag = std::atof(argv[4]), threshold = std::atof(argv[5]);
    Recording capture, reference;
    std::string error;
    if (!readWav(argv[1], capture, error) || !readWav(argv[2], reference, error)) {
        std::fprintf(stderr, "envelope_match: %s\n", error.c_str());
        return 2;
    }
    std::vector<double> captured = envelope(capture), expected = envelope(reference);
    size_t span = size_t(seconds / HOP_SECONDS);
    size_t lags = size_t(maxLag / HOP_SECONDS) + 1;
    if (expected.size() < span) {
        std::fprintf(stderr, "envelope_match: the reference is shorter than %.2f s\n", seconds);
        return 2;
    }
    double best = -2;
    size_t bestLag = 0;
    for (size_t lag = 0; lag < lags && lag + span <= captured.size(); ++lag) {
        double c = correlation(captured.data() + lag, expected.data(), span);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    if (best < -1) {
        std::fprintf(stderr, "envelope_match: the capture holds %.2f s, less than %.2f s\n",
                     double(captured.size()) * HOP_SECONDS, seconds);
        return 2;
    }
    std::printf("capture %.2f s at %u Hz; best lag %.2f s; envelope correlation %.4f\n",
                double(capture.power.size()) / capture.rate, capture.rate, double(bestLag) * HOP_SECONDS,
                best);
    return best >= threshold ? 0 : 1;
}
