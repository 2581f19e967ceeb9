#!/usr/bin/env python3
"""The file work and the checks behind check-session.sh (standard library only).

    session_check.py settings OUT.lua                  the session's settings, for session.lua
    session_check.py tone OUT.wav                      the test tone
    session_check.py fill SESSION_DIR TONE.wav         the tone into the session's sources
    session_check.py curve RENDER SESSION_DIR NAME WORK_DIR
                                                       a falling Volume curve into both saved states
    session_check.py notes OUT.mid                     the MIDI track's notes as a MIDI file
    session_check.py reference RENDER TONE.wav OUT.wav the offline render to compare with
    session_check.py triggered-reference RENDER TONE.wav NOTES.mid OUT.wav
                                                       the same for the MIDI-triggered tracks
    session_check.py values CREATE.log REOPEN.log      host-side values, tempo, automation
    session_check.py lv2state SESSION_DIR NAME         the values the LV2 instance saved
    session_check.py audio LABEL EXPORT.wav REFERENCE.wav
                                                       loop grid, automation, match with the render
    session_check.py triggered LABEL EXPORT.wav REFERENCE.wav
                                                       restarts on the notes, match with the render

The checks print PASS/FAIL/NOTE lines and exit 1 if any line is a FAIL; the other commands
exit non-zero with a message if they cannot do their work.
"""

import array
import base64
import math
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

RATE = 48000
TEMPO = 110.0
PERIOD = 60.0 / TEMPO * RATE  # one beat, the loop length set in the session: 26181.82
AMPLITUDE = 0.5
TONE_HZ = 997.0  # no whole number of cycles in a block or a beat

PARAMETERS = [
    "Envelope length", "Delay time factor", "Delay feedback", "Delay lowcut frequency",
    "Delay lowcut resonance", "Delay highcut frequency", "Delay highcut resonance",
    "Highcut resonance", "Highcut range", "Lowcut resonance", "Lowcut range",
    "Glitch range", "Volume range",
]
# The default preset's values (dsp/ParameterMapping.cpp, kDefaultValueBits).
DEFAULT_BITS = [
    0x3EDB6DA8, 0x3E800000, 0x3EB38AA0, 0x3EA56042, 0x3E87D9BA, 0x3F3529AA, 0x3E570A3D,
    0x00000000, 0x3F00AEC9, 0x00000000, 0x3F0263A6, 0x3EFAB5A2, 0x3F800000,
]
DEFAULTS = {n: struct.unpack("<f", struct.pack("<I", b))[0] for n, b in zip(PARAMETERS, DEFAULT_BITS)}

# --- What the session holds (session.lua gets these through the "settings" command) ----

FRAMES = 456000  # 9.5 s: 17 loop starts of one beat each
# The tone starts a quarter of a second in. Until then the plug-in hears silence, which
# leaves its filters at rest and lets its smoothed values settle, so an instance that ran
# before the export (as Ardour's did, on silence, with the transport stopped) and the
# renderer's fresh one are in the same state when the tone arrives.
TONE_START = 12000
# Written through the host. "Envelope length" 0 is a one-beat loop, whose period the
# export check measures; "Lowcut resonance" has a default of 0, so a value dropped to 0
# is caught on it too.
SET = {"Envelope length": 0.0, "Lowcut resonance": 0.6}
# "Volume range" automation, (beat, value): 0.75 (the level falls to a quarter over each
# loop) for the first nine beats, 0.5 for the loops ending at beats 10 to 13, 0.75 again
# from beat 13.5. Flat stretches keep the checks independent of how finely the host
# slices a ramp.
AUTOMATED = "Volume range"
AUTOMATION = [(0, 0.75), (9, 0.75), (9.5, 0.5), (13, 0.5), (13.5, 0.75)]

