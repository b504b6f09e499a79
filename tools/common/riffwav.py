"""Minimal RIFF/WAVE writer and reader for the project's own data tools.

Writes mono or multichannel integer PCM (16 or 24 bit) with an optional
"JUNK" chunk before "fmt " (the padding chunk some recorders reserve for a
later header upgrade). Samples are rounded to the nearest step and clipped to
the format's range, so the bytes depend only on the input samples.
"""

import struct

import numpy as np


def pcm_bytes(samples, bits):
    x = np.asarray(samples, dtype=np.float64)
    full = float(2 ** (bits - 1))
    q = np.clip(np.round(x * full), -full, full - 1).astype(np.int64)
    if bits == 16:
        return q.astype("<i2").tobytes()
    if bits == 24:
        u = (q & 0xFFFFFF).astype("<u4")
        b = u.view(np.uint8).reshape(-1, 4)[:, :3]
        return b.tobytes()
    raise ValueError("bits must be 16 or 24")


def write_wav(path, samples, sample_rate=48000, bits=24, junk_bytes=0):
    """samples: (frames,) or (frames, channels) floats in [-1, 1)."""
    x = np.asarray(samples, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    frames, channels = x.shape
    data = pcm_bytes(x.reshape(-1), bits)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, sample_rate, sample_rate * block, block, bits)
    chunks = b""
    if junk_bytes:
        chunks += b"JUNK" + struct.pack("<I", junk_bytes) + bytes(junk_bytes)
    chunks += b"fmt " + struct.pack("<I", len(fmt)) + fmt
    chunks += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        chunks += b"\0"
    blob = b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks
    with open(path, "wb") as f:
        f.write(blob)
    return len(blob)


def read_wav(path):
    """Returns (samples as float64 (frames, channels), sample rate, bits, chunk ids)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    pos = 12
    ids = []
    fmt = data = None
    while pos + 8 <= len(blob):
        cid = blob[pos:pos + 4]
        size = struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        ids.append(cid.decode("latin-1"))
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    if tag != 1 or bits not in (16, 24):
        raise ValueError("only 16/24-bit integer PCM")
    if bits == 16:
        q = np.frombuffer(data, dtype="<i2").astype(np.int64)
    else:
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int64)
        q = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        q = np.where(q >= 1 << 23, q - (1 << 24), q)
    x = q.astype(np.float64) / 2 ** (bits - 1)
    return x.reshape(-1, channels), rate, bits, ids
