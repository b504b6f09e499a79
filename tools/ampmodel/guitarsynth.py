"""Synthetic guitar material for training and testing the amplifier models.

Plucked strings are Karplus-Strong loops (delay line with a two-point average
in the loop) fed with a shaped noise burst: the burst is low-passed for pick
brightness and combed for the picking position; the string output goes through
a pickup resonance. Phrases mix single notes E2..E6, power chords, strummed
six-string chords and palm-muted chugs at peak levels between -30 and -3 dBFS,
separated by phrase gaps. The "other" material is log sweeps, noise bursts and
silence. Everything is generated from a seed, so a seed set is a data set.
"""

import numpy as np
from scipy import signal

SR = 48000


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def pluck(rng, freq, dur, mute=False):
    n = int(dur * SR)
    period = SR / freq
    d = max(2, int(period - 0.5))           # the average adds half a sample
    if mute:
        t60 = rng.uniform(0.08, 0.25)
    else:
        t60 = rng.uniform(1.2, 4.0) * (110.0 / freq) ** 0.35
    rho = min(0.9995, 10.0 ** (-3.0 / (freq * t60)))
    burst = rng.uniform(-1.0, 1.0, d)
    bright = rng.uniform(0.15, 0.9) * (0.35 if mute else 1.0)
    burst = signal.lfilter([bright], [1.0, bright - 1.0], burst)
    pick = int(rng.uniform(0.08, 0.3) * d)
    if pick > 0:
        burst[pick:] -= burst[:-pick].copy()
    exc = np.zeros(n)
    exc[: min(d, n)] = burst[: min(d, n)]
    a = np.zeros(d + 2)
    a[0] = 1.0
    a[d] = -0.5 * rho
    a[d + 1] = -0.5 * rho
    y = signal.lfilter([1.0], a, exc)
    # release: fade the last 20 ms so notes end without clicks
    fade = min(n, int(0.02 * SR))
    y[n - fade:] *= np.linspace(1.0, 0.0, fade)
    return y


def pickup(rng, x):
    f = rng.uniform(3500.0, 6500.0)
    q = rng.uniform(0.8, 2.5)
    b, a = signal.iirpeak(f, q, fs=SR)
    # a resonant low-pass: low-pass plus a bit of the peak
    lb, la = signal.butter(2, f, fs=SR)
    return signal.lfilter(lb, la, x) + 0.5 * signal.lfilter(b, a, x)


CHORD_SHAPES = [
    [40, 47, 52, 56, 59, 64],   # E
    [45, 52, 57, 61, 64],       # A
    [50, 57, 62, 66],           # D
    [43, 47, 50, 55, 59, 67],   # G
    [48, 52, 55, 60, 64],       # C
    [41, 48, 53, 57, 60, 65],   # F barre
    [45, 52, 57, 60, 64],       # Am
    [40, 47, 52, 55, 59, 64],   # Em
    [47, 54, 59, 62, 66],       # Bm
]


def place(buf, x, start):
    end = min(len(buf), start + len(x))
    if end > start:
        buf[start:end] += x[: end - start]


def event(rng, kind):
    """One musical event, normalised to peak 1, and the time to the next one."""
    if kind == "note":
        m = rng.integers(40, 89)
        dur = rng.uniform(0.3, 2.5)
        x = pluck(rng, midi_hz(m), dur)
        step = rng.uniform(0.12, 0.9)
    elif kind == "power":
        root = rng.integers(40, 56)
        dur = rng.uniform(0.4, 2.0)
        x = np.zeros(int((dur + 0.05) * SR))
        for i, iv in enumerate((0, 7, 12)):
            place(x, pluck(rng, midi_hz(root + iv), dur) * rng.uniform(0.7, 1.0), int(i * rng.uniform(0.002, 0.01) * SR))
        step = rng.uniform(0.25, 1.0)
    elif kind == "strum":
        shape = CHORD_SHAPES[rng.integers(len(CHORD_SHAPES))]
        if rng.random() < 0.4:
            shape = shape[::-1]                   # up-strum
        dur = rng.uniform(0.5, 2.5)
        gap = rng.uniform(0.004, 0.016)
        x = np.zeros(int((dur + len(shape) * gap + 0.05) * SR))
        for i, m in enumerate(shape):
            place(x, pluck(rng, midi_hz(m), dur) * rng.uniform(0.6, 1.0), int(i * gap * SR))
        step = rng.uniform(0.3, 1.2)
    else:  # palm-muted chugs on a low note or power chord
        root = rng.integers(40, 50)
        count = rng.integers(2, 9)
        spacing = rng.uniform(0.1, 0.25)
        x = np.zeros(int((count * spacing + 0.4) * SR))
        for c in range(count):
            for iv in ((0,) if rng.random() < 0.5 else (0, 7, 12)):
                place(x, pluck(rng, midi_hz(root + iv), 0.35, mute=True), int((c * spacing + rng.uniform(0, 0.004)) * SR))
        step = count * spacing + rng.uniform(0.0, 0.3)
    x = pickup(rng, x)
    return x / (np.max(np.abs(x)) + 1e-12), step