# The tracks Tarvel is on and its format there: two follow the transport alone, one more
# has its loop restarted by the notes of a MIDI track. Only the VST3 takes MIDI: the LV2's
# one event input would then, in Ardour, carry the song's tempo and position only where a
# MIDI stream is wired to it, and every LV2 on an audio track would lose its grid.
TRACKS = [("Tarvel VST3", "VST3"), ("Tarvel LV2", "LV2"), ("Tarvel VST3 MIDI", "VST3")]
# The triggered tracks: the same one-beat loop and low-cut, "Volume range" held at 0.75,
# and Trigger on MIDI (the middle one of its three steps).
TRIGGERED_SET = {"Envelope length": 0.0, "Lowcut resonance": 0.6, "Volume range": 0.75, "Trigger": 0.5}
# The note-ons, in samples. A quarter note at 110 bpm is 288000/11 samples, so only
# multiples of 150 samples (11 of Ardour's 1920 ticks a beat) lie on whole samples both in
# Ardour's musical time and in the MIDI file's time code: both then put each note on the
# same sample. Each comes 0.75, 0.61 and 0.49 of a loop after the loop start before it,
# where the level has fallen well below where a loop starts, so a restart shows as a rise.
NOTES = [72000, 140250, 310050]
NOTE_FRAMES = 6000  # each note's length: what ends it never restarts anything
# The MIDI file counts SMPTE time: 24 frames a second of 40 ticks, 50 samples a tick.
MIDI_FPS, MIDI_TICKS_PER_FRAME = 24, 40
# A restart shows as a rise of more than RISE (below) on the note's sample or just after.
RESTART_WINDOW = 4

# Hosts pass values as doubles or floats: 1e-6 is far below any step a user or an
# automation lane makes, and far above float rounding.
VALUE_TOLERANCE = 1e-6

failures = 0


def report(ok, text):
    global failures
    if not ok:
        failures += 1
    print(("PASS  " if ok else "FAIL  ") + text)


def automation_at(beat):
    """The automation lane's value at a beat (linear between points, held after the last)."""
    for (b0, v0), (b1, v1) in zip(AUTOMATION, AUTOMATION[1:]):
        if b0 <= beat <= b1:
            return v0 + (v1 - v0) * (beat - b0) / (b1 - b0)
    return AUTOMATION[-1][1]


def expected_values(stage):
    """After "insert", a fresh instance's: the default preset. After "reopen", the values
    set, the automated one at its value under the play head (sample 0), defaults elsewhere."""
    values = dict(DEFAULTS)
    if stage == "reopen":
        values.update(SET)
        values[AUTOMATED] = automation_at(0)
    return values


def cmd_settings(out):
    lua = lambda v: f'"{v}"' if isinstance(v, str) else repr(v)
    Path(out).write_text(
        "return {\n"
        f"\tframes = {FRAMES},\n"
        "\tset = { " + ", ".join(f"[{lua(k)}] = {v!r}" for k, v in SET.items()) + " },\n"
        f"\tautomated = {lua(AUTOMATED)},\n"
        "\tautomation = { " + ", ".join(f"{{ {b!r}, {v!r} }}" for b, v in AUTOMATION) + " },\n"
        "\ttriggered = { " + ", ".join(f"[{lua(k)}] = {v!r}" for k, v in TRIGGERED_SET.items()) + " },\n"
        "\tnotes = { " + ", ".join(str(n) for n in NOTES) + " },\n"
        f"\tnote_frames = {NOTE_FRAMES},\n"
        "}\n")


def cmd_notes(out):
    """The MIDI track's notes as a type 0 Standard MIDI File, for tarvel-render --midi."""
    ticks_per_second = MIDI_FPS * MIDI_TICKS_PER_FRAME
    events = sorted([(n, 0x90, 100) for n in NOTES] + [(n + NOTE_FRAMES, 0x80, 0) for n in NOTES])
    track, last = bytearray(), 0
    for at, status, velocity in events:
        tick, rest = divmod(at * ticks_per_second, RATE)
        if rest:
            sys.exit(f"note at sample {at} is not on a whole MIDI tick")
        delta, varlen = tick - last, [(tick - last) & 0x7F]
        while delta > 0x7F:
            delta >>= 7
            varlen.insert(0, 0x80 | (delta & 0x7F))
        track += bytes(varlen) + bytes([status, 60, velocity])
        last = tick
    track += b"\x00\xff\x2f\x00"  # end of track
    division = struct.pack(">bB", -MIDI_FPS, MIDI_TICKS_PER_FRAME)
    Path(out).write_bytes(b"MThd" + struct.pack(">IHH", 6, 0, 1) + division
                          + b"MTrk" + struct.pack(">I", len(track)) + track)


