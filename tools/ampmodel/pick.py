"""Compare checkpoints on the validation set (never the held-out test set) and name the best.

    /usr/bin/python3 tools/ampmodel/pick.py --data tools/ampmodel/work/ch1 \
        tools/ampmodel/work/ch1/ckpt/best.pt tools/ampmodel/work/ch1/ckpt/last.pt

The trainer's own choice (`best.pt`) goes by the pre-emphasised ESR of the whole validation set,
where the sweeps' top octaves weigh heavily; this ranks by the plain ESR of the validation
note part, the material the model is for, averaged over the knob values.
"""

import argparse
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ampnet import AmpNet, esr, run_batch  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("ckpts", nargs="+")
    args = ap.parse_args()
    torch.set_num_threads(2)
    d = np.load(os.path.join(args.data, "val.npz"))
    n = int(d["n_notes"])
    x, ys, gains = d["x"][:n], d["y"][:, :n], d["gains"]
    scores = []
    for path in args.ckpts:
        model = AmpNet()
        ck = torch.load(path)
        model.load_state_dict(ck["model"])
        out = run_batch(model, x, gains)
        plain = [esr(ys[i], out[i]) for i in range(len(gains))]
        pe = [esr(ys[i], out[i], emphasis=True) for i in range(len(gains))]
        scores.append((float(np.mean(plain)), path))
        print(f"{path}: step {ck.get('step')}, validation notes ESR {100 * np.mean(plain):.2f} % "
              f"(pe {100 * np.mean(pe):.2f} %), per knob " + " ".join(f"{100 * v:.1f}" for v in plain))
    print("best:", min(scores)[1])


if __name__ == "__main__":
    main()