def phrases(seed, seconds):
    """Plucked-string phrases with gaps; peaks between -30 and -3 dBFS."""
    rng = np.random.default_rng(seed)
    buf = np.zeros(int((seconds + 5) * SR))
    t = 0.2
    while t < seconds:
        level = rng.uniform(-30.0, -3.0)
        kinds = rng.choice(["note", "power", "strum", "mute"], p=[0.4, 0.2, 0.2, 0.2])
        phrase_len = rng.integers(3, 10)
        start = t
        phrase = np.zeros(int(12 * SR))
        pt = 0.0
        for _ in range(phrase_len):
            kind = kinds if rng.random() < 0.7 else rng.choice(["note", "power", "strum", "mute"])
            x, step = event(rng, kind)
            lv = 10.0 ** ((level + rng.uniform(-3.0, 1.5)) / 20.0)
            place(phrase, x * lv, int(pt * SR))
            pt += step
            if pt > 9.0:
                break
        end = int((pt + 1.5) * SR)
        phrase = phrase[:end]
        peak = np.max(np.abs(phrase))
        target = 10.0 ** (min(level + 1.5, -3.0) / 20.0)
        if peak > target:
            phrase *= target / peak
        place(buf, phrase, int(start * SR))
        t = start + pt + rng.uniform(0.3, 1.5)    # phrase gap
    buf = buf[: int(seconds * SR)]
    fade = int(0.05 * SR)
    buf[-fade:] *= np.linspace(1.0, 0.0, fade)
    return np.clip(buf, -1.0, 1.0)


def others(seed, seconds):
    """Log sweeps, noise bursts and silence."""
    rng = np.random.default_rng(seed + 100000)
    parts = []
    total = 0
    kinds = ["sweep", "noise", "silence"]
    i = 0
    while total < seconds * SR:
        kind = kinds[i % 3] if i < 3 else rng.choice(kinds, p=[0.45, 0.4, 0.15])
        i += 1
        if kind == "sweep":
            dur = rng.uniform(1.0, 3.0)
            t = np.arange(int(dur * SR)) / SR
            f0, f1 = 30.0, rng.uniform(8000.0, 20000.0)
            k = np.log(f1 / f0)
            x = np.sin(2 * np.pi * f0 * dur / k * (np.exp(t / dur * k) - 1.0))
            x *= 10.0 ** (rng.uniform(-30.0, -3.0) / 20.0)
        elif kind == "noise":
            dur = rng.uniform(0.15, 0.6)
            x = rng.standard_normal(int(dur * SR))
            if rng.random() < 0.5:   # pinkish: one-pole low-pass
                x = signal.lfilter([0.1], [1.0, -0.9], x)
            x *= 10.0 ** (rng.uniform(-40.0, -8.0) / 20.0) / (np.max(np.abs(x)) + 1e-12)
        else:
            x = np.zeros(int(rng.uniform(0.3, 1.0) * SR))
        ramp = min(len(x) // 4, int(0.005 * SR))
        if ramp > 0:
            x[:ramp] *= np.linspace(0, 1, ramp)
            x[-ramp:] *= np.linspace(1, 0, ramp)
        parts.append(x)
        parts.append(np.zeros(int(0.1 * SR)))
        total += len(x) + int(0.1 * SR)
    return np.clip(np.concatenate(parts)[: int(seconds * SR)], -1.0, 1.0)


def data_set(seed, note_seconds, other_seconds):
    """Notes first, then the other material; returns the signal and the
    number of samples of the note part."""
    a = phrases(seed, note_seconds)
    b = others(seed, other_seconds)
    return np.concatenate([a, b]), len(a)


def calibration_phrase():
    return phrases(9999, 8.0)
