"""Synthesise the five built-in cabinet impulse responses.

    /usr/bin/python3 tools/cabinets/makecabinets.py [--out resources/data] [--plot docs/cabinets.png]

Each response is an impulse run through a cascade of filters that stand for
the parts of a miked guitar cabinet, then cut to length and faded out:

- speaker resonance: a second-order high-pass with a resonant peak (85-120 Hz)
  — the cone's free-air resonance in the box, below which the output falls
  at 12 dB per octave;
- cone break-up: peaks and notches between 0.7 and 5 kHz, where the paper
  stops moving as one piece;
- presence peak: 2.1-3.3 kHz;
- the steep top end: an 8th-order Butterworth low-pass (4.5-6 kHz) followed
  by a second-order one an octave-fraction higher, so 8 kHz is down by more
  than 20 dB and 10 kHz by more than 30 dB;
- the microphone: a single reflection (floor or baffle) a fraction of a
  millisecond behind the direct sound gives a shallow comb;
- a faint, low-passed, decaying room tail from a fixed seed.

The files are 24-bit PCM, mono, 48 kHz, written by the project's own RIFF
writer; "KRL_AmericanModern.wav" carries a "JUNK" chunk before "fmt ". Nothing
here is random at run time: rerunning gives identical bytes.

`spectrum_checks` holds the rules each response must meet (the C++ test
checks the same rules on the embedded copies).
"""

import argparse
import os
import sys

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "common"))
from riffwav import read_wav, write_wav  # noqa: E402

SR = 48000

# name: voicing. res = (Hz, Q); presence = (Hz, dB, Q); breakup = [(Hz, dB, Q)];
# lowpass = Hz; mic = (delay ms, reflection gain); frames; junk bytes
VOICINGS = {
    "AmericanClassic": dict(   # open-back 2x12: deep, scooped mids, bright
        res=(95.0, 2.0), presence=(2600.0, 6.0, 1.6),
        breakup=[(700.0, -4.5, 1.2), (1250.0, 3.5, 2.0), (3900.0, -5.0, 3.0), (330.0, -2.5, 1.0), (4600.0, 2.0, 4.0)],
        lowpass=5800.0, mic=(0.31, 0.28), tail=(0.004, 30.0), frames=9602, junk=0, seed=11),
    "AmericanModern": dict(    # closed-back 4x12, modern: tight, low-mid weight, aggressive presence
        res=(112.0, 2.6), presence=(3100.0, 8.0, 1.8),
        breakup=[(260.0, 4.5, 1.0), (1600.0, -5.0, 2.0), (2200.0, 2.0, 3.0), (4300.0, -6.0, 3.5)],
        lowpass=5200.0, mic=(0.42, 0.22), tail=(0.003, 25.0), frames=9597, junk=28, seed=12),
    "BritClassic": dict(       # 4x12 with old-style 25 W cones: mid hump, dark top
        res=(88.0, 1.8), presence=(2300.0, 5.0, 2.0),
        breakup=[(1400.0, 5.0, 1.5), (3600.0, -7.0, 2.5), (4800.0, -3.0, 3.0), (700.0, 1.5, 2.0)],
        lowpass=4600.0, mic=(0.55, 0.25), tail=(0.005, 30.0), frames=9600, junk=0, seed=13),
    "TweedClassic": dict(      # open-back 4x10: loose, higher resonance, warm and round
        res=(120.0, 1.3), presence=(2250.0, 6.5, 1.2),
        breakup=[(700.0, 2.5, 1.4), (1150.0, -3.5, 2.0), (3300.0, -4.0, 2.0), (500.0, 2.0, 1.0)],
        lowpass=4900.0, mic=(0.25, 0.3), tail=(0.006, 35.0), frames=9619, junk=0, seed=14),
    "VocsClassic": dict(       # 2x12 with alnico cones: chime, upper-mid peak, scooped 1 kHz
        res=(100.0, 2.2), presence=(3300.0, 9.0, 1.7),
        breakup=[(1000.0, -6.5, 1.4), (1900.0, 2.0, 3.0), (4400.0, 4.0, 3.0), (4900.0, -3.0, 5.0)],
        lowpass=5800.0, mic=(0.36, 0.2), tail=(0.004, 30.0), frames=9596, junk=0, seed=15),
}


def peaking(f0, gain_db, q):
    """RBJ peaking equaliser as one second-order section."""
    A = 10.0 ** (gain_db / 40.0)
    w0 = 2 * np.pi * f0 / SR
    alpha = np.sin(w0) / (2 * q)
    b = np.array([1 + alpha * A, -2 * np.cos(w0), 1 - alpha * A])
    a = np.array([1 + alpha / A, -2 * np.cos(w0), 1 - alpha / A])
    return np.concatenate([b / a[0], a / a[0]])


def resonant_highpass(f0, q):
    w0 = 2 * np.pi * f0 / SR
    alpha = np.sin(w0) / (2 * q)
    b = np.array([(1 + np.cos(w0)) / 2, -(1 + np.cos(w0)), (1 + np.cos(w0)) / 2])
    a = np.array([1 + alpha, -2 * np.cos(w0), 1 - alpha])
    return np.concatenate([b / a[0], a / a[0]])


