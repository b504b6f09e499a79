"""Score an exported amplifier model on the held-out set; write its model card,
a figure and the short test clip.

    /usr/bin/python3 tools/ampmodel/evaluate.py --channel 1 --data tools/ampmodel/work/ch1 \
        --model resources/data/TOLVEN_CH_1.json --log tools/ampmodel/work/train1.log

What it does:
- loads the model document (what ships, not the checkpoint) into the torch
  network and runs the held-out set (unseen seeds, knob values 0.1/0.5/0.9)
  exactly as the engine does (dense + skip, then the 30 Hz high-pass);
- error-to-signal ratios, plain and after 1 - 0.85 z^-1 pre-emphasis, for the
  note part and for the whole set, next to two baselines: the dry input
  (identity) and the best static waveshaper (a 129-knot piecewise-linear
  curve fitted by least squares on the very signal it is scored on, so it is
  an optimistic bound for any memoryless curve);
- re-runs the model sample by sample the way the engine computes it (gate
  matrix reordered from the document, the engine's tanh and logistic
  approximations, float32) on the test clip, to prove the document means what
  the trainer meant;
- writes tests/data/amp_clip_input.wav, amp_clip_ch<c>_reference.wav and
  amp_clip_ch<c>_model.wav (24-bit, 48 kHz, mono): 0.7 s of silence (the
  engine mutes and fades in its first 0.6 s) and then 2.0 s of held-out notes,
  knob value 0.5;
- writes docs/models/TOLVEN_CH_<c>.md and .png.
"""

import argparse
import json
import os
import re
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "common"))
from ampnet import AmpNet, engine_highpass, esr, run_batch  # noqa: E402
from refamp import CHANNELS, OVERSAMPLE, ReferenceAmp  # noqa: E402
from riffwav import read_wav, write_wav  # noqa: E402

SR = 48000
CLIP_GAIN = 0.5
CLIP_PREROLL = 0.7
CLIP_SECONDS = 2.0


def load_document(path):
    with open(path) as f:
        doc = json.load(f)
    sd = {k: torch.tensor(np.array(v, dtype=np.float32)) for k, v in doc["state_dict"].items()}
    model = AmpNet()
    model.load_state_dict(sd)
    return doc, model


# --- the engine's numerics, sample by sample ------------------------------------------------
def engine_tanh(x):
    x = np.float32(x)
    small = np.abs(x) < np.float32(0.0004)
    c = np.clip(x, np.float32(-7.905311), np.float32(7.905311))
    s = c * c
    p = (np.float32(4.893525e-3) + s * (np.float32(6.372619e-4) + s * (np.float32(1.485722e-5) + s * (
        np.float32(5.122297e-8) + s * (np.float32(-8.604672e-11) + s * (np.float32(2.000188e-13)
                                                                        + s * np.float32(-2.760768e-16)))))))
    q = np.float32(4.893525e-3) + s * (np.float32(2.268435e-3) + s * (np.float32(1.185347e-4)
                                                                    + s * np.float32(1.198258e-6)))
    return np.where(small, x, c * p / q).astype(np.float32)


def engine_exp(z):
    z = np.minimum(np.float32(z), np.float32(88.723))
    m = np.floor(z * np.float32(1.442695) + np.float32(0.5))
    r = z - np.float32(0.693359375) * m + np.float32(2.1219444e-4) * m
    p = (np.float32(1) + r + np.float32(0.49999988) * r * r + np.float32(0.16666518) * r ** 3
         + np.float32(0.041669652) * r ** 4 + np.float32(0.0083689447) * r ** 5 + np.float32(0.0013744964) * r ** 6)
    m = np.clip(m, -278, 278)
    e = np.ldexp(p.astype(np.float32), m.astype(np.int32)).astype(np.float32)
    return np.maximum(e, z).astype(np.float32)


def engine_logistic(x):
    x = np.float32(x)
    out = np.float32(1) / (np.float32(1) + engine_exp(-x))
    return np.where(x > 104, np.float32(1), out).astype(np.float32)


