/*
 * A streaming SHA-256 digest: add copies bytes into the pending chunk and compresses each chunk as
 * it fills, and addSamples turns 16-bit samples into little-endian bytes in batches before passing
 * them to add. hexDigest pads the message through add, so the final chunks take the same path, and
 * then prints the state words. The byte count in length fixes both where the next byte lands in
 * pending and what the padding must be. Call add or addSamples any number of times, then hexDigest
 * once.
 */
#include "support/sha256.h"

namespace {

// One constant per round of compress, indexed by the round number.
const uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t INITIAL_STATE[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined. The callers here
// pass 2 to 25.
inline uint32_t rotateRight(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// pending starts zeroed and length starts at 0, so the first add fills pending from byte 0.
Sha256::Sha256() : pending(), length(0) {
    for (int i = 0; i < 8; ++i) state[i] = INITIAL_STATE[i];
}

// Folds one full 64-byte chunk into state. The chunk is read as sixteen big-endian words.
void Sha256::compress(const uint8_t* chunk) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = uint32_t(chunk[4 * i]) << 24 | uint32_t(chunk[4 * i + 1]) << 16 |
               uint32_t(chunk[4 * i + 2]) << 8 | uint32_t(chunk[4 * i + 3]);
    }
    // Each later schedule word mixes four earlier ones, so all 64 rounds draw on the whole chunk.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choose + ROUND_CONSTANTS[i] + w[i];
        uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Unsigned overflow wraps, so each sum is taken modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::add(const void* data, size_t bytes) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // The fill level of pending comes from the running byte count, so no separate counter is kept.
    // For example, after 70 bytes, 6 are waiting.
    size_t used = size_t(length % 64);
    length += bytes;
    while (bytes > 0) {
        // Takes just enough to complete the chunk. With 6 bytes waiting and 100 arriving, 58 are
        // taken and compressed, then the other 42 wait in pending.
        size_t take = 64 - used < bytes ? 64 - used : bytes;
        for (size_t i = 0; i < take; ++i) pending[used + i] = in[i];
        used += take;
        in += take;
        bytes -= take;
        if (used == 64) {
            compress(pending);
            used = 0;
        }
    }
}

// The 256-byte buffer holds 128 samples at two bytes each, so long inputs go through add in pieces
// of that size.
void Sha256::addSamples(const int16_t* samples, size_t count) {
    uint8_t bytes[256];
    while (count > 0) {
        size_t take = count < 128 ? count : 128;
        for (size_t i = 0; i < take; ++i) {
            // The unsigned cast keeps the two's-complement bits, and the low byte is written
            // first. For example, -2 becomes FE FF.
            uint16_t v = uint16_t(samples[i]);
            bytes[2 * i] = uint8_t(v);
            bytes[2 * i + 1] = uint8_t(v >> 8);
        }
        add(bytes, 2 * take);
        samples += take;
        count -= take;
    }
}

std::string Sha256::hexDigest() {
    // The bit count is taken before padding, because the padding adds to length.
    uint64_t bits = length * 8;
    const uint8_t marker = 0x80;
    add(&marker, 1);
    const uint8_t zero = 0;
    while (length % 64 != 56) add(&zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (56 - 8 * i));
    // After this add, length is a multiple of 64, so the last chunk has been compressed.
    add(tail, 8);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    // Each state word gives eight hex digits, high nibble first, for 64 characters in all.
    for (uint32_t word : state) {
        for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(word >> shift) & 15];
    }
    return out;
}

// Hashes one buffer in a single pass with a fresh object.
std::string sha256Hex(const void* data, size_t bytes) {
    Sha256 hash;
    hash.add(data, bytes);
    return hash.hexDigest();
}
