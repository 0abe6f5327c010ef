#!/usr/bin/env python3
"""eMule under Wine, as the Linux ratiobooks-cli sees it: a Windows program of our own, run by
Wine as emule.exe from a folder whose config folder holds preferences.ini, stands for a running
eMule. While it runs, an export into that config folder is refused; once it has ended, it is
written. Another eMule folder is never refused on its account.

emule_under_wine.py LINUX_CLI STAND_IN_EXE WINE_RUN WINE_PREFIX
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

LINUX_CLI, STAND_IN, WINE_RUN, WINE_PREFIX = sys.argv[1:5]


def export(target, source):
    return subprocess.run([LINUX_CLI, "export", "--format", "new", "-o", target, source],
                          capture_output=True, text=True)


def refused_while_running(how, program_path, cwd, target, other, source):
    # Its standard input held open keeps the stand-in running; "1" says it has started.
    emule = subprocess.Popen([WINE_RUN, WINE_PREFIX, program_path, "ratiobooks-emule-stand-in"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd)
    try:
        if emule.stdout.read(1) != b"1":
            sys.exit(f"the stand-in for eMule, started {how}, did not start")
        refused = export(target, source)
        if refused.returncode != 1 or "eMule is running" not in refused.stderr:
            sys.exit(f"an export into the folder of eMule under Wine, started {how}, was not "
                     f"refused: {refused.returncode} {refused.stderr!r}")
        if os.path.exists(target):
            sys.exit("the refused export wrote its file")
        elsewhere = export(os.path.join(other, "clients.met"), source)
        if elsewhere.returncode != 0:
            sys.exit(f"another eMule folder was refused: {elsewhere.stderr!r}")
    finally:
        emule.stdin.close()
        emule.wait(timeout=60)
    deadline = time.monotonic() + 30  # Wine's process may outlive its starter a moment
    while export(target, source).returncode != 0:
        if time.monotonic() > deadline:
            sys.exit(f"still refused after eMule, started {how}, ended")
        time.sleep(0.2)
    os.remove(target)


def main():
    with tempfile.TemporaryDirectory(prefix="ratiobooks-emule-wine-") as root:
        program = os.path.join(root, "My eMule")
        config = os.path.join(program, "config")
        other = os.path.join(root, "Other eMule", "config")
        for folder in (config, other):
            os.makedirs(folder)
            with open(os.path.join(folder, "preferences.ini"), "w") as ini:
                ini.write("[eMule]\r\nPort=14799\r\n")
        shutil.copy(STAND_IN, os.path.join(program, "emule.exe"))
        source = os.path.join(root, "in.met")
        with open(source, "wb") as met:
            met.write(bytes([0x12, 0, 0, 0, 0]))
        target = os.path.join(config, "clients.met")

        if export(target, source).returncode != 0:
            sys.exit("refused before eMule runs")
        os.remove(target)
        # Started by its full path and by its name from its own folder: the 32-bit Wine keeps
        # either as the process's first argument, the 64-bit one gives its Windows path.
        for how, (program_path, cwd) in {"by its path": (os.path.join(program, "emule.exe"), None),
                                         "from its folder": ("emule.exe", program)}.items():
            refused_while_running(how, program_path, cwd, target, other, source)
    print("ok")


main()