def engine_run(doc, x, gain):
    sd = {k: np.array(v, dtype=np.float32) for k, v in doc["state_dict"].items()}
    wih, whh = sd["rec.weight_ih_l0"], sd["rec.weight_hh_l0"]
    bias = sd["rec.bias_ih_l0"] + sd["rec.bias_hh_l0"]
    W = np.concatenate([wih, whh, bias[:, None]], axis=1).astype(np.float32)   # 80 x 23, rows i f g o
    W = np.concatenate([W[20:40], W[0:20], W[60:80], W[40:60]])                 # rows f i o g
    lw, lb = sd["lin.weight"][0], sd["lin.bias"][0]
    inp = np.zeros(23, np.float32)
    inp[22] = 1
    inp[1] = gain
    c = np.zeros(20, np.float32)
    y = np.zeros(len(x), np.float32)
    env = np.float32(0)
    rel = np.float32(0.01 ** (1.0 / (100 * 48.0)))
    for n, s in enumerate(np.asarray(x, np.float32)):
        a = abs(s)
        env = a + (env - a) * (np.float32(0) if a > env else rel)
        if env > 1:
            s = s / env
        inp[0] = s
        gv = W @ inp
        sg = engine_logistic(gv[:60])
        g = engine_tanh(gv[60:])
        c = sg[:20] * c + sg[20:40] * g
        h = sg[40:60] * engine_tanh(c)
        inp[2:22] = h
        y[n] = np.float32(np.dot(lw, h) + lb) + s
    b, a = engine_highpass()
    b, a = b.astype(np.float32), a.astype(np.float32)
    out = np.zeros_like(y)
    x1 = x2 = y1 = y2 = np.float32(0)
    for n, v in enumerate(y):
        o = b[0] * v + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        x2, x1, y2, y1 = x1, v, y1, o
        out[n] = o
    return out


# --- baseline: best static curve ------------------------------------------------------------
def fit_waveshaper(x, y, knots=129):
    t = np.linspace(-1.0, 1.0, knots)
    k = np.sign(t) * t * t                      # dense knots near zero, where most samples are
    x = np.clip(x, -1.0, 1.0)
    i = np.clip(np.searchsorted(k, x) - 1, 0, knots - 2)
    w = (x - k[i]) / (k[i + 1] - k[i])
    A = np.zeros((knots, knots))
    r = np.zeros(knots)
    for (p, wp) in ((i, 1 - w), (i + 1, w)):
        r += np.bincount(p, wp * y, knots)
        for (q, wq) in ((i, 1 - w), (i + 1, w)):
            A += np.bincount(p * knots + q, wp * wq, knots * knots).reshape(knots, knots)
    A += 1e-9 * np.eye(knots)
    v = np.linalg.solve(A, r)
    return v[i] * (1 - w) + v[i + 1] * w


def clip_window(x, n_notes, seconds):
    L = int(seconds * SR)
    hop = SR // 10
    best, best_e = 0, -1.0
    for s in range(0, n_notes - L, hop):
        e = np.mean(x[s:s + L] ** 2)
        if e > best_e:
            best, best_e = s, e
    return best