# --- Audio files -----------------------------------------------------------------------


def read_wav(path):
    """(rate, per-channel sample arrays) of a 32-bit float WAV, the only kind used here."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[3] != 32:
        sys.exit(f"{path}: not 32-bit float ({fmt})")
    flat = array.array("f", samples[: len(samples) // 4 * 4])
    return fmt[2], [flat[c::fmt[1]] for c in range(fmt[1])]


def tone():
    """A quadrature pair, sine left and cosine right: sqrt(L^2 + R^2) is the tone's level at
    every single sample, so after the plug-in it reads the gain sample by sample."""
    w = 2.0 * math.pi * TONE_HZ / RATE
    silence = [0.0] * TONE_START
    left = array.array("f", silence + [AMPLITUDE * math.sin(w * n) for n in range(FRAMES - TONE_START)])
    right = array.array("f", silence + [AMPLITUDE * math.cos(w * n) for n in range(FRAMES - TONE_START)])
    return left, right


def cmd_tone(out):
    left, right = tone()
    inter = array.array("f", bytes(8 * FRAMES))
    inter[0::2], inter[1::2] = left, right
    payload = inter.tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    Path(out).write_bytes(
        b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE"
        + b"fmt " + struct.pack("<I", len(fmt)) + fmt
        + b"data" + struct.pack("<I", len(payload)) + payload)


def cmd_fill(session_dir, tone_path):
    """Writes the tone into the two mono sources the session's placeholder region plays.
    Only the sample data changes, in place: Ardour's own header (32-bit float, its native
    format) stays, and the lengths must agree exactly."""
    _, (left, right) = read_wav(tone_path)
    files = {p.name: p for p in Path(session_dir).glob("interchange/*/audiofiles/tone*.wav")}
    if sorted(files) != ["tone%L.wav", "tone%R.wav"]:
        sys.exit(f"expected tone%L.wav and tone%R.wav in the session, found {sorted(files)}")
    for name, samples in (("tone%L.wav", left), ("tone%R.wav", right)):
        raw = bytearray(files[name].read_bytes())
        pos = 12
        while pos + 8 <= len(raw):
            cid, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
            if cid == b"fmt ":
                tag, bits = struct.unpack_from("<H", raw, pos + 8)[0], struct.unpack_from("<H", raw, pos + 22)[0]
                if (tag, bits) != (3, 32):
                    sys.exit(f"{name}: Ardour wrote format {tag} with {bits} bits, not 32-bit float")
            if cid == b"data":
                if size != 4 * len(samples):
                    sys.exit(f"{name}: {size // 4} frames in the session, {len(samples)} in the tone")
                raw[pos + 8:pos + 8 + size] = samples.tobytes()
                break
            pos += 8 + size + (size & 1)
        else:
            sys.exit(f"{name}: no data chunk")
        files[name].write_bytes(bytes(raw))
    for peak in Path(session_dir).glob("peaks/*.peak"):  # they describe the silence; rebuilt on demand
        peak.unlink()


# --- The Volume curve ------------------------------------------------------------------
#
# The default preset's curves are flat, so a fresh instance has nothing loop-shaped to
# hear. A user would draw a curve in the editor. Headless, the plug-in states Ardour saved
# get one instead, between saving the session and reopening it: each record goes through
# tarvel-render --curve Volume=RampDown and back to where it was, the same length, nothing
# else changed. Reopening then hands each instance its redrawn state, the same load any
# project takes. (Loading a preset instead would be the natural route, but Ardour 7.3
# deadlocks loading a VST3 preset into a plug-in that calls restartComponent from
# setComponentState, as JUCE's wrapper does; fixed in Ardour 7.4.)

RECORD_SIZE = 14784
# The extension after the record (state/StateRecord.h) starts with this tag; Tarvel's
# own state is the record alone or the record and its extension.
EXTENSION_TAG = b"TVx1"
CURVE_BYTES = 736 * 4  # state/StateRecord.h: the Volume curve is the record's first 736 floats
PARAMETERS_OFFSET = 14720  # the other four curves follow, then the 13 parameter values
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
STATE_STRING = re.compile(r'(tarvel:StateString>\s+")([0-9]+\.[^"]*)(")')


def juce_base64(data):
    """juce::MemoryBlock::toBase64Encoding, the form JUCE's LV2 wrapper saves state in:
    "<size>." then 6 bits a character, least significant bits first."""
    chars = []
    for start in range(0, len(data), 3):  # three bytes are four whole characters
        value = int.from_bytes(data[start:start + 3].ljust(3, b"\0"), "little")
        chars += [JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(4)]
    return f"{len(data)}." + "".join(chars[: (len(data) * 8 + 5) // 6])


def decode_juce_base64(text):
    size_text, _, body = text.partition(".")
    out = bytearray()
    for start in range(0, len(body), 4):
        value = 0
        for i, ch in enumerate(body[start:start + 4]):
            value |= JUCE_BASE64.index(ch) << (6 * i)
        out += value.to_bytes(3, "little")
    return bytes(out[: int(size_text)])


def run_render(render, out, *options):
    done = subprocess.run([render, "-o", out, *options], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"tarvel-render failed ({done.returncode}): {done.stdout}{done.stderr}")


def state_length(data):
    """How many of `data`'s leading bytes are the plug-in's own state: the record, then the
    extension that follows it when there is one (its tag, version and field length, the
    fields, a CRC). What follows in a VST3 component state is the wrapper's."""
    if data[RECORD_SIZE:RECORD_SIZE + 4] != EXTENSION_TAG:
        return RECORD_SIZE
    fields = struct.unpack_from("<I", data, RECORD_SIZE + 8)[0]
    return RECORD_SIZE + 12 + fields + 4


