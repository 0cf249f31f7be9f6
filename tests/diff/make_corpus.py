#!/usr/bin/env python3
"""Writes a reproducible corpus of characteristics-file variants for the
reader comparison (scripts/diff-reader.sh).

Usage: make_corpus.py OUT_DIR COUNT SEED SAMPLE.chk...

OUT_DIR receives the samples unchanged (s_NNN.chk) and COUNT variants
(v_NNNNN.chk), each made from one sample (or a mix of two) by one to four
mutations: lines deleted, duplicated, swapped, cut short or joined; numbers
replaced by edge values; keys repeated, nested in longer keys, in the wrong
case or unknown; table sizes made huge; line ends changed; character 26 and
other odd bytes put in. The same SEED gives the same files.
"""
import os
import random
import re
import sys

EDGE = ["0", "-1", "1", "255", "256", "-256", "65535", "65536", "32767", "32768", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "4294967296", "99999999999999999999", "1e309",
        "-1e309", "1e-320", "1e308", "12O", "", "1.5", "-0", ".5", "5.", "+3", "0x10", "$10", "1e",
        "1,5", "nan", "inf", "1.0.0", "--1", "3e2", "1E5", " 7", "7 ", "\t7", "12 34"]
KEYS = ("AIM ASB Ad AlterHeating AlterLight AutoRelay AwareDelay AwareSystem Axle BCD BCM BCN BCPN BCR "
        "Bd BearingType BrakeSystem BrakeType CSW CType Cap Category CircuitRes CollectorsNo "
        "CompressorSpeed CoupledCtrl Cx D DmaxB DmaxC DynamicBrakeType EmergencyBrakeDelay EnginePower "
        "EngineType FmaxB FmaxC Ftmax GeneratorEngine H Heating HeatingP HiPP ImaxHi ImaxLo IminHi IminLo "
        "IniCDelay IntR L Light LightP LoPP LoadAccepted LoadQ LoadSpeed LocalBrake M MBF MCPN MaxBP MaxCP "
        "MaxCurrent MaxH MaxLoad MaxVoltage MinCP MinH NBpA OverLoadFactor PWR PowerTrans PowerType RS RVent "
        "RVentCutOff RVentnmax SCDelay SCPN SandCap Size SoundSignalDelay SteamPress SystemPower Trans "
        "TransducerInputV Tw UnLoadSpeed Vmax Volt Vv W WindingRes beta kB kC nmax").split()
SECTIONS = ["Param.", "Dimensions:", "Wheels:", "Brake:", "BuffCoupl.", "BuffCoupl1.", "BuffCoupl2.",
            "Cntrl.", "Light:", "Security:", "Clima:", "Power:", "Engine:", "MotorParamTable:",
            "Circuit:", "RList:", "Load:"]
SIZE_KEYS = ["BCPN", "MCPN", "SCPN", "Size"]
NUMBER = re.compile(r"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")


def lines_of(data):
    return data.replace("\r\n", "\n").replace("\r", "\n").split("\n")


def pick_line(rng, lines):
    return rng.randrange(len(lines)) if lines else 0


def replace_number(rng, line):
    found = list(NUMBER.finditer(line))
    if not found:
        return line
    m = rng.choice(found)
    return line[:m.start()] + rng.choice(EDGE) + line[m.end():]


