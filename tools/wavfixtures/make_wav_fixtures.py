"""Write the WAV files the tests try as cabinet responses, as the tools players use write them.

    /usr/bin/python3 tools/wavfixtures/make_wav_fixtures.py

Needs Debian's ffmpeg, sndfile-programs and python3-mutagen
(scripts/install-deps.sh --generators).

tests/data/wav-tools/: one short response (20 ms of decaying noise from a fixed seed, 48 kHz)
saved by the tools themselves, with the metadata chunks each of them writes:

- ffmpeg-default.wav         ffmpeg's defaults: "LIST" "INFO" naming the encoder
- ffmpeg-bext.wav            ffmpeg's Broadcast WAV: "bext", then "LIST"
- ffmpeg-extensible.wav      24 bits in stereo: the extensible format, then "LIST"
- ffmpeg-float.wav           32-bit float: extensible, "fact", "LIST"
- recorder-bwf-ixml.wav      libsndfile's Broadcast WAV ("bext", "LIST" after the samples, as
                             recording programs built on it write) with the "iXML" chunk of a
                             field recorder after it
- sampler.wav                a sampler's loop: "smpl", "inst", "acid" before the samples, "cue "
                             and "LIST" "adtl" labels, notes and a region after them, laid out as
                             samplers and loop editors write them (no Debian tool writes these)
- mutagen-id3.wav            tagged by mutagen: an "id3 " chunk after the samples
- ffmpeg-piped.wav           ffmpeg writing to a pipe: it cannot know its length, so its "RIFF"
                             and "data" chunks say 0xFFFFFFFF

tests/fuzz/seeds/ir/: a seed per metadata kind the framework's WAV reader parses, each chunk
fitting the file but saying what a damaged or crafted file may: the fuzz check starts from them.
The tests build larger ones of the same kinds themselves.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOL_FILES = os.path.join(ROOT, "tests", "data", "wav-tools")
SEEDS = os.path.join(ROOT, "tests", "fuzz", "seeds", "ir")


def response_frames():
    """20 ms of noise decaying by 60 dB, 16 bits, from a fixed seed."""
    rng = random.Random(41)
    frames = 960
    out = []
    for i in range(frames):
        v = rng.uniform(-1.0, 1.0) * 10 ** (-3.0 * i / frames)
        out.append(max(-32768, min(32767, int(round(v * 26000)))))
    return struct.pack("<%dh" % frames, *out)


def write_source(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(response_frames())


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def split_chunks(blob):
    """(id, body) of every chunk of a RIFF/WAVE file whose chunks fit it."""
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE"
    out, at = [], 12
    while at + 8 <= len(blob):
        cid, n = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        out.append((cid, blob[at + 8:at + 8 + n]))
        at += 8 + n + (n & 1)
    return out


def run(*args, stdout=None):
    subprocess.run(args, check=True, stdout=stdout, stderr=subprocess.PIPE)


def ffmpeg(src, dst, *options):
    run("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", src, *options, dst)


def write(path, blob):
    with open(path, "wb") as f:
        f.write(blob)


def ixml_body():
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>'
            b"<PROJECT>Cab shoot</PROJECT><SCENE>4x12</SCENE><TAKE>3</TAKE><NOTE>SM57 on axis</NOTE>"
            b"<SPEED><MASTER_SPEED>48000/1</MASTER_SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED>"
            b"<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
            b"<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Cab</NAME></TRACK></TRACK_LIST></BWFXML>\n")


def smpl_body(loops):
    head = struct.pack("<9I", 0, 0, 20833, 60, 0, 0, 0, len(loops), 0)
    return head + b"".join(struct.pack("<6I", i, 0, start, end, 0, 0) for i, (start, end) in enumerate(loops))


def cue_body(points):
    return struct.pack("<I", len(points)) + b"".join(
        struct.pack("<II4sIII", i + 1, position, b"data", 0, 0, position) for i, position in enumerate(points))


def adtl_body():
    return b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"Attack\0") \
        + chunk(b"note", struct.pack("<I", 2) + b"Tail starts here\0") \
        + chunk(b"ltxt", struct.pack("<IIIHHHH", 1, 480, 0x72676E20, 0, 0, 0, 0) + b"Body\0")


def acid_body():
    # One-shot, root note set: flags, root note, two unused words, beats, meter, tempo.
    return struct.pack("<IHHfIHHf", 0x03, 60, 0x8000, 0.0, 1, 4, 4, 120.0)


def make_tool_files(work, fmt_chunk, samples):
    src = os.path.join(work, "source.wav")
    write_source(src)
    out = lambda name: os.path.join(TOOL_FILES, name)

    ffmpeg(src, out("ffmpeg-default.wav"))
    ffmpeg(src, out("ffmpeg-bext.wav"), "-write_bext", "1", "-metadata", "description=4x12 SM57 on axis",
           "-metadata", "originator=TOLVEN tests", "-metadata", "origination_date=2026-12-17",
           "-metadata", "origination_time=12:00:00")
    ffmpeg(src, out("ffmpeg-extensible.wav"), "-c:a", "pcm_s24le", "-ac", "2")
    ffmpeg(src, out("ffmpeg-float.wav"), "-c:a", "pcm_f32le")
    with open(out("ffmpeg-piped.wav"), "wb") as pipe:
        run("ffmpeg", "-nostdin", "-loglevel", "error", "-i", src, "-f", "wav", "-", stdout=pipe)

    bwf = os.path.join(work, "bwf.wav")
    run("sndfile-metadata-set", "--bext-description", "4x12 SM57 on axis", "--bext-originator", "TOLVEN tests",
        "--bext-orig-ref", "take3", "--bext-orig-date", "2026-12-17", "--bext-orig-time", "12:00:00",
        "--bext-coding-hist", "A=PCM,F=48000,W=16,M=mono,T=TOLVEN", "--str-title", "Cab", src, bwf)
    with open(bwf, "rb") as f:
        write(out("recorder-bwf-ixml.wav"), riff([chunk(c, b) for c, b in split_chunks(f.read())]
                                                 + [chunk(b"iXML", ixml_body())]))

    write(out("sampler.wav"), riff([
        chunk(b"fmt ", fmt_chunk),
        chunk(b"smpl", smpl_body([(0, 959)])),
        chunk(b"inst", struct.pack("<7b", 60, 0, 0, 0, 127, 1, 127)),
        chunk(b"acid", acid_body()),
        chunk(b"data", samples),
        chunk(b"cue ", cue_body([0, 480])),
        chunk(b"LIST", adtl_body()),
    ]))

    tagged = out("mutagen-id3.wav")
    with open(src, "rb") as f:
        write(tagged, f.read())
    from mutagen.id3 import COMM, TIT2
    from mutagen.wave import WAVE
    audio = WAVE(tagged)
    audio.add_tags()
    audio.tags.add(TIT2(encoding=3, text="4x12 SM57"))
    audio.tags.add(COMM(encoding=3, lang="eng", desc="", text="Cabinet response"))
    audio.save()


def make_seeds(fmt_chunk, samples):
    def seed(name, *extra, after=()):
        write(os.path.join(SEEDS, name), riff([chunk(b"fmt ", fmt_chunk), *extra, chunk(b"data", samples), *after]))

    seed("ixml-nested-deep.wav", chunk(b"iXML", b"<a>" * 30000))
    seed("axml-nested-deep.wav", chunk(b"axml", b"<ebucore:ebuCoreMain>" + b"<b>" * 20000))
    seed("smpl-loops-filling-the-chunk.wav", chunk(b"smpl", smpl_body([(i, i + 100) for i in range(2000)])))
    seed("cue-points-filling-the-chunk.wav", after=[chunk(b"cue ", cue_body(list(range(0, 40000, 20))))])
    # Entries whose lengths run past the list, a negative one, and kinds the reader does not know.
    info = b"INFO" + b"INAM" + struct.pack("<I", 0x7FFFFFF0) + b"Cab\0" + b"ZZZZ" + struct.pack("<i", -5) \
        + b"ICMT" + struct.pack("<I", 40) + b"short"
    seed("list-info-entries-longer-than-the-list.wav", chunk(b"LIST", info))
    # Labels, notes and regions shorter than their fixed parts: each reads the rest of the file.
    shortEntries = b"adtl" + (b"labl" + struct.pack("<I", 0)) * 4000 + (b"ltxt" + struct.pack("<I", 4) + b"\0" * 4) * 1000
    seed("list-adtl-entries-shorter-than-their-fixed-part.wav", after=[chunk(b"LIST", shortEntries)])
    # A label list last in the file, of an odd length without its pad byte, ending in a stray byte.
    odd = b"adtl" + b"labl" + struct.pack("<I", 4) + b"\1\0\0\0" + b"x"
    blob = riff([chunk(b"fmt ", fmt_chunk), chunk(b"data", samples), chunk(b"LIST", odd)])[:-1]
    write(os.path.join(SEEDS, "list-adtl-odd-length-last-without-pad.wav"), blob[:4] + struct.pack("<I", len(blob) - 8) + blob[8:])
    seed("bext-shorter-than-its-fixed-part.wav", chunk(b"bext", b"Cab\0desc"))
    seed("acid-short.wav", chunk(b"acid", b"\x03\0"))
    seed("inst-short.wav", chunk(b"inst", b"\x3c"))
    seed("id3-tag.wav", after=[chunk(b"id3 ", b"ID3\x04\0\0\0\0\0\x0f" + b"TIT2\0\0\0\x05\0\0\x03Cab\0")])


def main():
    os.makedirs(TOOL_FILES, exist_ok=True)
    os.makedirs(SEEDS, exist_ok=True)
    samples = response_frames()
    fmt_chunk = struct.pack("<HHIIHH", 1, 1, 48000, 96000, 2, 16)
    with tempfile.TemporaryDirectory() as work:
        make_tool_files(work, fmt_chunk, samples)
    make_seeds(fmt_chunk, samples)
    return 0


if __name__ == "__main__":
    sys.exit(main())
