#!/usr/bin/env python3
"""Makes the input signals for Tarvel's sound examples: a drum loop, a pad and a sub bass.

    make_signals.py OUT_DIR

Writes OUT_DIR/drums.wav, OUT_DIR/pad.wav and OUT_DIR/bass.wav: 16-bit stereo, 44.1 kHz,
two bars of 4/4 at 120 bpm (4 s). Everything is synthesised here with the standard library only; the
noise comes from a fixed seed, so every run writes the same files.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
BPM = 120.0
BARS = 2
BEAT = 60.0 / BPM
LENGTH = int(round(BARS * 4 * BEAT * RATE))  # 176400 frames


def step_frame(step):
    """First frame of a 16th-note step, counted from the start of the loop."""
    return int(round(step * BEAT / 4 * RATE))


class Biquad:
    """RBJ cookbook filter, direct form I."""

    def __init__(self, kind, freq, q):
        w = 2 * math.pi * freq / RATE
        alpha = math.sin(w) / (2 * q)
        cw = math.cos(w)
        if kind == "lowpass":
            b = ((1 - cw) / 2, 1 - cw, (1 - cw) / 2)
        elif kind == "highpass":
            b = ((1 + cw) / 2, -(1 + cw), (1 + cw) / 2)
        elif kind == "bandpass":
            b = (alpha, 0.0, -alpha)
        else:
            raise ValueError(kind)
        a0 = 1 + alpha
        self.b0, self.b1, self.b2 = (x / a0 for x in b)
        self.a1, self.a2 = -2 * cw / a0, (1 - alpha) / a0
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def run(self, samples):
        out = []
        b0, b1, b2, a1, a2 = self.b0, self.b1, self.b2, self.a1, self.a2
        x1, x2, y1, y2 = self.x1, self.x2, self.y1, self.y2
        for x in samples:
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            out.append(y)
        self.x1, self.x2, self.y1, self.y2 = x1, x2, y1, y2
        return out


# ---------------------------------------------------------------- drums

def kick(rng):
    """Sine sweep from 150 Hz down to 48 Hz with a short click."""
    n = int(0.42 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 48 + 102 * math.exp(-t / 0.035)
        phase += 2 * math.pi * freq / RATE
        env = min(1.0, t / 0.002) * math.exp(-t / 0.16)
        out.append(math.tanh(1.6 * math.sin(phase)) * env)
    click = Biquad("lowpass", 3000, 0.7).run([rng.uniform(-1, 1) for _ in range(int(0.004 * RATE))])
    for i, c in enumerate(click):
        out[i] += 0.35 * c * (1 - i / len(click))
    return out


def snare(rng):
    """A 190 Hz tone under band-passed noise."""
    n = int(0.22 * RATE)
    noise = Biquad("highpass", 1200, 0.7).run([rng.uniform(-1, 1) for _ in range(n)])
    noise = Biquad("lowpass", 9000, 0.7).run(noise)
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, t / 0.001)
        tone = (math.sin(2 * math.pi * 190 * t) + 0.5 * math.sin(2 * math.pi * 330 * t)) * math.exp(-t / 0.05)
        out.append(attack * (0.55 * tone + 0.9 * noise[i] * math.exp(-t / 0.045)))
    return out


def hat(rng):
    """Closed hat: high-passed noise, a few tens of milliseconds long."""
    n = int(0.07 * RATE)
    noise = Biquad("highpass", 7000, 0.9).run([rng.uniform(-1, 1) for _ in range(n)])
    return [noise[i] * math.exp(-i / RATE / 0.014) for i in range(n)]


def add(buf, sound, start, gain):
    for i, s in enumerate(sound):
        if start + i < len(buf):
            buf[start + i] += gain * s


def drums(rng):
    left, right = [0.0] * LENGTH, [0.0] * LENGTH
    k, s = kick(rng), snare(rng)
    hats = [hat(rng) for _ in range(4)]  # a few takes, so the hats are not all identical
    kicks = {0: 1.0, 8: 1.0, 10: 0.8, 16: 1.0, 24: 1.0, 27: 0.8}
    snares = {4: 1.0, 12: 1.0, 20: 1.0, 28: 1.0, 31: 0.35}
    for step, gain in kicks.items():
        add(left, k, step_frame(step), gain)
        add(right, k, step_frame(step), gain)
    for step, gain in snares.items():
        add(left, s, step_frame(step), 0.6 * gain)
        add(right, s, step_frame(step), 0.6 * gain)
    for step in range(BARS * 16):
        gain = 0.45 if step % 2 == 0 else 0.22  # 8ths accented, 16ths between them quieter
        h = hats[step % len(hats)]
        add(left, h, step_frame(step), 0.8 * gain)
        add(right, h, step_frame(step), 1.2 * gain)
    return left, right


def kicks(rng):
    """A kick alone, syncopated off the beat grid: what a sidechain trigger follows."""
    left = [0.0] * LENGTH
    k = kick(rng)
    for step in (0, 6, 10, 16, 19, 24, 27, 30):
        add(left, k, step_frame(step), 1.0)
    return left, list(left)


# Note-ons, in beats, of a part played a little off the grid: what a MIDI trigger follows.
NOTE_BEATS = (0.0, 0.75, 1.5, 2.0, 3.25, 4.0, 4.75, 5.5, 6.0, 7.25)


def write_midi(path):
    """A type 0 Standard MIDI File at 480 ticks a beat: the tempo, then NOTE_BEATS as short
    notes on channel 1."""

    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)

    events = [(0, bytes([0xFF, 0x51, 0x03]) + int(round(BEAT * 1e6)).to_bytes(3, "big"))]
    for beat in NOTE_BEATS:
        tick = int(round(beat * 480))
        events += [(tick, bytes([0x90, 60, 100])), (tick + 120, bytes([0x80, 60, 0]))]
    events.sort(key=lambda e: e[0])
    track, now = b"", 0
    for tick, message in events:
        track += vlq(tick - now) + message
        now = tick
    track += vlq(0) + bytes([0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


# ---------------------------------------------------------------- pad

def saw(freq, phase, n):
    """Band-limited sawtooth (PolyBLEP), starting at the given phase (0..1)."""
    inc = freq / RATE
    out = []
    for _ in range(n):
        v = 2 * phase - 1
        if phase < inc:
            t = phase / inc
            v -= t + t - t * t - 1
        elif phase > 1 - inc:
            t = (phase - 1) / inc
            v -= t * t + t + t + 1
        out.append(v)
        phase += inc
        if phase >= 1:
            phase -= 1
    return out


def pad(rng):
    # A minor 9 spread over three octaves: A2 E3 C4 G4 B4.
    notes = [(45, 0.8), (52, 0.7), (60, 0.6), (67, 0.5), (71, 0.45)]
    detune_cents = [(-11, 0.15), (0, 0.5), (11, 0.85)]  # (detune, pan 0 = left .. 1 = right)
    left, right = [0.0] * LENGTH, [0.0] * LENGTH
    for midi, gain in notes:
        for cents, pan in detune_cents:
            freq = 440 * 2 ** ((midi - 69 + cents / 100) / 12)
            wave_ = saw(freq, rng.random(), LENGTH)
            gl, gr = gain * math.cos(pan * math.pi / 2), gain * math.sin(pan * math.pi / 2)
            for i, v in enumerate(wave_):
                left[i] += gl * v
                right[i] += gr * v
    # Soften the top, then shape: 0.1 s attack, 0.3 s release.
    left = Biquad("lowpass", 5000, 0.6).run(left)
    right = Biquad("lowpass", 5000, 0.6).run(right)
    attack, release = int(0.1 * RATE), int(0.3 * RATE)
    for i in range(LENGTH):
        env = 1.0
        if i < attack:
            env = 0.5 - 0.5 * math.cos(math.pi * i / attack)
        elif i >= LENGTH - release:
            env = 0.5 + 0.5 * math.cos(math.pi * (i - (LENGTH - release)) / release)
        left[i] *= env
        right[i] *= env
    return left, right


# ---------------------------------------------------------------- sub bass

def bass():
    """A sub bass line, mono: A1 for a bar, then F1 and G1 for two beats each.

    Most of its weight lies between 40 and 60 Hz, where a high-pass at 40 Hz takes the most
    off; a little saturation adds the upper harmonics that small speakers play. The phase
    runs on across the notes, so the changes do not click.
    """
    notes = [(33, 0, 4), (29, 4, 6), (31, 6, 8)]  # MIDI note, first beat, beat after the last
    out, phase = [], 0.0
    for midi, first, end in notes:
        freq = 440 * 2 ** ((midi - 69) / 12)
        for _ in range(int(round(first * BEAT * RATE)), int(round(end * BEAT * RATE))):
            phase += 2 * math.pi * freq / RATE
            out.append(math.tanh(1.4 * math.sin(phase)) + 0.08 * math.sin(3 * phase + 0.5))
    attack, release = int(0.01 * RATE), int(0.05 * RATE)
    for i in range(attack):
        out[i] *= i / attack
    for i in range(release):
        out[LENGTH - 1 - i] *= i / release
    return out, list(out)


# ---------------------------------------------------------------- output

def write_wav(path, left, right, peak_db):
    """Writes 16-bit stereo, scaled so that the louder channel peaks at peak_db dBFS."""
    peak = max(max(abs(x) for x in left), max(abs(x) for x in right))
    scale = 10 ** (peak_db / 20) / peak * 32767
    frames = bytearray()
    for l, r in zip(left, right):
        frames += struct.pack("<hh", int(round(l * scale)), int(round(r * scale)))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_signals.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    # Headroom for what the presets add: resonant filters lift the pad's peaks by up to 4 dB,
    # echoes the drums' by up to 1.5 dB. The two then sound about equally loud.
    write_wav(os.path.join(out_dir, "drums.wav"), *drums(random.Random(1)), peak_db=-3.0)
    write_wav(os.path.join(out_dir, "pad.wav"), *pad(random.Random(2)), peak_db=-6.0)
    # The bass's examples only take level away (a duck, the neutral filters): it is written
    # as loud as the drums.
    write_wav(os.path.join(out_dir, "bass.wav"), *bass(), peak_db=-3.0)
    # What the triggers follow: a kick for the sidechain, played notes for the MIDI input.
    write_wav(os.path.join(out_dir, "kicks.wav"), *kicks(random.Random(4)), peak_db=-3.0)
    write_midi(os.path.join(out_dir, "notes.mid"))


if __name__ == "__main__":
    main()
