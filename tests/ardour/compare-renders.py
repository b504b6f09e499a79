#!/usr/bin/python3
"""Reads the check's renders (32-bit float WAV) and says, per format and track, whether the
plug-in played and whether the second render and the render after reopening equal the first.
Exits with 1 when one of them does not."""
import array
import os
import struct
import sys


def read_float_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(path + ': not a WAV file')
    at, channels, samples = 12, 0, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b'fmt ':
            tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if bits != 32 or tag not in (3, 0xfffe):
                raise ValueError(path + ': not 32-bit float')
        elif chunk == b'data':
            samples = array.array('f')
            samples.frombytes(body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    return [samples[c::channels] for c in range(channels)]


def render(folder, name):
    files = [f for f in os.listdir(os.path.join(folder, name)) if f.endswith('.wav')]
    return read_float_wav(os.path.join(folder, name, files[0]))


def main(folder):
    ok = True
    for fmt in ('VST3', 'LV2'):
        for track in ('mono', 'stereo'):
            base = '%s-%s-' % (fmt, track)
            if not os.path.isdir(os.path.join(folder, base + '1')):
                continue
            first = render(folder, base + '1')
            peak = max(max(abs(x) for x in channel) for channel in first)
            line = '%-4s %-6s track: peak %.3f' % (fmt, track, peak)
            ok = ok and peak > 0.01
            for other in ('2', 'reopened'):
                again = render(folder, base + other)
                worst = max(max(abs(x - y) for x, y in zip(a, b)) for a, b in zip(first, again))
                line += ', render %s %s' % (other, 'identical' if worst == 0 else 'differs by up to %.3g' % worst)
                ok = ok and worst == 0
            print(line)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