def redraw(render, state, stem):
    if len(state) < RECORD_SIZE or state_length(state) != len(state):
        sys.exit(f"{stem.name}: the saved state holds {len(state)} bytes, not a {RECORD_SIZE}-byte "
                 "record and its extension")
    before, after = stem.with_suffix(".state"), stem.with_name(stem.name + "-ramp.state")
    before.write_bytes(state)
    run_render(render, str(stem.with_suffix(".wav")), "--state", str(before), "--seconds", "0.1",
               "--tail", "0", "--curve", "Volume=RampDown", "--save-state", str(after))
    new = after.read_bytes()
    if len(new) != len(state) or new[CURVE_BYTES:] != state[CURVE_BYTES:]:
        sys.exit(f"{stem.name}: tarvel-render changed more than the Volume curve")
    return new


def tarvel_processors(root, kind):
    """{track name: its Tarvel processor element} for the plug-ins of one kind ("vst3", "lv2")."""
    found = {}
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") == kind and proc.get("name") == "Tarvel":
                found[route.get("name")] = proc
    return found


def lv2_state_file(session_dir, name, track):
    """The state.ttl Ardour saved for the LV2 instance on `track` (plugins/<processor
    id>/<state dir>)."""
    proc = tarvel_processors(ET.parse(session_dir / f"{name}.ardour").getroot(), "lv2").get(track)
    if proc is None or proc.find("lv2") is None:
        sys.exit(f"{name}.ardour holds no LV2 Tarvel processor on {track!r}")
    return session_dir / "plugins" / proc.get("id") / proc.find("lv2").get("state-dir") / "state.ttl"