def pct(v):
    return f"{100 * v:.2f} %"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--channel", type=int, required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--model", required=True)
    ap.add_argument("--log", default=None, help="trainer log, for the training time")
    ap.add_argument("--ckpt", default=None, help="the checkpoint the document was exported from")
    ap.add_argument("--note", default="", help="extra sentence for the training section")
    ap.add_argument("--docs", default=os.path.join(ROOT, "docs", "models"))
    ap.add_argument("--tests", default=os.path.join(ROOT, "tests", "data"))
    args = ap.parse_args()
    torch.set_num_threads(2)
    ch = args.channel
    os.makedirs(args.docs, exist_ok=True)
    os.makedirs(args.tests, exist_ok=True)

    doc, model = load_document(args.model)
    d = np.load(os.path.join(args.data, "test.npz"))
    x, ys, gains, n_notes = d["x"].astype(np.float64), d["y"].astype(np.float64), d["gains"], int(d["n_notes"])
    outs = run_batch(model, x, gains)
    rows = []
    for gi, g in enumerate(gains):
        y, o = ys[gi], outs[gi]
        row = dict(gain=float(g))
        for part, sl in (("notes", slice(0, n_notes)), ("whole", slice(0, len(x)))):
            ws = fit_waveshaper(x[sl], y[sl])
            for name, est in (("model", o[sl]), ("identity", x[sl]), ("shaper", ws)):
                row[f"{part}_{name}"] = esr(y[sl], est)
                row[f"{part}_{name}_pe"] = esr(y[sl], est, emphasis=True)
        rows.append(row)
        print(f"gain {g:.1f}: notes model {pct(row['notes_model'])} (pe {pct(row['notes_model_pe'])}), "
              f"whole {pct(row['whole_model'])}; identity {pct(row['notes_identity'])}, "
              f"shaper {pct(row['notes_shaper'])}", flush=True)

    # test clip: held-out notes at knob 0.5, preceded by silence
    s0 = clip_window(x, n_notes, CLIP_SECONDS)
    clip = np.concatenate([np.zeros(int(CLIP_PREROLL * SR)), x[s0:s0 + int(CLIP_SECONDS * SR)]])
    # fade the cut edge in over 5 ms so the clip starts without a click
    pre = int(CLIP_PREROLL * SR)
    clip[pre:pre + 240] *= np.linspace(0, 1, 240)
    amp = ReferenceAmp(ch)
    ref_clip = amp(clip, CLIP_GAIN)
    write_wav(os.path.join(args.tests, "amp_clip_input.wav"), clip)
    clip_q = read_wav(os.path.join(args.tests, "amp_clip_input.wav"))[0][:, 0]
    write_wav(os.path.join(args.tests, f"amp_clip_ch{ch}_reference.wav"), ref_clip)
    eng = engine_run(doc, clip_q, CLIP_GAIN)
    torch_clip = run_batch(model, clip_q, [CLIP_GAIN])[0]
    write_wav(os.path.join(args.tests, f"amp_clip_ch{ch}_model.wav"), eng)
    ref_q = read_wav(os.path.join(args.tests, f"amp_clip_ch{ch}_reference.wav"))[0][:, 0]
    eng_q = read_wav(os.path.join(args.tests, f"amp_clip_ch{ch}_model.wav"))[0][:, 0]
    sl = slice(pre, len(clip))
    clip_esr = esr(ref_q[sl], eng_q[sl])
    clip_esr_pe = esr(ref_q[sl], eng_q[sl], emphasis=True)
    engine_vs_torch = esr(torch_clip[sl], eng[sl])
    print(f"clip: ESR {pct(clip_esr)} (pe {pct(clip_esr_pe)}), engine-style vs torch {engine_vs_torch:.2e}")
    if engine_vs_torch > 1e-6:
        raise SystemExit("the engine-style run disagrees with the torch network: export or numerics broken")

    train_info = ""
    if args.log and os.path.exists(args.log):
        lines = [ln for ln in open(args.log) if ln.startswith("done") or " step " in ln]
        if lines:
            train_info = "`" + lines[-1].strip() + "`"
    minutes = None
    m = re.search(r"([\d.]+) min", train_info)
    if m:
        minutes = float(m.group(1))

    if args.ckpt:
        ck = torch.load(args.ckpt)
        train_info += (f"; the exported checkpoint is from step {ck.get('step')} after "
                       f"{ck.get('spent', 0) / 60:.0f} minutes"
                       + (f" (validation loss {ck['val']:.4f})" if "val" in ck else ""))
    write_card(args, ch, rows, gains, len(x), n_notes, minutes, train_info,
               dict(esr=clip_esr, esr_pe=clip_esr_pe, engine_vs_torch=engine_vs_torch, start=s0))
    write_figure(args, ch, x, ys, outs, gains, n_notes)