def impulse_response(v):
    n = v["frames"]
    sos = [resonant_highpass(*v["res"]), peaking(*v["presence"])]
    sos += [peaking(*p) for p in v["breakup"]]
    sos = np.vstack(sos + [signal.butter(8, v["lowpass"], fs=SR, output="sos"),
                           signal.butter(2, v["lowpass"] * 1.35, fs=SR, output="sos")])
    x = np.zeros(n + 2048)
    x[0] = 1.0
    # faint room tail from a fixed seed; it passes through the same filters
    rng = np.random.default_rng(v["seed"])
    level, decay_ms = v["tail"]
    t = np.arange(len(x)) / SR
    tail = rng.standard_normal(len(x)) * np.exp(-t * 1000.0 / decay_ms) * level
    tail[: int(0.0015 * SR)] = 0.0
    x += tail
    # microphone: direct sound plus one reflection, delayed by a fractional
    # number of samples (windowed-sinc interpolation)
    d = v["mic"][0] * 1e-3 * SR
    k = np.arange(-8, 9)
    frac = d - np.floor(d)
    taps = np.sinc(k - frac) * np.hanning(len(k) + 2)[1:-1]
    start = int(np.floor(d)) - 8
    x[start:start + len(k)] += v["mic"][1] * taps
    h = signal.sosfilt(sos, x)
    h = h[:n]
    # fade-out over the last 45 %
    f0 = int(0.55 * n)
    h[f0:] *= 0.5 * (1 + np.cos(np.linspace(0, np.pi, n - f0)))
    return h / np.max(np.abs(h)) * 10 ** (-1.0 / 20.0)


# --- the rules -----------------------------------------------------------------------------
def response_db(h, freqs):
    """|H(f)| in dB: the response's transfer function at exactly these frequencies."""
    n = np.arange(len(h))
    H = np.exp(-2j * np.pi * np.outer(freqs, n) / SR) @ h
    return 20 * np.log10(np.abs(H) + 1e-30)


def mid_reference(h):
    return float(np.mean(response_db(h, np.arange(500.0, 3001.0, 50.0))))


def profile(h):
    """Response relative to its 500-3000 Hz mean on 100 log-spaced points
    from 80 Hz to 6 kHz, for the distinctness rule."""
    return response_db(h, np.geomspace(80.0, 6000.0, 100)) - mid_reference(h)


def spectrum_checks(h):
    ref = mid_reference(h)
    low_peak = float(np.max(response_db(h, np.arange(70.0, 131.0, 1.0))))
    at40 = float(response_db(h, [40.0])[0])
    at1k = float(response_db(h, [1000.0])[0])
    presence = float(np.max(response_db(h, np.arange(2000.0, 4001.0, 10.0))))
    at8k = float(response_db(h, [8000.0])[0]) - ref
    at10k = float(response_db(h, [10000.0])[0]) - ref
    worst_above8k = float(np.max(response_db(h, np.arange(8000.0, 24000.0, 25.0)))) - ref
    worst_above10k = float(np.max(response_db(h, np.arange(10000.0, 24000.0, 25.0)))) - ref
    figures = dict(low_peak_over_40Hz=low_peak - at40, at8k=at8k, at10k=at10k,
                   presence_over_1k=presence - at1k, worst_above8k=worst_above8k,
                   worst_above10k=worst_above10k)
    ok = (low_peak - at40 >= 6.0 and at8k <= -20.0 and at10k <= -30.0 and presence > at1k
          and worst_above8k <= -20.0 and worst_above10k <= -30.0)
    return ok, figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(ROOT, "resources", "data"))
    ap.add_argument("--plot", default=os.path.join(ROOT, "docs", "cabinets.png"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    irs = {}
    failed = False
    for name, v in VOICINGS.items():
        h = impulse_response(v)
        path = os.path.join(args.out, f"KRL_{name}.wav")
        size = write_wav(path, h, SR, bits=24, junk_bytes=v["junk"])
        back, rate, bits, ids = read_wav(path)
        assert rate == SR and bits == 24 and back.shape == (v["frames"], 1)
        assert ids[0] == ("JUNK" if v["junk"] else "fmt ")
        irs[name] = back[:, 0]
        ok, fig = spectrum_checks(back[:, 0])
        failed |= not ok
        print(f"KRL_{name}.wav: {size} bytes, {v['frames']} frames, chunks {ids}; "
              + ", ".join(f"{k} {val:+.1f} dB" for k, val in fig.items()) + ("" if ok else "  FAILED"))
    names = list(irs)
    prof = {n: profile(irs[n]) for n in names}
    closest = None
    for i in range(len(names)):
        for j in range(i + 1, len(names)):
            d = float(np.sqrt(np.mean((prof[names[i]] - prof[names[j]]) ** 2)))
            print(f"  {names[i]} vs {names[j]}: {d:.1f} dB RMS apart")
            if closest is None or d < closest[0]:
                closest = (d, names[i], names[j])
            failed |= d < 3.0
    print(f"closest pair: {closest[1]} / {closest[2]}, {closest[0]:.1f} dB")
    if args.plot:
        plot(irs, args.plot)
    if failed:
        raise SystemExit("a response breaks a rule")


def plot(irs, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    os.makedirs(os.path.dirname(path), exist_ok=True)
    f = np.geomspace(20.0, 20000.0, 600)
    fig, ax = plt.subplots(figsize=(10, 5.5))
    for name, h in irs.items():
        ax.semilogx(f, response_db(h, f) - mid_reference(h), label=f"KRL_{name}")
    ax.axhline(-20, color="grey", lw=0.6, ls=":")
    ax.axhline(-30, color="grey", lw=0.6, ls=":")
    for x in (8000, 10000):
        ax.axvline(x, color="grey", lw=0.6, ls=":")
    ax.set_xlim(20, 20000)
    ax.set_ylim(-60, 20)
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("dB relative to the 500-3000 Hz mean")
    ax.set_title("Built-in cabinet impulse responses")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)
    print("wrote", path)


if __name__ == "__main__":
    main()