def cmd_curve(render, session_dir, name, work_dir):
    session_dir, work_dir = Path(session_dir), Path(work_dir)

    # VST3: the session file holds each state as base64 of a .vstpreset stream (header,
    # chunks, chunk list); JUCE's component chunk is Tarvel's own state (the record and its
    # extension) followed by the wrapper's trailer.
    ardour = session_dir / f"{name}.ardour"
    text = ardour.read_text()
    root = ET.fromstring(text)
    vst3 = tarvel_processors(root, "vst3")
    lv2 = tarvel_processors(root, "lv2")
    if sorted(vst3) != sorted(t for t, k in TRACKS if k == "VST3") or \
            sorted(lv2) != sorted(t for t, k in TRACKS if k == "LV2"):
        sys.exit(f"{name}.ardour: Tarvel on tracks {sorted(vst3)} (VST3) and {sorted(lv2)} (LV2), "
                 f"expected {[t for t, _ in TRACKS]}")
    for track, proc in vst3.items():
        chunk = proc.find("vst3/chunk")
        if chunk is None or text.count(chunk.text) != 1:
            sys.exit(f"{name}.ardour: no VST3 state chunk of its own on {track!r}")
        stream = bytearray(base64.b64decode(chunk.text))
        list_at = struct.unpack_from("<q", stream, 40)[0]
        if stream[:4] != b"VST3" or stream[list_at:list_at + 4] != b"List":
            sys.exit(f"{name}.ardour: the VST3 state chunk on {track!r} is not a .vstpreset stream")
        count = struct.unpack_from("<i", stream, list_at + 4)[0]
        entries = {bytes(stream[p:p + 4]): struct.unpack_from("<qq", stream, p + 4)
                   for p in range(list_at + 8, list_at + 8 + 20 * count, 20)}
        at, size = entries.get(b"Comp", (0, 0))
        if size < RECORD_SIZE:
            sys.exit(f"{name}.ardour: the VST3 component state on {track!r} is {size} bytes, less than a record")
        own = state_length(bytes(stream[at:at + size]))
        stream[at:at + own] = redraw(render, bytes(stream[at:at + own]), work_dir / track.replace(" ", "-"))
        text = text.replace(chunk.text, base64.b64encode(bytes(stream)).decode())
    ardour.write_text(text)

    # LV2: JUCE's wrapper saves the state as "StateString" in the plug-in's state.ttl.
    for track in lv2:
        ttl = lv2_state_file(session_dir, name, track)
        found = STATE_STRING.search(ttl.read_text()) if ttl.exists() else None
        if not found:
            sys.exit(f"no StateString in {ttl}")
        new = juce_base64(redraw(render, decode_juce_base64(found.group(2)), work_dir / track.replace(" ", "-")))
        ttl.write_text(STATE_STRING.sub(lambda m: m.group(1) + new + m.group(3), ttl.read_text(), count=1))


def cmd_reference(render, tone_path, out):
    """The offline render of what the session plays, built from the default preset and the
    settings rather than from anything Ardour saved, with the automated parameter at the
    value it has in the compared stretches."""
    values = dict(SET)
    values[AUTOMATED] = automation_at(0)
    params = [a for n, v in values.items() for a in ("--param", f"{n}={v}")]
    run_render(render, out, "-i", tone_path, "--float", "--tempo", str(TEMPO), "--tail", "0",
               "--curve", "Volume=RampDown", *params)


def cmd_triggered_reference(render, tone_path, notes_path, out):
    """The offline render of a triggered track: the same tone, the notes from the MIDI file."""
    params = [a for n, v in TRIGGERED_SET.items() for a in ("--param", f"{n}={v}")]
    run_render(render, out, "-i", tone_path, "--midi", notes_path, "--float", "--tempo", str(TEMPO),
               "--tail", "0", "--curve", "Volume=RampDown", *params)


# --- What the host shows ---------------------------------------------------------------