def write_card(args, ch, rows, gains, n_all, n_notes, minutes, train_info, clip):
    cfg = CHANNELS[ch]
    aim = 0.05 if ch == 1 else 0.10
    worst = max(r["notes_model"] for r in rows)
    L = []
    L.append(f"# Model card: TOLVEN_CH_{ch}.json (amplifier channel {ch})\n")
    L.append("## What it is\n")
    L.append("A single-layer LSTM (inputs: the sample and the channel's gain knob 0..1; 20 hidden units), "
             "a dense layer to one output added to the input sample, then the engine's 30 Hz high-pass. "
             "About 2000 weights, run per sample by the engine's amplifier unit. The tone stack and the "
             "cabinet are outside the model.\n")
    L.append("## What it imitates\n")
    desc = ("clean to crunch: two 12AX7 stages with large cathode bypass capacitors (full low end)"
            if ch == 1 else
            "high gain: three 12AX7 stages with small cathode bypass capacitors and 160/220 Hz interstage "
            "high-passes (tight low end), lower Miller corners and a second-order 6.5 kHz output low-pass (darker top)")
    L.append(f"The project's own reference amplifier `tools/ampmodel/refamp.py`, channel {ch}: {desc}. "
             f"Triodes follow Koren's 12AX7 equation solved on the load line (lookup table), with grid-conduction "
             f"soft limiting, coupling high-passes, Miller low-passes and cathode-bypass shelves; a class-AB "
             f"push-pull output stage with supply sag; all at {OVERSAMPLE} x 48 kHz. The gain knob sets the "
             f"pre-gain from {cfg['pregain_db'][0]:+.0f} dB to {cfg['pregain_db'][1]:+.0f} dB, linear in dB. "
             f"The reference output is calibrated to the input's RMS level per knob position, so the skip "
             f"connection carries the dry level and the network learns the difference.\n")
    L.append("## Data\n")
    L.append("All made by `tools/ampmodel/guitarsynth.py` (no recordings): Karplus-Strong plucked strings "
             "through a pickup resonance — single notes E2..E6, power chords, strummed six-string chords, "
             "palm-muted chugs — in phrases at peak levels -30..-3 dBFS with phrase gaps, followed by "
             "log sweeps, noise bursts and silence. Peaks stay below 1.0.\n")
    L.append("| set | seeds | note part | other part | knob values |\n|---|---|---|---|---|")
    L.append("| training | 1 | 150 s | 30 s | 0, 0.2, 0.4, 0.6, 0.8, 1.0 |")
    L.append("| validation (picks the checkpoint) | 2 | 12 s | 3 s | 0, 0.2, 0.4, 0.6, 0.8, 1.0 |")
    L.append(f"| held-out test (below) | 3 | {n_notes / SR:.0f} s | {(n_all - n_notes) / SR:.0f} s | "
             f"{', '.join(f'{g:.1f}' for g in gains)} (unseen) |\n")
    L.append("## Training\n")
    t = f"{minutes:.0f} minutes" if minutes is not None else "see the log"
    L.append(f"`tools/ampmodel/train.py`: Adam, learning rate 4e-3 decaying to 3e-4 over the run, batches of "
             f"40 windows, 2048-sample warm-up then six truncated-backpropagation chunks of 1024 samples; "
             f"loss = pre-emphasised (1 - 0.85 z^-1) error-to-signal ratio + DC term; the forward pass is "
             f"the engine's (dense + skip, then its 30 Hz high-pass). Two CPU threads, {t} of wall-clock "
             f"time. Last trainer line: {train_info}." + (f" {args.note}" if args.note else "") + "\n")
    L.append("## Held-out error-to-signal ratio\n")
    L.append("ESR = sum (target - output)^2 / sum target^2; \"pe\" after 1 - 0.85 z^-1 pre-emphasis of both. "
             "Identity = the dry input. Static shaper = the best 129-knot piecewise-linear curve, fitted on "
             "the same held-out signal it is scored on.\n")
    for part, title in (("notes", "Note part (plucked-string phrases)"), ("whole", "Whole set (notes, sweeps, noise, silence)")):
        L.append(f"### {title}\n")
        L.append("| gain | model | model pe | identity | identity pe | static shaper | static shaper pe |")
        L.append("|---|---|---|---|---|---|---|")
        for r in rows:
            L.append(f"| {r['gain']:.1f} | {pct(r[f'{part}_model'])} | {pct(r[f'{part}_model_pe'])} | "
                     f"{pct(r[f'{part}_identity'])} | {pct(r[f'{part}_identity_pe'])} | "
                     f"{pct(r[f'{part}_shaper'])} | {pct(r[f'{part}_shaper_pe'])} |")
        L.append("")
    verdict = "met" if worst <= aim else "NOT met"
    L.append(f"Aim for the note part: at or below {100 * aim:.0f} % at every held-out knob value — "
             f"{verdict} (worst {pct(worst)}).\n")
    L.append("## Test clip\n")
    L.append(f"`tests/data/amp_clip_input.wav` is {CLIP_PREROLL} s of silence and {CLIP_SECONDS} s of held-out "
             f"notes (test set sample {clip['start']}, faded in over 5 ms); `amp_clip_ch{ch}_reference.wav` is "
             f"the reference amplifier and `amp_clip_ch{ch}_model.wav` the model, run as the engine runs it "
             f"(its tanh/logistic approximations, float32) at gain {CLIP_GAIN}, from a cleared state at the "
             f"first sample. All 24-bit PCM, 48 kHz, mono. Over the samples after the silence the model's ESR "
             f"against the reference is {pct(clip['esr'])} (pe {pct(clip['esr_pe'])}); the engine-style run "
             f"and the torch network differ by an ESR of {clip['engine_vs_torch']:.1e}.\n")
    L.append("## Regenerate\n")
    L.append("```\n"
             f"/usr/bin/python3 tools/ampmodel/makedata.py --channel {ch} --out tools/ampmodel/work/ch{ch}\n"
             f"/usr/bin/python3 tools/ampmodel/train.py --data tools/ampmodel/work/ch{ch} "
             f"--ckpt tools/ampmodel/work/ch{ch}/ckpt --minutes 110\n"
             f"/usr/bin/python3 tools/ampmodel/export.py --ckpt tools/ampmodel/work/ch{ch}/ckpt/best.pt "
             f"--out resources/data/TOLVEN_CH_{ch}.json\n"
             f"/usr/bin/python3 tools/ampmodel/evaluate.py --channel {ch} --data tools/ampmodel/work/ch{ch} "
             f"--model resources/data/TOLVEN_CH_{ch}.json\n```\n")
    L.append("Training is not bit-reproducible across machines (thread timing, library versions); the data "
             "sets and the reference are deterministic.\n")
    path = os.path.join(args.docs, f"TOLVEN_CH_{ch}.md")
    with open(path, "w") as f:
        f.write("\n".join(L))
    print("wrote", path)


