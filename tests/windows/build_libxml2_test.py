#!/usr/bin/env python3
"""cmake/build_libxml2_win.sh, the Windows build's libxml2 step, when Debian's archive cannot be
reached: it stops at the fetch with one message that says what was missing and how to get it,
and builds nothing after it.

    build_libxml2_test.py
"""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "cmake", "build_libxml2_win.sh")


class UnreachableArchive(unittest.TestCase):
    def test_the_fetch_stops_the_build_with_one_message(self):
        deps = os.path.join(tempfile.mkdtemp(prefix="brisko-libxml2-"), "deps")
        self.addCleanup(shutil.rmtree, os.path.dirname(deps), ignore_errors=True)
        # A port of the test's own that refuses every connection: bound, never listening.
        refuser = socket.socket()
        refuser.bind(("127.0.0.1", 0))
        self.addCleanup(refuser.close)
        proxy = "http://127.0.0.1:%d" % refuser.getsockname()[1]
        env = dict(os.environ, http_proxy=proxy, https_proxy=proxy)
        env.pop("no_proxy", None)
        result = subprocess.run([SCRIPT, deps], env=env, capture_output=True, text=True,
                                timeout=300)
        log = os.path.join(deps, "libxml2.log")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "libxml2 for Windows: fetching Debian's source package\n")
        self.assertEqual(
            result.stderr,
            "libxml2 for Windows: cannot read the source index of Debian's source archive "
            "(deb.debian.org).\n"
            "  Let this machine reach deb.debian.org over HTTP once (directly or through "
            "http_proxy), then run ./x build-win again. The details are in %s.\n" % log)
        with open(log, encoding="utf-8") as f:
            self.assertIn("Failed to fetch", f.read())
        self.assertEqual(os.listdir(os.path.join(deps, "download")), [])
        for later in ("libxml2-src", "libxml2-build", "libxml2"):
            self.assertFalse(os.path.exists(os.path.join(deps, later)), later)

if __name__ == "__main__":
    if shutil.which("apt-get") is None:
        raise SystemExit("apt-get is missing: the Windows build fetches libxml2 with it")
    unittest.main(verbosity=2)