def cmd_values(create_log, reopen_log):
    lines = [l.split("\t") for p in (create_log, reopen_log) for l in Path(p).read_text().splitlines()]
    values = {(f[1], f[2], f[3]): float(f[4]) for f in lines if f[0] == "VALUE" and len(f) == 5}

    tempo = [float(f[1]) for f in lines if f[0] == "TEMPO"]
    report(bool(tempo) and abs(tempo[0] - TEMPO) < 1e-6,
           f"reopened session's tempo is {TEMPO:g} bpm (read {tempo[0] if tempo else 'nothing'})")

    for stage, when in (("insert", "inserting"), ("reopen", "reopening")):
        expected = expected_values(stage)
        for fmt in ("VST3", "LV2"):
            seen = {n: values.get((stage, fmt, n)) for n in PARAMETERS}
            wrong = [n for n in PARAMETERS
                     if seen[n] is None or abs(seen[n] - expected[n]) > VALUE_TOLERANCE]
            listing = "; ".join(f"{n} = {seen[n]} (expected {expected[n]:.6g})" for n in wrong)
            text = f"{fmt} host-side values after {when}"
            if fmt == "LV2" and wrong and all(seen[n] == 0.0 for n in wrong):
                # Ardour 7 holds an LV2 patch property's value only as the host itself last
                # wrote it in this process: it does not take numeric patch:Set messages from
                # the plug-in into the control (Ardour 9.0 does), and it does not save the
                # value with the session. So, whatever the plug-in announces, a value Ardour
                # did not write reads 0 here; anything but 0 or the right value is a
                # failure. The LV2 instance's own values are checked from the state it
                # saved and from its sound instead.
                print(f"NOTE  {text}: Ardour 7 shows 0 for {len(wrong)} of 13 (not counted): {listing}")
                continue
            report(not wrong, text + (f": {listing}" if wrong else " match (13 of 13)"))

    # The wiring a user makes in the Pin Connections window: it must come back with the project.
    for fmt in ("VST3",):
        label = fmt + "-MIDI"
        pin = next((f[2] for f in lines if f[0] == "MIDIPIN" and f[1] == label and len(f) == 3), None)
        report(pin == "0", f"{label}: after reopening, Tarvel's MIDI input pin takes the sidechain's MIDI "
               f"(stream {pin if pin is not None else 'not reported'})")

    for fmt in ("VST3", "LV2"):
        auto = next((f for f in lines if f[0] == "AUTO" and f[1] == fmt), None)
        if auto is None:
            report(False, f"{fmt} automation of {AUTOMATED!r}: nothing reported after reopening")
            continue
        points = [(float(auto[i]), float(auto[i + 1])) for i in range(3, len(auto) - 1, 2)]
        same = len(points) == len(AUTOMATION) and all(
            abs(b - eb) < 1e-6 and abs(v - ev) < VALUE_TOLERANCE
            for (b, v), (eb, ev) in zip(points, AUTOMATION))
        # ARDOUR::AutoState: Off 0, Write 1, Touch 2, Play 4, Latch 8.
        report(same and auto[2] == "4",
               f"{fmt} automation of {AUTOMATED!r} kept after reopening (state {auto[2]}, points {points})")


def cmd_lv2state(session_dir, name):
    """The LV2 instance's own parameter values after reopening, from the state it gave
    Ardour when the reopened session was saved again: Ardour 7 cannot show them (see the
    NOTE in cmd_values), so this is where a value lost on the way shows up."""
    ttl = lv2_state_file(Path(session_dir), name, "Tarvel LV2")
    found = STATE_STRING.search(ttl.read_text()) if ttl.exists() else None
    record = decode_juce_base64(found.group(2)) if found else b""
    if len(record) < RECORD_SIZE or state_length(record) != len(record):
        report(False, f"LV2 instance's saved state: no {RECORD_SIZE}-byte record and extension in {ttl}")
        return
    stored = struct.unpack_from("<13f", record, PARAMETERS_OFFSET)
    expected = expected_values("reopen")
    wrong = [f"{n} = {v:.6g} (expected {expected[n]:.6g})"
             for n, v in zip(PARAMETERS, stored) if abs(v - expected[n]) > VALUE_TOLERANCE]
    report(not wrong, "LV2 instance's own values after reopening (its saved state)"
           + (": " + "; ".join(wrong) if wrong else " match (13 of 13)"))


# --- The exported sound ----------------------------------------------------------------