def write_figure(args, ch, x, ys, outs, gains, n_notes):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(len(gains), 2, figsize=(11, 2.4 * len(gains)))
    for gi, g in enumerate(gains):
        y, o = ys[gi], outs[gi]
        s = clip_window(x, n_notes, 0.02)
        t = np.arange(960) / SR * 1000
        ax = axes[gi, 0]
        ax.plot(t, y[s:s + 960], lw=1.0, label="reference")
        ax.plot(t, o[s:s + 960], lw=0.8, ls="--", label="model")
        ax.set_title(f"gain {g:.1f}: 20 ms of held-out notes")
        ax.set_xlabel("ms")
        ax.legend(fontsize=7)
        ax = axes[gi, 1]
        seg = slice(0, n_notes)
        f = np.fft.rfftfreq(8192, 1 / SR)

        def spec(v):
            frames = np.lib.stride_tricks.sliding_window_view(v[seg], 8192)[::4096]
            return 10 * np.log10(np.mean(np.abs(np.fft.rfft(frames * np.hanning(8192), axis=1)) ** 2, axis=0) + 1e-20)
        ax.semilogx(f[1:], spec(y)[1:], lw=1.0, label="reference")
        ax.semilogx(f[1:], spec(o)[1:], lw=0.8, label="model")
        ax.semilogx(f[1:], spec(y - o)[1:], lw=0.8, label="error")
        ax.set_xlim(30, 24000)
        ax.set_title(f"gain {g:.1f}: long-term spectrum of the note part")
        ax.set_xlabel("Hz")
        ax.legend(fontsize=7)
    fig.tight_layout()
    path = os.path.join(args.docs, f"TOLVEN_CH_{ch}.png")
    fig.savefig(path, dpi=60)
    print("wrote", path)


if __name__ == "__main__":
    main()
