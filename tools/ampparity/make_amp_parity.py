#!/usr/bin/python3
"""Writes the amplifier-model parity fixture: a model document with random weights, an input signal
and PyTorch's output for it (input limiter, LSTM, dense layer, skip connection), before and after
the 30 Hz high-pass (computed here in double precision).
The C++ model must reproduce the output; CI only reads the files, it does not need torch.

Run with Debian's interpreter (it has python3-torch):
    /usr/bin/python3 tools/ampparity/make_amp_parity.py [output folder]
Default output folder: tests/data/amp_parity
"""
import json
import math
import os
import sys

import numpy as np
import torch

SAMPLE_RATE = 48000
GAIN = 0.37          # the conditioning input, constant over the fixture
LENGTH = 4096        # samples
SEED = 1106


class ChannelModel(torch.nn.Module):
    """The document's network: names give the state_dict keys the engine reads."""

    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(input_size=2, hidden_size=20, num_layers=1, batch_first=True)
        self.lin = torch.nn.Linear(20, 1)

    def forward(self, x):
        h, _ = self.rec(x)
        return self.lin(h)[..., 0] + x[..., 0]


def make_model():
    torch.manual_seed(SEED)
    model = ChannelModel()
    with torch.no_grad():
        # Larger than the default initialisation so the gates really saturate and every gate's rows
        # matter to the output; distinct biases so that a missing bias sum shows.
        model.rec.weight_ih_l0.uniform_(-1.5, 1.5)
        model.rec.weight_hh_l0.uniform_(-0.6, 0.6)
        model.rec.bias_ih_l0.uniform_(-0.8, 0.8)
        model.rec.bias_hh_l0.uniform_(-0.8, 0.8)
        model.lin.weight.uniform_(-0.8, 0.8)
        model.lin.bias.uniform_(-0.2, 0.2)
    return model


def make_input():
    rng = np.random.default_rng(SEED)
    t = np.arange(LENGTH) / SAMPLE_RATE
    x = np.zeros(LENGTH)
    # a decaying pluck, a chirp, a noise burst, a burst above full scale (the limiter), silence
    x[:1024] = 0.8 * np.exp(-t[:1024] * 60) * np.sin(2 * np.pi * 196 * t[:1024])
    x[1024:2048] = 0.5 * np.sin(2 * np.pi * (100 + 4000 * t[:1024]) * t[:1024])
    x[2048:2560] = rng.uniform(-0.6, 0.6, 512)
    x[2560:3072] = 1.8 * np.sin(2 * np.pi * 330 * t[:512])
    return x.astype(np.float32)


def limit(x):
    """The engine's input limiter: attack 0, release to 1 % in 100 ms, threshold 1, in float32."""
    f = np.float32
    samples_per_ms = f(0.001) * f(SAMPLE_RATE)
    release = np.power(f(0.01), f(1.0) / (f(100.0) * samples_per_ms), dtype=np.float32)
    envelope = f(0.0)
    out = np.empty_like(x)
    for i, v in enumerate(x):
        a = f(abs(v))
        coefficient = f(0.0) if a > envelope else release
        envelope = f(a + (envelope - a) * coefficient)
        out[i] = f(v * f(1.0) / envelope) if envelope > f(1.0) else v
    return out


def high_pass(x):
    """RBJ high-pass at 30 Hz, Q 0.707, direct form I."""
    w0 = 2 * math.pi * 30 / SAMPLE_RATE
    alpha = math.sin(w0) * 0.5 / 0.707
    a0 = 1 + alpha
    b0 = (1 + math.cos(w0)) / 2 / a0
    b1 = -2 * b0
    b2 = b0
    c1 = 2 * math.cos(w0) / a0
    c2 = -(1 - alpha) / a0
    x1 = x2 = y1 = y2 = 0.0
    out = np.empty(len(x))
    for i, v in enumerate(x.astype(np.float64)):
        y = b0 * v + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out[i] = y
    return out.astype(np.float32)


def document(model):
    state = {k: v.detach().numpy().astype(np.float32).tolist() for k, v in model.state_dict().items()}
    return {
        "model_data": {"model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1,
                       "unit_type": "LSTM", "num_layers": 1, "hidden_size": 20, "bias_fl": True},
        "state_dict": state,
    }


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "amp_parity")
    os.makedirs(folder, exist_ok=True)
    torch.set_num_threads(1)

    model = make_model()
    x = make_input()
    limited = limit(x)
    features = np.stack([limited, np.full(LENGTH, GAIN, dtype=np.float32)], axis=-1)[None]
    with torch.no_grad():
        y = model(torch.from_numpy(features))[0].numpy().astype(np.float32)
    filtered = high_pass(y)

    with open(os.path.join(folder, "model.json"), "w") as f:
        json.dump(document(model), f, separators=(",", ":"))
    x.astype("<f4").tofile(os.path.join(folder, "input.f32"))
    # before the high-pass (the network's own parity) and after it (the whole model)
    y.astype("<f4").tofile(os.path.join(folder, "network_output.f32"))
    filtered.astype("<f4").tofile(os.path.join(folder, "output.f32"))
    with open(os.path.join(folder, "case.json"), "w") as f:
        json.dump({"sampleRate": SAMPLE_RATE, "gain": GAIN, "samples": LENGTH,
                   "generator": "tools/ampparity/make_amp_parity.py", "seed": SEED}, f, indent=1)
        f.write("\n")
    print("wrote", folder, "peak out", float(np.max(np.abs(filtered))))


if __name__ == "__main__":
    main()
