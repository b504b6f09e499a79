"""Train one channel's amplifier network; resumable, with a wall-clock budget.

    /usr/bin/python3 tools/ampmodel/train.py --data tools/ampmodel/work/ch1 \
        --ckpt tools/ampmodel/work/ch1/ckpt --minutes 80 [--until 14:30]

Windows of the training set are drawn at random (knob value from the set's
six), each gets a warm-up without gradients and then several truncated-
backpropagation chunks with an optimiser step after each. The forward pass is
the engine's: dense output plus the input sample, then the engine's 30 Hz
high-pass (applied here as its impulse response, with the network's earlier
output as history; the dry part is high-passed exactly beforehand).

Loss: error-to-signal ratio after 1 - 0.85 z^-1 pre-emphasis, plus the squared
mean error over the signal energy (DC term).

`last.pt` is written every few minutes (model, optimiser, random state, time
spent) and a rerun with the same --ckpt continues from it; `best.pt` holds the
weights with the lowest validation loss so far. The run stops by itself at its
budget or at --until (UTC, HH:MM), whichever comes first.
"""

import argparse
import datetime as dt
import os
import sys
import time

import numpy as np
import torch
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ampnet import AmpNet, HP_FIR_LEN, engine_highpass, esr, highpass_fir, run_batch  # noqa: E402


def load_set(path):
    d = np.load(path)
    return d["x"], d["y"], d["gains"], int(d["n_notes"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--ckpt", required=True)
    ap.add_argument("--minutes", type=float, default=80.0)
    ap.add_argument("--until", default=None, help="UTC HH:MM to stop at")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--batch", type=int, default=40)
    ap.add_argument("--chunk", type=int, default=1024)
    ap.add_argument("--chunks", type=int, default=6)
    ap.add_argument("--warmup", type=int, default=2048)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--lr-end", type=float, default=3e-4)
    ap.add_argument("--save-every", type=float, default=180.0, help="seconds")
    ap.add_argument("--seed", type=int, default=1234)
    ap.add_argument("--init", default=None, help="start a new run from these weights")
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    os.makedirs(args.ckpt, exist_ok=True)
    stop_at = time.time() + args.minutes * 60.0
    if args.until:
        hh, mm = (int(v) for v in args.until.split(":"))
        now = dt.datetime.now(dt.timezone.utc)
        t_until = now.replace(hour=hh, minute=mm, second=0, microsecond=0)
        stop_at = min(stop_at, t_until.timestamp())

    x, y, gains, _ = load_set(os.path.join(args.data, "train.npz"))
    vx, vy, vgains, _ = load_set(os.path.join(args.data, "val.npz"))
    hp_b, hp_a = engine_highpass()
    x_hp = signal.lfilter(hp_b, hp_a, x).astype(np.float32)
    fir = torch.tensor(highpass_fir(), dtype=torch.float32)
    nfft = 1 << int(np.ceil(np.log2(HP_FIR_LEN + args.chunk)))
    fir_f = torch.fft.rfft(fir, nfft)

    model = AmpNet()
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    rng = np.random.default_rng(args.seed)
    spent = 0.0
    step = 0
    best = float("inf")
    last_path = os.path.join(args.ckpt, "last.pt")
    if os.path.exists(last_path):
        ck = torch.load(last_path)
        model.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        rng.bit_generator.state = ck["rng"]
        spent, step, best = ck["spent"], ck["step"], ck["best"]
        print(f"resumed at step {step}, {spent / 60:.1f} min spent, best val {best:.5f}", flush=True)
    elif args.init:
        model.load_state_dict(torch.load(args.init)["model"])
        print(f"weights from {args.init}", flush=True)
    total_budget = spent + max(0.0, stop_at - time.time())

    xt = torch.from_numpy(x)
    xhp_t = torch.from_numpy(x_hp)
    yt = torch.from_numpy(y)
    win = args.warmup + args.chunks * args.chunk

    def save(path, extra=None):
        ck = dict(model=model.state_dict(), opt=opt.state_dict(), rng=rng.bit_generator.state,
                  spent=spent, step=step, best=best)
        if extra:
            ck.update(extra)
        torch.save(ck, path + ".tmp")
        os.replace(path + ".tmp", path)

    def validate():
        out = run_batch(model, vx, vgains)
        return float(np.mean([esr(vy[i], out[i], emphasis=True) for i in range(len(vgains))]))

    t_last_save = time.time()
    t0 = time.time()
    spent0 = spent
    running = []
    while True:
        now = time.time()
        spent = spent0 + (now - t0)
        if now >= stop_at:
            break
        frac = min(1.0, spent / max(total_budget, 1.0))
        for grp in opt.param_groups:
            grp["lr"] = args.lr * (args.lr_end / args.lr) ** frac

        starts = rng.integers(0, len(x) - win, args.batch)
        gi = rng.integers(0, len(gains), args.batch)
        idx = torch.from_numpy(starts[:, None] + np.arange(win)[None, :])
        bx = xt[idx]
        bxhp = xhp_t[idx]
        by = yt[torch.from_numpy(gi)[:, None], idx]
        bg = torch.from_numpy(gains[gi])

        with torch.no_grad():
            o, state = model(bx[:, :args.warmup], bg)
        hist = torch.zeros(args.batch, HP_FIR_LEN)
        hist = torch.cat([hist, o], dim=1)[:, -HP_FIR_LEN:]
        for c in range(args.chunks):
            s0 = args.warmup + c * args.chunk
            s1 = s0 + args.chunk
            o, state = model(bx[:, s0:s1], bg, state)
            full = torch.cat([hist, o], dim=1)
            conv = torch.fft.irfft(torch.fft.rfft(full, nfft) * fir_f, nfft)[:, HP_FIR_LEN:HP_FIR_LEN + args.chunk]
            out = conv + bxhp[:, s0:s1]
            tgt = by[:, s0:s1]
            pe_o = out[:, 1:] - 0.85 * out[:, :-1]
            pe_t = tgt[:, 1:] - 0.85 * tgt[:, :-1]
            energy = torch.sum(pe_t ** 2) + 1e-8
            loss = torch.sum((pe_t - pe_o) ** 2) / energy
            dc = torch.sum(torch.mean(tgt - out, dim=1) ** 2) * args.chunk / (torch.sum(tgt ** 2) + 1e-8)
            loss = loss + dc
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            state = tuple(s.detach() for s in state)
            hist = torch.cat([hist, o.detach()], dim=1)[:, -HP_FIR_LEN:]
            running.append(loss.item())
        step += 1

        if time.time() - t_last_save >= args.save_every:
            spent = spent0 + (time.time() - t0)
            v = validate()
            if v < best:
                best = v
                save(os.path.join(args.ckpt, "best.pt"), dict(val=v))
            save(last_path)
            t_last_save = time.time()
            print(f"{dt.datetime.now(dt.timezone.utc):%H:%M:%S} step {step} spent {spent / 60:.1f} min "
                  f"lr {opt.param_groups[0]['lr']:.2e} train {np.mean(running):.5f} val {v:.5f} best {best:.5f}",
                  flush=True)
            running = []

    spent = spent0 + (time.time() - t0)
    v = validate()
    if v < best:
        best = v
        save(os.path.join(args.ckpt, "best.pt"), dict(val=v))
    save(last_path)
    print(f"done: step {step}, {spent / 60:.1f} min, last val {v:.5f}, best {best:.5f}", flush=True)


if __name__ == "__main__":
    main()