def mutate(rng, lines, other):
    kind = rng.randrange(24)
    n = len(lines)
    if n == 0:
        return [rng.choice(SECTIONS)]
    i = pick_line(rng, lines)
    if kind == 0:
        del lines[i]
    elif kind == 1:
        lines.insert(i, lines[i])
    elif kind == 2:
        j = pick_line(rng, lines)
        lines[i], lines[j] = lines[j], lines[i]
    elif kind in (3, 4, 5):
        for _ in range(rng.randint(1, 3)):
            k = pick_line(rng, lines)
            lines[k] = replace_number(rng, lines[k])
    elif kind == 6:  # blanks become tabs, or several blanks
        lines[i] = lines[i].replace(" ", rng.choice(["\t", "  ", " \t", "\t\t"]))
    elif kind == 7:  # a key repeated with another value
        key = rng.choice(KEYS)
        lines[i] += " %s=%s" % (key, rng.choice(EDGE))
    elif kind == 8:  # a key inside a longer key
        key = rng.choice(KEYS)
        wrap = rng.choice(["X" + key, key + "X", "A" + key, key[:-1] if len(key) > 1 else key + key])
        lines[i] += " %s=%s" % (wrap, rng.choice(EDGE[:12]))
    elif kind == 9:  # two sections on one line
        if i + 1 < n:
            lines[i] = lines[i] + rng.choice([" ", "\t", ""]) + lines.pop(i + 1)
    elif kind == 10:  # table rows dropped after a table header
        heads = [k for k, l in enumerate(lines) if any(s in l for s in ("Cntrl.", "MotorParamTable:", "RList:"))]
        if heads:
            h = rng.choice(heads)
            cut = rng.randint(1, 6)
            del lines[h + 1:h + 1 + cut]
    elif kind == 11:  # a line cut short
        if lines[i]:
            lines[i] = lines[i][:rng.randrange(len(lines[i]))]
    elif kind == 12:  # huge or odd table sizes
        key = rng.choice(SIZE_KEYS)
        value = rng.choice(["255", "256", "1000", "-1", "-2", "2147483648", "40", "100", "12O", "", "0"])
        for k, l in enumerate(lines):
            if key + "=" in l:
                lines[k] = re.sub(re.escape(key) + r"=\S*", key + "=" + value, l, count=1)
                break
        else:
            lines[i] += " %s=%s" % (key, value)
    elif kind == 13:  # unknown keywords and lines
        lines.insert(i, rng.choice(["Frobnicate: X=1", "Foo=bar", "Unknown. A=1 B=2", "Param2. M=5",
                                    "Wheels", "Brake", "END", "=", "==", "Param", "M=", "x"]))
    elif kind == 14:  # wrong case
        words = [w for w in SECTIONS + KEYS if w in lines[i]]
        if words:
            w = rng.choice(words)
            lines[i] = lines[i].replace(w, rng.choice([w.lower(), w.upper(), w.swapcase()]), 1)
    elif kind == 15:  # lines of another sample mixed in
        if other:
            for _ in range(rng.randint(1, 5)):
                lines.insert(pick_line(rng, lines), rng.choice(other))
    elif kind == 16:  # a character 26 somewhere
        pos = rng.choice(["start", "mid", "end", "alone"])
        if pos == "start":
            lines[i] = "\x1a" + lines[i]
        elif pos == "end":
            lines[i] += "\x1a"
        elif pos == "alone":
            lines.insert(i, "\x1a")
        elif lines[i]:
            c = rng.randrange(len(lines[i]))
            lines[i] = lines[i][:c] + "\x1a" + lines[i][c:]
    elif kind == 17:  # blank lines, leading blanks, a comment slash
        lines[i] = rng.choice(["", " " + lines[i], "\t" + lines[i], lines[i] + " /", "/" + lines[i],
                               lines[i].replace("=", " = ", 1), lines[i].replace("=", "", 1)])
    elif kind == 18:  # odd bytes
        if lines[i]:
            c = rng.randrange(len(lines[i]) + 1)
            lines[i] = lines[i][:c] + rng.choice(["\x00", "\xe9", "\xff", "\x7f", "\x0b", "\x0c", ";"]) + lines[i][c:]
    elif kind == 19:  # a table row with too few or too many numbers
        toks = lines[i].split()
        if toks and NUMBER.fullmatch(toks[0] or ""):
            if rng.random() < 0.5:
                lines[i] = "\t".join(toks[:rng.randrange(len(toks))])
            else:
                lines[i] = lines[i] + "\t" + rng.choice(EDGE)
    elif kind == 20:  # a value of one key given to another
        m = re.search(r"(\w+)=(\S*)", lines[i])
        if m:
            lines[i] = lines[i][:m.start()] + rng.choice(KEYS) + "=" + m.group(2) + lines[i][m.end():]
    elif kind == 21:  # a whole section removed
        marks = [k for k, l in enumerate(lines) if any(s in l for s in SECTIONS)]
        if marks:
            del lines[rng.choice(marks)]
    elif kind == 22:  # file cut at a line
        del lines[rng.randrange(n):]
    else:  # a table index changed
        toks = lines[i].split("\t")
        if toks and re.fullmatch(r"-?\d+", toks[0].strip()):
            toks[0] = rng.choice(["-3", "-2", "-1", "0", "1", "7", "99", "256", "x"])
            lines[i] = "\t".join(toks)
    return lines


def join(rng, lines):
    style = rng.choices(["lf", "crlf", "cr", "mixed"], weights=[5, 3, 2, 2])[0]
    if style == "mixed":
        text = "".join(l + rng.choice(["\n", "\r\n", "\r"]) for l in lines)
    else:
        text = ({"lf": "\n", "crlf": "\r\n", "cr": "\r"}[style]).join(lines) + {"lf": "\n", "crlf": "\r\n", "cr": "\r"}[style]
    r = rng.random()
    if r < 0.08:
        text = text.rstrip("\r\n")  # no final line end
    elif r < 0.12:
        text += "\x1a"  # an end-of-file mark at the end
    elif r < 0.15:
        text = text[:rng.randrange(len(text) + 1)]  # cut at any byte
    return text


def main():
    out, count, seed, samples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    rng = random.Random(seed)
    texts = []
    for path in samples:
        with open(path, "rb") as f:
            data = f.read().decode("latin-1")
        if data not in texts:
            texts.append(data)
    os.makedirs(out, exist_ok=True)
    for k, data in enumerate(texts):
        with open(os.path.join(out, "s_%03d.chk" % k), "wb") as f:
            f.write(data.encode("latin-1"))
    for k in range(count):
        base = rng.randrange(len(texts))
        lines = lines_of(texts[base])
        other = lines_of(texts[rng.randrange(len(texts))])
        for _ in range(rng.choices([1, 2, 3, 4], weights=[4, 3, 2, 1])[0]):
            lines = mutate(rng, lines, other)
        with open(os.path.join(out, "v_%05d.chk" % k), "wb") as f:
            f.write(join(rng, lines).encode("latin-1"))


if __name__ == "__main__":
    main()
