# A float WAV render against the 16-bit one: every float sample, scaled by
# 32768, rounded to nearest-even and clipped, is the 16-bit sample, and most
# of them carry a fraction (they are the mix before rounding).
# Usage: float_wav_check.py FLOAT.wav PCM16.wav
import struct, sys
def chunks(path):
    d = open(path, 'rb').read()
    assert d[:4] == b'RIFF' and d[8:12] == b'WAVE'
    pos, out = 12, {}
    while pos + 8 <= len(d):
        tag, size = d[pos:pos+4], struct.unpack('<I', d[pos+4:pos+8])[0]
        out[tag] = d[pos+8:pos+8+size]
        pos += 8 + size + (size & 1)
    return out
f, p = chunks(sys.argv[1]), chunks(sys.argv[2])
fmt = struct.unpack('<HHIIHH', f[b'fmt '][:16])
assert fmt[0] == 3 and fmt[1] == 2 and fmt[2] == 44100 and fmt[5] == 32, fmt
floats = struct.unpack('<%df' % (len(f[b'data']) // 4), f[b'data'])
shorts = struct.unpack('<%dh' % (len(p[b'data']) // 2), p[b'data'])
assert len(floats) == len(shorts), (len(floats), len(shorts))
fractional = 0
for i, (x, s) in enumerate(zip(floats, shorts)):
    v = x * 32768.0
    r = min(32767, max(-32768, round(v)))
    if r != s:
        sys.exit('sample %d: float %r rounds to %d, the 16-bit render has %d' % (i, x, r, s))
    fractional += v != int(v)
if fractional < len(floats) // 2:
    sys.exit('only %d of %d float samples carry a fraction' % (fractional, len(floats)))
print('float WAV: %d samples agree with the 16-bit render' % len(floats))
