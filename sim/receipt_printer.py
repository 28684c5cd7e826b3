#!/usr/bin/env python3
"""A network receipt printer for the demo: takes print jobs on a TCP port (as CUPS' socket backend
sends them) and keeps each job as a file.

    receipt_printer.py PORT FOLDER

Each connection is one job, written to FOLDER/job-N.bin; a line "job N: BYTES bytes" goes to stdout.
"""

import os
import socket
import sys


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    server = socket.create_server(("127.0.0.1", port), reuse_port=False)
    print("ready", port, flush=True)
    number = 0
    while True:
        connection, _ = server.accept()
        number += 1
        data = bytearray()
        with connection:
            while chunk := connection.recv(65536):
                data += chunk
        with open(os.path.join(folder, f"job-{number}.bin"), "wb") as f:
            f.write(data)
        print(f"job {number}: {len(data)} bytes", flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
