#!/usr/bin/env python3
"""Runs the Linux ratiobooks-cli and the Windows ratiobooks-cli.exe (under Wine) on the same
inputs and fails unless both write the same bytes, print the same text and exit alike.

cli_matches_linux.py LINUX_CLI WINDOWS_CLI WINE_RUN WINE_PREFIX
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

LINUX_CLI, WINDOWS_CLI, WINE_RUN, WINE_PREFIX = sys.argv[1:5]

rng = random.Random(20031)
hashes = [bytes(rng.getrandbits(8) for _ in range(16)) for _ in range(400)]
hashes[0] = bytes(16)  # the all-zero key is a valid key when the record has totals


def record(key):
    """The fields every layout shares, and what only some carry."""
    big = rng.random() < 0.2
    up = rng.getrandbits(64) if big else rng.getrandbits(20)
    down = rng.getrandbits(64) if big else rng.getrandbits(20)
    if rng.random() < 0.05:
        up = down = 0  # an empty record when its key and SUI block are zero too
    sui = bytes(rng.getrandbits(8) for _ in range(80)) if rng.random() < 0.4 else bytes(80)
    return dict(key=key, up=up, down=down, seen=rng.getrandbits(32),
                reserved=rng.getrandbits(16) if rng.random() < 0.1 else 0,
                tip=rng.getrandbits(32) if rng.random() < 0.3 else 0,
                sui_size=rng.randrange(1, 81) if any(sui) else 0, sui=sui)


def prefix(r):
    return r["key"] + struct.pack("<5IH", r["up"] & 0xFFFFFFFF, r["down"] & 0xFFFFFFFF,
                                  r["seen"], r["up"] >> 32, r["down"] >> 32, r["reserved"])


def native(records):
    out = b"TallnoxRBK".ljust(16, b"\0") + struct.pack("<II", 1, len(records))
    for r in records:
        out += prefix(r) + struct.pack("<IB", r["tip"], r["sui_size"]) + r["sui"]
    return out


def old_met(records):
    return bytes([0x11]) + struct.pack("<I", len(records)) + b"".join(prefix(r) for r in records)


def new_met(records):
    return bytes([0x12]) + struct.pack("<I", len(records)) + b"".join(
        prefix(r) + bytes([r["sui_size"]]) + r["sui"] for r in records)


def trusted(records):
    return b"".join(struct.pack("<I", r["tip"]) for r in records)


def some(n):
    return [record(k) for k in rng.sample(hashes, n)] + [record(bytes(16))]


work = tempfile.mkdtemp(prefix="ratiobooks-cli-parity-")
inputs = {
    "base.rbk": native(some(250)),
    "old/clients.met": old_met(some(200)),
    "new/clients.met": new_met(some(220)),
    "J\u00fcrgen \u4fe1\u7528/clients.met": new_met(some(50)),
}
old_records = some(120)
inputs["old2/clients.met"] = old_met(old_records)
inputs["old2/trusted.met"] = trusted(old_records)
inputs["old/trusted.met"] = trusted(some(200)[:200])
for name, data in inputs.items():
    os.makedirs(os.path.join(work, os.path.dirname(name)), exist_ok=True)
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)

ins = ["base.rbk", "old/clients.met", "new/clients.met"]
uni = "J\u00fcrgen \u4fe1\u7528/clients.met"
runs = [
    ["merge", "-o", "@out"] + ins,
    ["merge", "-o", "@out"] + ins[::-1] + ["old2/clients.met"],
    ["merge", "--no-trusted", "-o", "@out", "old2/clients.met", "base.rbk"],
    ["merge", "-o", "@out", uni, "base.rbk"],
    ["export", "--format", "new", "-o", "@out"] + ins + ["old2/clients.met"],
    ["export", "--format", "old", "-o", "@out"] + ins,
    ["export", "--format", "trusted", "-o", "@out", "old2/clients.met"] + ins,
    ["info"] + ins,
    ["info", "--json", "old2/clients.met", "new/clients.met"],
    ["dump"] + ins,
    ["dump", "--json", uni, "old/clients.met"],
    ["merge", "-o", "@out", "base.rbk", "missing.met"],
    ["export", "--format", "csv", "-o", "@out", "base.rbk"],
    ["--version"],
]

failures = 0
for n, args in enumerate(runs):
    results = []
    for side in ("linux", "windows"):
        out = "out-%d-%s.bin" % (n, side)
        argv = [a.replace("@out", out) for a in args]
        if side == "linux":
            command = [LINUX_CLI] + argv
        else:
            command = [WINE_RUN, WINE_PREFIX, WINDOWS_CLI] + argv
        # Into files, not pipes: the Wine server that the first Windows program starts keeps
        # a pipe open for seconds after the program has ended.
        with tempfile.TemporaryFile() as so, tempfile.TemporaryFile() as se:
            code = subprocess.run(command, cwd=work, stdout=so, stderr=se,
                                  timeout=300).returncode
            so.seek(0)
            se.seek(0)
            printed, reported = so.read(), se.read()
        path = os.path.join(work, out)
        written = open(path, "rb").read() if os.path.exists(path) else None
        results.append((code, printed, reported, written))
    (lc, lo, le, lw), (wc, wo, we, ww) = results
    problems = []
    if lc != wc:
        problems.append("exit status %d on Linux, %d on Windows" % (lc, wc))
    if lo != wo:
        problems.append("standard output differs:\n%r\n%r" % (lo[:300], wo[:300]))
    if le != we:
        problems.append("standard error differs:\n%r\n%r" % (le[:300], we[:300]))
    if lw != ww:
        problems.append("written files differ (%s and %s bytes)" %
                        (None if lw is None else len(lw), None if ww is None else len(ww)))
    if "@out" in args and lc == 0 and not lw:
        problems.append("nothing written")
    status = "ok" if not problems else "FAILED"
    print("%-6s %s" % (status, " ".join(args)))
    for p in problems:
        print("       " + p)
    failures += bool(problems)

if failures:
    print("%d of %d runs differ; inputs kept in %s" % (failures, len(runs), work))
    sys.exit(1)
subprocess.run(["rm", "-rf", work])
print("the Windows and the Linux ratiobooks-cli agree on all %d runs" % len(runs))