# A loop start shows as the first sample, within a quarter of a loop of k * period, at
# which the level rises by more than this. Over the last 1/736 of a loop (35.6 samples
# here) the curve runs from its last point back up to its first, and the gain smoothing
# (one pole, 0.01 a sample) follows within a few samples by 0.001 or more a sample;
# inside a loop the level only falls, by about 3e-5 a sample. So the detector fires some
# 31 samples before each loop boundary, the same in the export and in the renderer's
# output: the positions are compared with the renderer's, and the period is measured
# between them rather than read off k * period.
RISE = 0.001
# The measured period (a least-squares line through the loop starts) against one beat at
# 110 bpm, 26181.82 samples. The crossings scatter by a few hundredths of a sample, which
# leaves the slope within a hundredth or so; a period cut to 26181 is 0.82 off.
PERIOD_TOLERANCE = 0.1
# Each loop start against the renderer's for the same loop, whose song position is the
# sample index itself: a host with the right position lands on the same place, one a
# sample off is a whole sample away.
START_TOLERANCE = 0.5
# How far the level just before each loop start may sit from 1 - range: the curve's last
# point is 1/736, the smoothing lags the falling curve by about 100 samples and the
# low-cut lifts the tone a little, which together put it some 0.006 above; an
# automation value that never arrived is 0.25 off.
DEPTH_TOLERANCE = 0.02
# Ardour and the renderer run the same code on the same floats, so the outputs agree
# closely but not always to the bit: the low-cut filter (single precision, direct form,
# at rest at 40 Hz) turns its own rounding into a low-frequency wander of up to about
# 5e-4 on this tone, and a difference in the last bit anywhere (an instance that started
# otherwise, a value re-applied at some block) sends that wander down another path for
# good. 2e-3 (-48 dB below the tone) is four times the wander and still twenty times
# below what a wrong setting does: "Lowcut resonance" at 0 instead of 0.6 moves the
# output by 4e-2, a wrong loop length or curve by far more.
MATCH_TOLERANCE = 2e-3
# Compared where the lane stands at the renderer's fixed value: from the tone's start to a
# few blocks before the lane first moves (a host hands a change over at the start of the
# block that holds it), and from a beat after it has come back, when the gain smoothing
# and the low-cut's ringing have settled, to the end.
MATCH_STRETCHES = ((TONE_START, int(AUTOMATION[1][0] * PERIOD) - 4096),
                   (int((AUTOMATION[-1][0] + 1) * PERIOD), FRAMES))


def levels(channels):
    return [math.sqrt(l * l + r * r) / AMPLITUDE for l, r in zip(channels[0], channels[1])]


def loop_starts(level):
    """{k: where loop k's rise crosses RISE} for every loop whose window fits in the file,
    interpolated between the two samples around the crossing: the rise grows by some 2e-4
    a sample there, so the fraction is good to a few hundredths of a sample, and a level
    wobbling by 1e-5 cannot flip the answer by a whole sample."""
    starts, k = {}, 1
    while (k + 0.25) * PERIOD < len(level):
        window = range(int((k - 0.25) * PERIOD), int((k + 0.25) * PERIOD))
        n = next((n for n in window if level[n] - level[n - 1] > RISE), None)
        if n is not None:
            before, now = level[n - 1] - level[n - 2], level[n] - level[n - 1]
            starts[k] = n - 1 + (RISE - before) / (now - before)
        k += 1
    return starts


