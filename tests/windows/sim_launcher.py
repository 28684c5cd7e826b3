#!/usr/bin/env python3
"""Starts the simulators of sim/ for test programs that run under Wine.

A Windows test program cannot start a Linux Python itself. It connects to this launcher on
loopback and sends one JSON line: {"script": "maker_service.py", "args": [...], "stderr": path}.
Arguments that are Windows paths ("C:\\...") are turned into the Unix paths of the Wine prefix.
The launcher starts the simulator, sends back its first line ("ready <value>", or an empty line
when it did not come up) and stops it when the test program closes the connection; it then
closes its own side, so that the program knows the simulator is gone.

Usage: sim_launcher.py  (prints "ready <port>" and serves until it is ended)
"""
import json
import os
import re
import socket
import subprocess
import sys
import threading

SIM_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim")
WINDOWS_PATH = re.compile(r"^([A-Za-z]):\\(.*)$")


def unix_path(text):
    match = WINDOWS_PATH.match(text)
    if not match:
        return text
    prefix = os.environ["WINEPREFIX"]
    drive = os.path.join(prefix, "dosdevices", match.group(1).lower() + ":")
    return os.path.join(drive, match.group(2).replace("\\", "/"))


def serve(connection):
    with connection:
        reader = connection.makefile("rb")
        order = json.loads(reader.readline() or b"{}")
        script = os.path.basename(order.get("script", ""))
        args = [unix_path(a) for a in order.get("args", [])]
        stderr_path = order.get("stderr")
        stderr = open(unix_path(stderr_path), "wb") if stderr_path else subprocess.DEVNULL
        try:
            sim = subprocess.Popen([sys.executable, os.path.join(SIM_DIR, script)] + args,
                                   stdout=subprocess.PIPE, stderr=stderr)
        except OSError:
            connection.sendall(b"\n")
            return
        first = sim.stdout.readline()
        connection.sendall(first if first.endswith(b"\n") else first + b"\n")
        while connection.recv(4096):
            pass
        sim.terminate()
        sim.wait()
        if stderr is not subprocess.DEVNULL:
            stderr.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("ready %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