def slope(points):
    mx = sum(x for x, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def cmd_audio(label, export_path, reference_path):
    rate, exported = read_wav(export_path)
    _, reference = read_wav(reference_path)
    if rate != RATE or len(exported) != 2:
        report(False, f"{label}: export has {len(exported)} channels at {rate} Hz, expected 2 at {RATE}")
        return
    frames = len(exported[0])
    if frames != FRAMES:
        report(False, f"{label}: export is {frames} samples long, the session's region {FRAMES}")
        return
    peak = max(max(map(abs, ch)) for ch in exported)
    if peak < 0.05:
        report(False, f"{label}: export is silent (peak {peak:.3g}): the track did not play")
        return

    level = levels(exported)
    starts = loop_starts(level)
    reference_starts = loop_starts(levels(reference))
    expected_count = int((frames / PERIOD) - 0.25)
    # Loops that end with the lane at the renderer's value rise exactly as the renderer's do.
    same = [(k, s, reference_starts[k]) for k, s in starts.items()
            if k in reference_starts and automation_at(k) == automation_at(0)]
    period = slope([(k, s) for k, s, _ in same]) if len(same) > 1 else math.nan
    apart = max((abs(s - r) for _, s, r in same), default=math.inf)
    report(len(starts) == expected_count and abs(period - PERIOD) <= PERIOD_TOLERANCE
           and apart <= START_TOLERANCE,
           f"{label}: {len(starts)} loop starts (expected {expected_count}), period {period:.3f} samples "
           f"(110 bpm: {PERIOD:.3f}), at most {apart:.2f} samples from the renderer's over {len(same)} loops")

    # Just before each loop start the level is 1 - range: the automation, loop by loop.
    misses = [f"loop {k}: {level[int(s) - 1]:.3f}, expected {1 - automation_at(k):.3f}"
              for k, s in starts.items() if abs(level[int(s) - 1] - (1 - automation_at(k))) > DEPTH_TOLERANCE]
    report(bool(starts) and not misses,
           f"{label}: each loop's depth follows the {AUTOMATED!r} automation"
           + (": " + "; ".join(misses) if misses else f" ({len(starts)} loops)"))

    worst, where = 0.0, None
    for a, b in MATCH_STRETCHES:
        for c in range(2):
            ex, ref = exported[c], reference[c]
            for n in range(a, min(b, len(ex), len(ref))):
                d = abs(ex[n] - ref[n])
                if d > worst:
                    worst, where = d, (n, c)
    report(worst <= MATCH_TOLERANCE,
           f"{label}: export matches tarvel-render (largest difference {worst:.3g}"
           + (f" at sample {where[0]} channel {where[1]}" if where else "")
           + f", tolerance {MATCH_TOLERANCE:g}, samples "
           + " and ".join(f"{a}-{b}" for a, b in MATCH_STRETCHES) + ")")


def first_rise(level, start, end):
    return next((n for n in range(start, min(end, len(level))) if level[n] - level[n - 1] > RISE), None)


def cmd_triggered(label, export_path, reference_path):
    rate, exported = read_wav(export_path)
    _, reference = read_wav(reference_path)
    if rate != RATE or len(exported) != 2 or len(exported[0]) != FRAMES:
        report(False, f"{label}: export has {len(exported)} channels of {len(exported[0]) if exported else 0} "
               f"samples at {rate} Hz, expected 2 of {FRAMES} at {RATE}")
        return
    peak = max(max(map(abs, ch)) for ch in exported)
    if peak < 0.05:
        report(False, f"{label}: export is silent (peak {peak:.3g}): the track did not play")
        return

    # The loop starts over on each note's own sample, as the renderer's does.
    level, reference_level = levels(exported), levels(reference)
    rises = [(n, first_rise(level, n, n + RESTART_WINDOW), first_rise(reference_level, n, n + RESTART_WINDOW))
             for n in NOTES]
    shown = lambda n, at: "none" if at is None else str(at - n)
    report(all(ours is not None and ours == theirs for _, ours, theirs in rises),
           f"{label}: the loop restarts on each note, as the renderer's does (samples from the note to "
           "the rise, export/renderer: " + ", ".join(f"{n}: {shown(n, a)}/{shown(n, b)}" for n, a, b in rises) + ")")

    worst, where = 0.0, None
    for c in range(2):
        for n in range(TONE_START, min(len(exported[c]), len(reference[c]))):
            d = abs(exported[c][n] - reference[c][n])
            if d > worst:
                worst, where = d, (n, c)
    report(worst <= MATCH_TOLERANCE,
           f"{label}: export matches tarvel-render --midi (largest difference {worst:.3g}"
           + (f" at sample {where[0]} channel {where[1]}" if where else "")
           + f", tolerance {MATCH_TOLERANCE:g}, samples {TONE_START}-{FRAMES})")


COMMANDS = {
    "settings": cmd_settings, "tone": cmd_tone, "notes": cmd_notes, "fill": cmd_fill, "curve": cmd_curve,
    "reference": cmd_reference, "triggered-reference": cmd_triggered_reference, "values": cmd_values,
    "lv2state": cmd_lv2state, "audio": cmd_audio, "triggered": cmd_triggered,
}

if __name__ == "__main__":
    command = COMMANDS.get(sys.argv[1]) if len(sys.argv) > 1 else None
    if command is None or command.__code__.co_argcount != len(sys.argv) - 2:
        sys.exit(__doc__)
    command(*sys.argv[2:])
    sys.exit(1 if failures else 0)
