#!/usr/bin/env python3
"""End-to-end tests of brisko-pos: the real browser engine under Xvfb with a window manager, against sim/maker_service.py. Observed through side effects only: files, log lines, the
simulator's request log, window titles (xdotool) and the device service's port.

    shell_e2e_test.py BIN_DIR

The shell under test is built with its API and till base URLs at http://127.0.0.1:28780.
"""

import json
import os
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BIN = None
# Below the ephemeral port range, so that no client connection can hold it.
SIM_PORT = 28780
DEVICE_PORT = 58741
PYTHON = "/usr/bin/python3"
# The single-instance socket's name in the runtime folder, after the build's default application
# identifier.
INSTANCE_NAME = "nl.brisko.pos-sim"


def wait_for(predicate, timeout=20.0, step=0.1):
    """Polls until predicate() is truthy; its last value."""
    deadline = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < deadline:
        time.sleep(step)
        value = predicate()
    return value


def running(pid):
    """True while the process exists and has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


def start_xvfb(screen):
    """Xvfb on a display number it picks itself (-displayfd); the process and the display name.
    -noreset keeps the monitors set below when the last client goes."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([pipe], [], [], 30)
            chunk = pipe.read1(16) if ready else b""
            if not chunk:
                xvfb.kill()
                xvfb.wait()
                raise RuntimeError("Xvfb named no display")
            number += chunk
    return xvfb, ":" + number.decode().strip()


class Desktop:
    """Xvfb on a display of its own, with openbox and a tray host. `monitors` splits the screen
    into RandR monitors, (name, (x, y, width, height)) each, the first holding the screen's output
    and so the primary one: Qt and the window manager see those as the monitors."""

    def __init__(self, screen="1280x800", monitors=()):
        self.xvfb, self.display = start_xvfb(screen + "x24")
        for index, (name, (x, y, width, height)) in enumerate(monitors):
            self.set_monitor(name, (x, y, width, height), "screen" if index == 0 else "none")
        self.wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A tray host, so that the shell's tray icon has somewhere to live.
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100",
             "--heighttype", "pixel", "--height", "24"],
            env=dict(os.environ, DISPLAY=self.display),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Windows mapped before the window manager runs would stay unmanaged.
        if not wait_for(lambda: "window id" in self.root_property("_NET_SUPPORTING_WM_CHECK"), 30):
            raise RuntimeError("openbox did not start")

    def root_property(self, name):
        return subprocess.run(["xprop", "-root", name], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout

    def clients(self):
        """The window manager's windows from bottom to top, each (id, name, (x, y, width,
        height)), the mapped ones only."""
        ids = re.findall(r"0x[0-9a-f]+", self.root_property("_NET_CLIENT_LIST_STACKING"))
        found = []
        for window in ids:
            info = subprocess.run(["xwininfo", "-id", window], env=dict(os.environ, DISPLAY=self.display),
                                  capture_output=True, text=True).stdout
            if "IsViewable" not in info:
                continue
            numbers = [int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
                       for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
            name = subprocess.run(["xdotool", "getwindowname", str(int(window, 16))],
                                  env=dict(os.environ, DISPLAY=self.display),
                                  capture_output=True, text=True).stdout.strip()
            found.append((int(window, 16), name, tuple(numbers)))
        return found

    def active_window(self):
        match = re.search(r"0x[0-9a-f]+", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(match.group(0), 16) if match else None

    def in_front(self, area):
        """The name and geometry of the topmost window that covers the middle of `area`."""
        x, y, width, height = area
        middle = (x + width // 2, y + height // 2)
        for _, name, (wx, wy, ww, wh) in reversed(self.clients()):
            if wx <= middle[0] < wx + ww and wy <= middle[1] < wy + wh:
                return name, (wx, wy, ww, wh)
        return None

    def panel_lines(self):
        """The lines of `xwininfo -root -tree` for the windows inside the tray host's panel."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout.splitlines()
        lines, in_panel, panel_indent = [], False, 0
        for line in tree:
            indent = len(line) - len(line.lstrip())
            if '"panel": ("panel" "trayer")' in line:
                in_panel, panel_indent = True, indent
                continue
            if in_panel and indent <= panel_indent:
                in_panel = False
            if in_panel:
                lines.append(line)
        return lines

    def tray_icons(self):
        """The windows embedded in the tray host's panel, by name."""
        return [line.split('"')[1] for line in self.panel_lines() if '"' in line]

    def tray_icon_window(self):
        """The id of the shell's icon window inside the tray host's panel."""
        for line in self.panel_lines():
            if '"Brisko POS"' in line:
                return str(int(line.split()[0], 16))
        return None

    def menu_window(self):
        """The shell's open popup menu, or None: an override-redirect window of the shell's own
        other than its tray icon."""
        icon = self.tray_icon_window()
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "brisko-pos"],
                             env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                             text=True).stdout.split()
        for window in ids:
            info = subprocess.run(["xwininfo", "-id", window], env=dict(os.environ, DISPLAY=self.display),
                                  capture_output=True, text=True).stdout
            if window != icon and re.search(r"Override Redirect State: yes", info):
                return window
        return None

    def choose_from_tray(self, keys):
        """Opens the tray icon's menu with a right click and picks an entry with `keys`."""
        # The icon lies under the full-screen till: the click goes to it directly, with the
        # pointer on it as the operator's would be (the menu opens at the pointer, which then
        # rests on its corner, on no entry). Each click a few pixels from the last, so that two
        # quick ones are no double click, which opens no menu. (Qt also closes a menu that opens
        # within a moment of the application losing the focus: no window is hidden here.)
        icon = wait_for(self.tray_icon_window, 30)
        centre = self.tray_icon_centre()
        self.menu_clicks = getattr(self, "menu_clicks", 0) + 1
        shift = 6 if self.menu_clicks % 2 else -6
        self.xdotool("mousemove", str(centre[0] + shift), str(centre[1]))
        self.xdotool("click", "--window", icon, "3")
        menu = wait_for(self.menu_window, 10)
        if menu is None:
            raise AssertionError("the tray menu did not open")
        for key in keys:
            self.xdotool("key", "--window", menu, key)
        if not wait_for(lambda: self.menu_window() is None, 10):
            raise AssertionError("the tray menu stayed open")

    def window_type(self, window):
        result = subprocess.run(["xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"],
                                env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
        return result.stdout.partition("=")[2].strip()

    def boxes(self):
        """The dialog boxes on screen, bottom to top: (id, title, geometry) each."""
        return [client for client in self.clients()
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.window_type(client[0])]

    def window_names(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Brisko",
                                 "getwindowname", "%@"],
                                env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True)
        return [line for line in result.stdout.splitlines() if line]

    def tray_icon_centre(self):
        """The middle of the shell's icon in the tray host, in screen coordinates, or None."""
        for line in self.panel_lines():
            match = re.search(r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
            if '"Brisko POS"' in line and match:
                width, height, x, y = (int(v) for v in match.groups())
                return x + width // 2, y + height // 2
        return None

    def clipboard(self):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                              env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=10).stdout

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                       capture_output=True)

    def window_ids(self, name):
        """The visible windows whose whole name is `name` (plain ASCII)."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                                env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True)
        return result.stdout.split()

    def window_state(self, window):
        """The window's _NET_WM_STATE atoms, as the window manager keeps them."""
        result = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"],
                                env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True)
        _, _, atoms = result.stdout.partition("=")
        return {atom.strip() for atom in atoms.split(",") if atom.strip()}

    def set_monitor(self, name, geometry, output="none"):
        x, y, width, height = geometry
        # The sizes in millimetres at about 96 dots per inch.
        subprocess.run(["xrandr", "--setmonitor", name,
                        f"{width}/{width * 254 // 960}x{height}/{height * 254 // 960}+{x}+{y}", output],
                       env=dict(os.environ, DISPLAY=self.display), capture_output=True, check=True)

    def remove_monitor(self, name):
        subprocess.run(["xrandr", "--delmonitor", name], env=dict(os.environ, DISPLAY=self.display),
                       capture_output=True, check=True)

    def close(self):
        for process in (self.tray, self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="brisko-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.data = os.path.join(self.tmp, "data")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.request_log = os.path.join(self.tmp, "requests.jsonl")
        self.desktop = Desktop(**self.desktop_settings())
        self.addCleanup(self.desktop.close)
        self.shells = []
        self.addCleanup(self.stop_shells)
        self.sim = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "sim", "maker_service.py"), "--port", str(SIM_PORT),
             "--request-log", self.request_log, "--quiet"] + self.sim_args(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.stop_sim)
        self.assertTrue(self.sim.stdout.readline().startswith("ready"))
        self.env = dict(os.environ, DISPLAY=self.desktop.display, BRISKO_DATA_DIR=self.data,
                        HOME=self.home, XDG_RUNTIME_DIR=self.tmp, LANGUAGE="nl", LANG="nl_NL.UTF-8",
                        XDG_DATA_HOME=os.path.join(self.home, "share"),
                        # The touch-keyboard value goes to a settings file of the test's own.
                        GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env["BROWSER"] = "/bin/true"  # what the shell hands to the system opens nothing here
        if os.getuid() == 0:
            self.env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"

    def sim_args(self):
        return ["--token", "demo-token-e2e"]

    def desktop_settings(self):
        return {}

    def stop_shells(self):
        for shell in self.shells:
            if shell.poll() is None:
                shell.kill()
                shell.wait()

    def stop_sim(self):
        self.sim.terminate()
        self.sim.wait()
        self.sim.stdout.close()

    # -- helpers ---------------------------------------------------------------------------

    def restart_sim(self, *extra):
        self.stop_sim()
        self.sim = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "sim", "maker_service.py"), "--port", str(SIM_PORT),
             "--request-log", self.request_log, "--quiet", *self.sim_args(), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertTrue(self.sim.stdout.readline().startswith("ready"))

    def start_shell(self, *args):
        shell = subprocess.Popen([os.path.join(BIN, "brisko-pos"), *args], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shells.append(shell)
        return shell

    def log(self):
        try:
            with open(os.path.join(self.data, "log.txt"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log_messages(self):
        return [line[22:] for line in self.log().splitlines()]

    def requests(self):
        try:
            with open(self.request_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def page_events(self):
        return [r["json"] for r in self.requests() if r.get("kind") == "page-event" and r.get("json")]

    def write_pairing(self):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"store_id": "1001", "token": "tok", "kassa_url": "", "api_url": ""}, f)

    def wait_for_window(self, name, timeout=30):
        return wait_for(lambda: name in self.desktop.window_names(), timeout)

    def device_service_answers(self):
        try:
            with socket.create_connection(("127.0.0.1", DEVICE_PORT), timeout=1):
                return True
        except OSError:
            return False


class Pairing(ShellTest):
    def test_unpaired_start_pairs_with_a_code_and_opens_the_till(self):
        shell = self.start_shell()
        self.assertTrue(self.wait_for_window("Brisko POS – Installatie"), self.desktop.window_names())
        self.assertIn("Brisko POS 2.0.16 gestart. Argumenten: []", self.log_messages())

        window = subprocess.run(["xdotool", "search", "--name", "Installatie"], env=self.env,
                                capture_output=True, text=True).stdout.split()[0]
        self.desktop.xdotool("windowactivate", "--sync", window)
        time.sleep(1)  # the page's field takes the focus once loaded
        self.desktop.xdotool("type", "--window", window, "--delay", "40", "12-34 56")
        self.desktop.xdotool("key", "--window", window, "Return")

        config = os.path.join(self.data, "config.json")
        self.assertTrue(wait_for(lambda: os.path.exists(config)), self.log())
        with open(config, encoding="utf-8") as f:
            self.assertEqual(f.read(),
                             '{\n  "store_id": "1001",\n  "token": "demo-token-e2e",\n'
                             '  "kassa_url": "http://127.0.0.1:28780",\n'
                             '  "api_url": "http://127.0.0.1:28780"\n}')
        self.assertEqual(stat.S_IMODE(os.stat(config).st_mode), 0o600)
        activations = [r for r in self.requests() if r.get("kind") == "activate"]
        self.assertEqual(activations[-1]["json"], {"code": "123456"})
        self.assertEqual(activations[-1]["user_agent"], "BriskoPOS/2.0.16")
        self.assertEqual(activations[-1]["problems"], [])

        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages()), self.log())
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        self.assertTrue(wait_for(lambda: "Brisko POS – Installatie" not in self.desktop.window_names()))
        # The pairing starts the remote-support set-up at once, which says once that it is not
        # done on this system.
        self.assertTrue(wait_for(lambda: "RustDesk-instelling wordt op dit systeem niet gedaan."
                                 in self.log_messages()), self.log())
        self.assertIsNone(shell.poll())

    def test_a_pairing_whose_window_was_closed_meanwhile_opens_the_till(self):
        self.restart_sim("--short-delay", "3")
        shell = self.start_shell()
        self.assertTrue(self.wait_for_window("Brisko POS – Installatie"), self.desktop.window_names())
        window = subprocess.run(["xdotool", "search", "--name", "Installatie"], env=self.env,
                                capture_output=True, text=True).stdout.split()[0]
        self.desktop.xdotool("windowactivate", "--sync", window)
        time.sleep(1)  # the page's field takes the focus once loaded
        self.desktop.xdotool("type", "--window", window, "--delay", "40", "500002")  # answered after 3 s
        self.desktop.xdotool("key", "--window", window, "Return")
        self.assertTrue(wait_for(lambda: [r for r in self.requests() if r.get("kind") == "activate"]),
                        self.requests())
        # The operator closes the pairing window while the service has not answered yet: the
        # program goes on, and the pairing it then hears of opens the till.
        subprocess.run(["wmctrl", "-F", "-c", "Brisko POS – Installatie"], env=self.env, capture_output=True)
        self.assertTrue(wait_for(lambda: "Brisko POS – Installatie" not in self.desktop.window_names()))
        self.assertIsNone(shell.poll())
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertIn("Geactiveerd voor zaak 1001", self.log_messages())
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        self.assertIsNone(shell.poll())

    def test_customer_display_switch_on_an_unpaired_pc_opens_pairing(self):
        self.start_shell("--klantdisplay")
        self.assertTrue(self.wait_for_window("Brisko POS – Installatie"), self.desktop.window_names())
        self.assertNotIn("Brisko Klantdisplay", self.desktop.window_names())
        self.assertFalse(self.device_service_answers())


class PairedTill(ShellTest):
    def setUp(self):
        super().setUp()
        self.write_pairing()

    def test_second_launches_hand_over_and_closing_the_till_ends_the_program(self):
        shell = self.start_shell()
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        # One monitor: no customer display by itself.
        self.assertNotIn("Brisko Klantdisplay", self.desktop.window_names())

        # A second launch hands its command line to the running program and ends at once.
        second = self.start_shell("--klantdisplay")
        self.assertEqual(second.wait(30), 0)
        self.assertEqual(self.log().count("gestart. Argumenten: "), 2)
        self.assertIn('Brisko POS 2.0.16 gestart. Argumenten: ["--klantdisplay"]', self.log_messages())
        self.assertTrue(self.wait_for_window("Brisko Klantdisplay"), self.desktop.window_names())
        self.assertTrue(wait_for(lambda: "/?display=1&store=1001" in [
            r["target"] for r in self.requests() if r.get("kind") == "page"]), self.requests())
        self.assertEqual(self.log_messages().count("Kassa geopend."), 1)

        # The operator closes the till: the customer display goes with it, and the program ends
        # with code 0.
        subprocess.run(["wmctrl", "-F", "-c", "Brisko POS"], env=self.env, capture_output=True)
        self.assertEqual(shell.wait(30), 0)
        self.assertIn("Kassa gesloten.", self.log_messages())

    def test_a_folder_at_the_instance_name_is_cleared_and_later_launches_hand_over(self):
        # Something left a folder where the single-instance socket goes: the first shell clears
        # it and holds the name.
        name = os.path.join(self.tmp, INSTANCE_NAME)
        os.makedirs(os.path.join(name, "inside"))
        shell = self.start_shell()
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertTrue(stat.S_ISSOCK(os.lstat(name).st_mode))

        # A later launch, even one without a display, hands its command line over.
        env = dict(self.env)
        del env["DISPLAY"]
        second = subprocess.run([os.path.join(BIN, "brisko-pos"), "--klantdisplay"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertTrue(self.wait_for_window("Brisko Klantdisplay"), self.desktop.window_names())
        self.assertTrue(wait_for(lambda: "Brisko POS" in self.desktop.tray_icons(), 30))
        self.assertEqual(self.desktop.tray_icons().count("Brisko POS"), 1, self.desktop.tray_icons())
        self.assertIsNone(shell.poll())

    def test_background_start_shows_the_tray_icon_and_runs_the_device_service(self):
        shell = self.start_shell("--achtergrond")
        self.assertTrue(wait_for(lambda: "Brisko POS" in self.desktop.tray_icons(), 30),
                        self.desktop.tray_icons())
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        self.assertNotIn("Kassa geopend.", self.log_messages())
        self.assertIsNone(shell.poll())

    def test_background_start_leaves_the_silent_print_decision_to_the_first_window(self):
        # Nothing prints in a background start: the default printer and the print mode are read
        # when the first window is built, once for the process.
        decisions = lambda: [m for m in self.log_messages() if m.startswith("Printen: ")]
        shell = self.start_shell("--achtergrond")
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        self.assertEqual(decisions(), [])
        self.assertEqual(self.start_shell().wait(30), 0)  # hands over: the till opens
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertEqual(len(decisions()), 1, self.log())
        self.assertIsNone(shell.poll())

    def test_a_background_process_outlives_the_windows_it_shows(self):
        shell = self.start_shell("--achtergrond")
        self.assertTrue(wait_for(self.device_service_answers), self.log())
        # A window of its own, closed again: the process has no window left, and runs on.
        self.assertEqual(self.start_shell("--klantdisplay").wait(30), 0)
        self.assertTrue(self.wait_for_window("Brisko Klantdisplay"), self.desktop.window_names())
        subprocess.run(["wmctrl", "-F", "-c", "Brisko Klantdisplay"], env=self.env, capture_output=True)
        self.assertTrue(wait_for(lambda: "Brisko Klantdisplay" not in self.desktop.window_names()))
        time.sleep(2)
        self.assertIsNone(shell.poll(), self.log())
        self.assertTrue(self.device_service_answers())

    def test_a_restored_till_stays_full_screen(self):
        shell = self.start_shell()
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertTrue(wait_for(lambda: self.desktop.window_ids("Brisko POS")), self.desktop.window_names())
        till = self.desktop.window_ids("Brisko POS")[0]
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in self.desktop.window_state(till)))
        self.desktop.xdotool("windowminimize", till)
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(till)),
                        self.desktop.window_state(till))

        # A second launch brings the till back: shown, and still full screen.
        self.assertEqual(self.start_shell().wait(30), 0)
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in self.desktop.window_state(till)),
                        self.desktop.window_state(till))
        time.sleep(1)  # what the window manager does next, it has done by now
        self.assertIn("_NET_WM_STATE_FULLSCREEN", self.desktop.window_state(till))
        self.assertIsNone(shell.poll())

    def test_closing_the_till_during_a_card_payment_is_refused(self):
        terminal = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "sim", "terminal.py"), "--port", "0", "--no-device",
             "--delay", "120"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(terminal.stdout.close)
        self.addCleanup(terminal.wait)
        self.addCleanup(terminal.terminate)
        port = terminal.stdout.readline().split()[1]
        self.restart_sim("--auto", f"set:terminalPoort={port},click:betaal,waitfor:betaalStatus=bezig,close")
        shell = self.start_shell()
        self.assertTrue(wait_for(lambda: "Kassa geopend." in self.log_messages(), 30), self.log())
        self.assertTrue(wait_for(lambda: self.desktop.window_ids("Brisko POS")), self.desktop.window_names())
        till = self.desktop.window_ids("Brisko POS")[0]

        # The page asks to close while the customer is at the terminal: the warning comes up and
        # the till stays; the window manager's close is refused as well.
        self.assertTrue(wait_for(lambda: "close-called" in [e["event"] for e in self.page_events()], 60),
                        self.page_events())
        warnings = wait_for(lambda: [w for w in self.desktop.window_ids("Brisko POS") if w != till])
        self.assertTrue(warnings, self.desktop.window_names())
        subprocess.run(["wmctrl", "-i", "-c", till], env=self.env, capture_output=True)
        time.sleep(2)
        self.assertIsNone(shell.poll(), self.log())
        self.assertIn(till, self.desktop.window_ids("Brisko POS"))
        self.assertNotIn("Kassa gesloten.", self.log_messages())
        self.assertTrue(self.device_service_answers())

        # With the payment ended (the terminal went), the operator closes the warning and then
        # the till, and the program ends.
        terminal.terminate()
        self.assertTrue(wait_for(lambda: "opi-final" in [e["event"] for e in self.page_events()], 30),
                        self.page_events())
        self.desktop.xdotool("key", "--window", warnings[0], "Return")
        self.assertTrue(wait_for(lambda: self.desktop.window_ids("Brisko POS") == [till]),
                        self.desktop.window_names())
        subprocess.run(["wmctrl", "-i", "-c", till], env=self.env, capture_output=True)
        self.assertEqual(shell.wait(30), 0)
        self.assertIn("Kassa gesloten.", self.log_messages())

    def test_page_globals_pdf_request_and_window_close(self):
        # The demo till page asks for a PDF and a silent print, then closes itself through
        # window.close(). Without a default printer the shell prints with the dialog, so it
        # refuses the print at once and the page prints by itself: the print dialog is open when
        # the page closes its window, and goes with it.
        self.restart_sim("--auto", "pdf,print:Bon|bon,wait:2000,close")
        shell = self.start_shell()
        self.assertEqual(shell.wait(60), 0, self.log())
        self.assertIn("Kassa gesloten.", self.log_messages())
        events = self.page_events()
        loads = [e for e in events if e.get("page") == "kassa" and e.get("event") == "load"]
        self.assertEqual(len(loads), 1, events)  # the PDF navigation was cancelled: no reload
        seen = loads[0]["detail"]
        self.assertEqual((seen["app"], seen["version"], seen["frozen"], seen["top"]),
                         ("pos", "2.0.16", True, True))
        self.assertEqual((seen["briskoPrint"], seen["printRun"], seen["printFail"]),
                         ("function", "function", "function"))
        self.assertTrue(seen["closeReplaced"])
        self.assertIn("close-called", [e["event"] for e in events])
        rejected = [e["detail"] for e in events if e.get("event") == "print-rejected"]
        self.assertEqual([r["message"] for r in rejected], ["printen via de app niet gelukt"], events)
        self.assertIn("print-self", [e["event"] for e in events])
        self.assertIn("Printen (bon) naar 'Bon' niet via de app: stil printen staat uit \u2014 "
                      "de kassa print zelf op de standaardprinter.", self.log_messages())

    def test_a_pdf_asked_for_right_before_the_close_is_saved_first(self):
        # The page asks for a PDF and closes its window in one go: the engine makes the PDF, then
        # the till closes and the program ends as always.
        self.restart_sim("--auto", json.dumps(["goto:javascript:__BRISKO_DESKTOP__.pdf();window.close()"]))
        shell = self.start_shell()
        self.assertEqual(shell.wait(60), 0, self.log())
        messages = self.log_messages()
        saved = [m for m in messages if m.startswith("PDF opgeslagen: ")]
        self.assertEqual(len(saved), 1, self.log())
        self.assertLess(messages.index(saved[0]), messages.index("Kassa gesloten."), self.log())
        with open(saved[0][len("PDF opgeslagen: "):], "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

    def test_update_from_the_tray_installs_and_ends_the_program(self):
        # The simulator offers 2.1.0 with a recording installer; the operator picks "update" in
        # the tray menu of a background start (no window: the boxes have no owner) and says Yes.
        installer = os.path.join(self.tmp, "installer.sh")
        with open(installer, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$0.args"\n')
        self.restart_sim("--update-version", "2.1.0", "--update-notes", "Sneller",
                         "--update-installer", installer)
        installs = os.path.join(self.tmp, "installs")
        os.makedirs(installs)
        self.env["TMPDIR"] = installs
        shell = self.start_shell("--achtergrond")
        icon = wait_for(self.desktop.tray_icon_window, 30)
        self.assertTrue(icon, self.desktop.tray_icons())
        shown = self.visible_windows()
        self.desktop.xdotool("mousemove", "--window", icon, "4", "4", "click", "3")
        self.assertTrue(wait_for(lambda: self.visible_windows() - shown, 10))  # the menu
        time.sleep(0.3)
        # "Controleren op updates" is the seventh item; key navigation skips the separator.
        for _ in range(7):
            self.desktop.xdotool("key", "Down")
        self.desktop.xdotool("key", "Return")
        question = wait_for(lambda: self.window_named("Nieuwe versie"), 30)
        self.assertTrue(question, self.requests())
        self.desktop.xdotool("windowactivate", "--sync", question)
        self.desktop.xdotool("key", "--window", question, "Return")  # Yes is the default button
        self.assertEqual(shell.wait(30), 0, self.log())
        program = os.path.join(installs, "Brisko-POS-Setup-2.1.0.exe")
        self.assertTrue(wait_for(lambda: os.path.exists(program + ".args"), 10))
        with open(program + ".args", encoding="utf-8") as f:
            self.assertEqual(f.read(), "/S\n/RUN\n")
        self.assertEqual(stat.S_IMODE(os.stat(program).st_mode), 0o700)
        kinds = [r["kind"] for r in self.requests() if r["kind"].startswith("update")]
        self.assertEqual(kinds, ["update-manifest", "update-download"])

    def visible_windows(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                                env=self.env, capture_output=True, text=True)
        return set(result.stdout.split())

    def window_named(self, name):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                env=self.env, capture_output=True, text=True)
        return result.stdout.split()[0] if result.stdout.split() else None

    def test_frames_and_new_windows(self):
        steps = "wait:1500,click:zelfdeHost,wait:1500,click:andereHost,wait:1500"
        self.restart_sim("--auto", json.dumps(["goto:/frame-test?auto=" + steps]))
        shell = self.start_shell()
        globals_seen = wait_for(lambda: [e for e in self.page_events() if e.get("event") == "globals"], 30)
        self.assertTrue(globals_seen, self.page_events())
        detail = globals_seen[0]["detail"]
        self.assertEqual(detail["top"]["__BRISKO_DESKTOP__"], "object")
        self.assertEqual(detail["frame"]["__BRISKO_DESKTOP__"], "undefined")
        # A link to the till site's own host opens in an engine window without the bridge; one to
        # another host is handed to the system and loads nothing in the shell.
        self.assertTrue(wait_for(lambda: any(
            e.get("page") == "new-window" and e.get("event") == "load" for e in self.page_events()), 30),
            self.page_events())
        time.sleep(2)
        hosts = [r["headers"].get("host", "") for r in self.requests() if r.get("path") == "/new-window"]
        self.assertEqual(hosts, ["127.0.0.1:%d" % SIM_PORT])

        # The window the till opened does not keep the program alive once the till has closed.
        subprocess.run(["wmctrl", "-F", "-c", "Brisko POS"], env=self.env, capture_output=True)
        self.assertEqual(shell.wait(30), 0, self.log())
        self.assertIn("Kassa gesloten.", self.log_messages())


class FullHome(ShellTest):
    """The home folder on a file system that is full: a small tmpfs mounted over it in a mount
    namespace of the shell's own, so that nothing outside sees it and it goes with the shell."""

    FILL = ('mount -t tmpfs -o size=4m,mode=0700 brisko-full-home "$HOME" || exit 97\n'
            'dd if=/dev/zero of="$HOME/fill" bs=64k 2>/dev/null\n'
            '[ "$(df --output=avail "$HOME" | tail -n 1)" -eq 0 ] || exit 98\n'
            'exec "$0" "$@"\n')

    def setUp(self):
        if os.getuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("mounting a file system of the test's own needs root and unshare")
        super().setUp()
        self.write_pairing()
        # The caches go where a desktop session puts them: under the full home.
        self.env["XDG_CACHE_HOME"] = os.path.join(self.home, "cache")

    def start_shell_on_full_home(self, *args):
        shell = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                  self.FILL, os.path.join(BIN, "brisko-pos"), *args],
                                 env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shells.append(shell)
        return shell

    def loads(self, page):
        return [e for e in self.page_events() if e.get("page") == page and e.get("event") == "load"]

    def test_the_till_opens_and_runs_on_a_full_home_disk(self):
        shell = self.start_shell_on_full_home()
        self.assertTrue(wait_for(lambda: self.loads("kassa"), 60), (shell.poll(), self.log()))
        till = wait_for(lambda: self.desktop.window_ids("Brisko POS"), 30)
        self.assertTrue(till, self.desktop.window_names())
        # Painted again after a minimise, and a second window painted beside it.
        self.desktop.xdotool("windowminimize", till[0])
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(till[0])))
        self.assertEqual(self.start_shell().wait(30), 0)
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in self.desktop.window_state(till[0])))
        self.assertEqual(self.start_shell("--klantdisplay").wait(30), 0)
        self.assertTrue(wait_for(lambda: self.loads("klantdisplay"), 60), (shell.poll(), self.log()))
        self.assertIsNone(shell.poll(), self.log())
        self.assertTrue(self.device_service_answers())


class Demo(unittest.TestCase):
    """sim/demo.sh as ./x run starts it, with a stand-in for the shell that says what it got."""

    # The demo gives each of its helpers 120 s to come up; a loaded machine may need much of it.
    DEMO_SECONDS = 300

    STAND_IN = '#!/bin/sh\necho "shell runtime folder: $XDG_RUNTIME_DIR"\n'
    # A shell that restarts itself as the real one does: a new process of the same program,
    # detached from whoever started the first, which then ends. The new one runs until told to stop.
    RESTARTING_STAND_IN = """#!/bin/sh
if [ "$1" = again ]; then
  echo $$ > "$BRISKO_DATA_DIR/again.pid"
  while [ ! -e "$BRISKO_DATA_DIR/stop" ]; do sleep 0.1; done
  exit 0
fi
setsid "$0" again </dev/null >/dev/null 2>&1 &
"""

    def start_demo(self, paired, stand_in, named_data_folder=True, tools=None):
        """The demo with `stand_in` as its shell; `tools` (name: script) come first on its PATH."""
        tmp = tempfile.mkdtemp(prefix="brisko-demo-e2e-")
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        data = os.path.join(tmp, "data")
        os.makedirs(data)
        if paired:
            with open(os.path.join(data, "config.json"), "w", encoding="utf-8") as f:
                json.dump({"store_id": "1001", "token": "tok", "kassa_url": "", "api_url": ""}, f)
        bin_dir = os.path.join(tmp, "bin")
        os.makedirs(bin_dir)
        program = os.path.join(bin_dir, "brisko-pos")
        with open(program, "w", encoding="utf-8") as f:
            f.write(stand_in)
        os.chmod(program, 0o755)
        # A display is named, so that the demo starts no Xvfb of its own.
        env = dict(os.environ, BRISKO_DATA_DIR=data, DISPLAY=":e2e")
        if tools:
            tools_dir = os.path.join(tmp, "tools")
            os.makedirs(tools_dir)
            for name, script in tools.items():
                with open(os.path.join(tools_dir, name), "w", encoding="utf-8") as f:
                    f.write(script)
                os.chmod(os.path.join(tools_dir, name), 0o755)
            env["PATH"] = tools_dir + os.pathsep + env["PATH"]
        if not named_data_folder:
            del env["BRISKO_DATA_DIR"]
            env["TMPDIR"] = data
        demo = subprocess.Popen([os.path.join(ROOT, "sim", "demo.sh"), bin_dir], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
        self.addCleanup(self.stop_demo, demo)
        return demo, data

    def stop_demo(self, demo):
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
        demo.communicate()

    def run_demo(self, paired):
        demo, data = self.start_demo(paired, self.STAND_IN)
        out, err = demo.communicate(timeout=self.DEMO_SECONDS)
        self.assertEqual(demo.returncode, 0, err)
        return out, data

    def test_the_setup_code_is_asked_for_only_on_an_unpaired_pc(self):
        for paired in (False, True):
            with self.subTest(paired=paired):
                out, data = self.run_demo(paired)
                self.assertEqual("type 123456" in out, not paired, out)
                # The demo's shell has a runtime folder of its own, private to its user.
                runtime = os.path.join(data, "run")
                self.assertIn(f"shell runtime folder: {runtime}\n", out)
                self.assertEqual(stat.S_IMODE(os.stat(runtime).st_mode), 0o700)

    def test_without_a_named_data_folder_each_run_makes_one_in_tmpdir_and_keeps_it(self):
        folders = []
        for _ in range(2):
            demo, tmpdir = self.start_demo(False, self.STAND_IN, named_data_folder=False)
            out, err = demo.communicate(timeout=self.DEMO_SECONDS)
            self.assertEqual(demo.returncode, 0, err)
            folder = re.search(r"^Demo data folder: (\S+) ", out, re.M).group(1)
            self.assertEqual(os.path.dirname(folder), tmpdir)
            self.assertIn(f"shell runtime folder: {folder}/run\n", out)
            self.assertTrue(os.path.isdir(folder))
            folders.append(folder)
        self.assertNotEqual(folders[0], folders[1])

    def test_the_demo_lasts_as_long_as_the_shell_that_a_restart_started(self):
        for ending in ("the restarted shell ends", "ctrl+c"):
            with self.subTest(ending=ending):
                demo, data = self.start_demo(True, self.RESTARTING_STAND_IN)
                again = os.path.join(data, "again.pid")
                restarted_one = lambda: os.path.exists(again) and os.path.getsize(again) > 0
                if not wait_for(lambda: restarted_one() or demo.poll() is not None, self.DEMO_SECONDS):
                    self.fail("the demo neither started its shell nor ended")
                if not restarted_one():
                    _, err = demo.communicate()
                    self.fail(f"the demo ended with status {demo.returncode}: {err}")
                with open(again, encoding="utf-8") as f:
                    restarted = int(f.read())
                self.addCleanup(lambda pid=restarted: running(pid) and os.kill(pid, signal.SIGKILL))
                # The first shell has ended; the demo, its display and its simulators stay.
                self.assertFalse(wait_for(lambda: demo.poll() is not None, 10))
                if ending == "ctrl+c":
                    # As a terminal does: to the demo's process group, which the restarted shell
                    # has left. The demo ends and takes the restarted shell with it.
                    os.killpg(demo.pid, signal.SIGINT)
                    demo.communicate(timeout=60)
                    self.assertTrue(wait_for(lambda: not running(restarted), 30))
                else:
                    open(os.path.join(data, "stop"), "w").close()
                    _, err = demo.communicate(timeout=60)
                    self.assertEqual(demo.returncode, 0, err)

    def test_the_demo_waits_for_a_print_system_that_is_slow_to_start(self):
        tmp = tempfile.mkdtemp(prefix="brisko-demo-e2e-gate-")
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        started, go = os.path.join(tmp, "started"), os.path.join(tmp, "go")
        # A scheduler that comes up only when the test lets it.
        slow_cupsd = (f"#!/bin/sh\ntouch '{started}'\nwhile [ ! -e '{go}' ]; do sleep 0.1; done\n"
                      "exec /usr/sbin/cupsd \"$@\"\n")
        demo, data = self.start_demo(True, self.STAND_IN, tools={"cupsd": slow_cupsd})
        self.assertTrue(wait_for(lambda: os.path.exists(started), self.DEMO_SECONDS))
        # Meanwhile the demo neither gives up nor starts the shell without its printers.
        self.assertFalse(wait_for(lambda: demo.poll() is not None, 5))
        open(go, "w").close()
        out, err = demo.communicate(timeout=self.DEMO_SECONDS)
        self.assertEqual(demo.returncode, 0, err)
        self.assertIn(f"shell runtime folder: {data}/run\n", out)

    def test_a_step_that_fails_stops_the_demo_with_a_message(self):
        lpadmin_fails = ("#!/bin/sh\necho 'lpadmin: Unable to connect to server: Bad file descriptor' >&2\n"
                         "exit 1\n")
        cupsd_fails = "#!/bin/sh\necho 'cupsd: Unable to read the configuration file' >&2\nexit 1\n"
        cases = [
            ("the print system takes no printer", {"lpadmin": lpadmin_fails}, False,
             "Demo stopped: the demo's print system did not take the printer Bonprinter: "
             "lpadmin: Unable to connect to server: Bad file descriptor\n"),
            ("the print system ends at once", {"cupsd": cupsd_fails}, False,
             "Demo stopped: the demo's print system (cupsd) ended at its start. It said:\n"
             "cupsd: Unable to read the configuration file\n"),
            ("the maker's-service port is taken", {}, True,
             "Demo stopped: the simulator sim/maker_service.py ended at its start. It said:\n"),
        ]
        for name, tools, port_taken, message in cases:
            with self.subTest(name):
                taken = None
                if port_taken:
                    taken = socket.create_server(("127.0.0.1", SIM_PORT))
                    self.addCleanup(taken.close)
                demo, _ = self.start_demo(True, self.STAND_IN, tools=tools)
                out, err = demo.communicate(timeout=self.DEMO_SECONDS)
                if taken:
                    taken.close()
                self.assertNotEqual(demo.returncode, 0, err)
                self.assertIn(message, err)
                if port_taken:
                    self.assertIn("Address already in use", err)
                # No shell starts on a demo that is not whole.
                self.assertNotIn("shell runtime folder", out)


class MaintenanceServices(ShellTest):
    def setUp(self):
        super().setUp()
        self.write_pairing()
        # What the remote-support set-up leaves behind on Windows: the id after a byte-order mark.
        with open(os.path.join(self.data, "rustdesk_id.txt"), "w", encoding="utf-8") as f:
            f.write("\ufeff123456789\r\n")

    def reports(self):
        return [r for r in self.requests() if r.get("kind") == "ip-sync"]

    def touch_keyboard_value(self):
        return subprocess.run(["gsettings", "get", "org.gnome.desktop.a11y.applications",
                               "screen-keyboard-enabled"], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def test_paired_start_reports_at_once_and_gives_the_till_its_remote_id(self):
        self.assertEqual(self.touch_keyboard_value(), "false")
        started = time.time()
        self.start_shell()
        self.assertTrue(wait_for(self.reports, 30), self.log())
        report = self.reports()[0]
        self.assertLess(report["time"] - started, 20)  # at once, not after ten minutes
        self.assertEqual(report["body"], '{"anydesk_id":"123456789","token":"tok"}')
        self.assertEqual(report["user_agent"], "BriskoPOS/2.0.16")
        self.assertEqual(report["problems"], [])
        self.assertTrue(wait_for(lambda: "IP doorgegeven: {}" in self.log_messages()), self.log())

        ids = wait_for(lambda: [e["detail"] for e in self.page_events()
                                if e.get("page") == "kassa" and e.get("event") == "remote-id"], 30)
        self.assertEqual(ids, ["123456789"], self.page_events())
        # Set before the command line opened the till, so by now for certain.
        self.assertEqual(self.touch_keyboard_value(), "true")
        self.assertNotIn("Kon schermtoetsenbord-instelling niet zetten", self.log_messages())

    def test_about_box_shows_the_remote_support_id(self):
        self.start_shell("--achtergrond")
        self.desktop.choose_from_tray(ABOUT)
        box = wait_for(lambda: next((b for b in self.desktop.boxes() if b[1] == "Over Brisko POS"),
                                    None), 30)
        self.assertTrue(box, self.desktop.clients())
        window, _, (x, y, width, _) = box
        self.assertTrue(wait_for(lambda: self.desktop.active_window() == window, 30),
                        self.desktop.clients())
        # The box's text can be selected: select it all and copy it.
        self.desktop.xdotool("mousemove", str(x + width // 2), str(y + 50), "click", "--repeat", "3", "1")
        time.sleep(0.3)
        self.desktop.xdotool("key", "ctrl+a")
        self.desktop.xdotool("key", "ctrl+c")
        text = wait_for(lambda: "ID hulp op afstand" in self.desktop.clipboard() and self.desktop.clipboard(), 10)
        self.assertIn("\nZaak: 1001\nID hulp op afstand: 123456789\n", text or "")
        self.desktop.xdotool("key", "Return")


class QuietStart(ShellTest):
    """What the terminal that started the shell shows: not the browser engine's chatter."""

    SETTINGS_REPORT = "Init Parameters:"
    # The engine's own log lines: [process:thread:date/time:LEVEL:file(line)] text
    ENGINE_LOG_LINE = re.compile(r"^\[\d+:\d+:\d+/\d+\.\d+:[A-Z]+:", re.M)

    def start_and_close(self, **env):
        """Standard error of a till start, once the till has opened and closed again."""
        with open(os.path.join(self.tmp, "stderr.txt"), "w+", encoding="utf-8") as err:
            shell = subprocess.Popen([os.path.join(BIN, "brisko-pos")], env=dict(self.env, **env),
                                     stdout=subprocess.DEVNULL, stderr=err)
            self.shells.append(shell)
            self.assertTrue(wait_for(lambda: self.log_messages().count("Kassa geopend.") == 1, 60),
                            self.log())
            self.assertTrue(wait_for(lambda: "/" in [r["target"] for r in self.requests()
                                                      if r.get("kind") == "page"], 60), self.requests())
            subprocess.run(["wmctrl", "-F", "-c", "Brisko POS"], env=self.env, capture_output=True)
            self.assertEqual(shell.wait(60), 0)
            err.seek(0)
            text = err.read()
        os.remove(os.path.join(self.data, "log.txt"))
        return text

    def test_the_engine_keeps_its_settings_and_log_lines_to_itself_unless_asked(self):
        self.write_pairing()
        text = self.start_and_close()
        self.assertNotIn(self.SETTINGS_REPORT, text)
        self.assertIsNone(self.ENGINE_LOG_LINE.search(text), text)
        # Whoever looks into the engine gets its report back with Qt's logging rules.
        text = self.start_and_close(QT_LOGGING_RULES="qt.webenginecontext.info=true")
        self.assertIn(self.SETTINGS_REPORT, text)


# Tray menu entries, as the keys that pick them.
ABOUT = ["Down"] * 9 + ["Return"]
UPDATE = ["Down"] * 7 + ["Return"]
REMOTE_HELP = ["Down"] * 6 + ["Return"]
PRINT_WINDOW = ["Down"] * 5 + ["Right", "Down", "Down", "Return"]  # "Altijd printvenster"
PRINT_AUTO = ["Down"] * 5 + ["Right", "Return"]
QUIT = ["Down"] * 10 + ["Return"]

QUESTION = "Brisko POS"  # the restart question after a print-mode change
UPDATES = "Updates"  # up to date: the simulator offers nothing newer
HELP = "Hulp op afstand"  # no remote-help program here
OVER = "Over Brisko POS"


class TrayBoxes(ShellTest):
    """Boxes opened from the tray while another is open: each can be answered, its answer takes
    effect, and the till takes the operator's input again once they have gone."""

    def setUp(self):
        super().setUp()
        self.write_pairing()
        self.env["PATH"] = "/usr/bin:/bin"  # no remote-help program on it
        self.addCleanup(self.stop_restarted_shells)

    def stop_restarted_shells(self):
        """A restart's new shell is no child of the test: it is found by its data folder."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) in [shell.pid for shell in self.shells]:
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    ours = f"BRISKO_DATA_DIR={self.data}".encode() in f.read().split(b"\0")
                if ours and os.readlink(f"/proc/{pid}/exe").endswith("/brisko-pos"):
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass

    def start_till(self):
        shell = self.start_shell()
        self.assertTrue(wait_for(lambda: self.log_messages().count("Kassa geopend.") == 1
                                 or shell.poll() is not None, 60), self.log())
        self.assertIsNone(shell.poll(), self.log())
        self.assertTrue(wait_for(lambda: self.page_loads() == 1, 30), self.page_events())
        return shell

    def page_loads(self):
        return sum(e.get("page") == "kassa" and e.get("event") == "load" for e in self.page_events())

    def box_titles(self):
        return [title for _, title, _ in self.desktop.boxes()]

    def answer(self, title, how):
        """Answers the box on screen, which has the focus, as the operator would."""
        box = wait_for(lambda: next((b for b in self.desktop.boxes() if b[1] == title), None), 60)
        self.assertTrue(box, f"no box {title!r}: {self.box_titles()}")
        window, _, (x, y, width, height) = box
        self.assertTrue(wait_for(lambda: self.desktop.active_window() == window, 30),
                        f"{title!r} has no focus: {self.desktop.clients()}")
        if how == "click":  # the only button (OK), at the bottom right
            self.desktop.xdotool("mousemove", str(x + width - 45), str(y + height - 23), "click", "1")
        elif how == "close":
            subprocess.run(["wmctrl", "-i", "-c", str(window)], env=self.env, capture_output=True)
        else:
            self.desktop.xdotool("key", how)
        self.assertTrue(wait_for(lambda: window not in [b[0] for b in self.desktop.boxes()], 30),
                        f"{title!r} stayed after {how}")

    def assert_the_till_takes_input(self):
        clicks = lambda: sum(e.get("page") == "kassa" and e.get("event") == "mousedown"
                             for e in self.page_events())
        saved = lambda: sum(m.startswith("PDF opgeslagen: ") for m in self.log_messages())
        before = (clicks(), saved())
        self.desktop.xdotool("mousemove", "900", "600", "click", "1")
        self.assertTrue(wait_for(lambda: clicks() == before[0] + 1, 30), "the click did not arrive")
        self.desktop.xdotool("key", "ctrl+s")
        self.assertTrue(wait_for(lambda: saved() == before[1] + 1, 30), self.log())

    def test_boxes_opened_while_one_is_open_are_each_answered_and_the_till_takes_input_again(self):
        # The entries chosen one after the other, the first one's box open from then on; the
        # boxes that come, each with the operator's answer. A choice on the event-loop thread
        # while a box is open brings that box to the front; the boxes of the update check and of
        # remote help (worker threads) wait for their turn.
        cases = [
            ([ABOUT, ABOUT], {OVER: "Return"}),
            ([ABOUT] * 30, {OVER: "click"}),
            ([ABOUT, UPDATE], {OVER: "Escape", UPDATES: "click"}),
            ([UPDATE, ABOUT], {UPDATES: "close"}),
            ([REMOTE_HELP, ABOUT], {HELP: "Return"}),
            ([ABOUT, REMOTE_HELP], {OVER: "close", HELP: "Escape"}),
            ([UPDATE, REMOTE_HELP, ABOUT, UPDATE], {UPDATES: "Return", HELP: "click"}),
            ([PRINT_WINDOW, ABOUT, UPDATE], {QUESTION: "Escape", UPDATES: "Return"}),  # No
            ([ABOUT, PRINT_AUTO], {OVER: "Return"}),  # stored; the question waits for no box
            ([PRINT_WINDOW, PRINT_AUTO], {QUESTION: "close"}),
        ]
        shell = self.start_till()
        for choices, answers in cases:
            with self.subTest(choices=len(choices), boxes=list(answers)):
                self.assertEqual(self.box_titles(), [])
                self.desktop.choose_from_tray(choices[0])
                first = list(answers)[0]
                self.assertTrue(wait_for(lambda: first in self.box_titles(), 60), self.box_titles())
                for choice in choices[1:]:
                    self.desktop.choose_from_tray(choice)
                answered = set()
                while answered != set(answers):
                    shown = wait_for(lambda: [t for t in self.box_titles() if t not in answered], 60)
                    self.assertEqual(len(shown or []), 1, f"{self.box_titles()} after {answered}")
                    self.assertIn(shown[0], answers)
                    self.answer(shown[0], answers[shown[0]])
                    answered.add(shown[0])
                self.assert_the_till_takes_input()
                self.assertEqual(self.box_titles(), [])
        self.assertIsNone(shell.poll())
        self.assertEqual(self.log_messages().count("Kassa geopend."), 1)  # nothing restarted
        self.assertEqual([m for m in self.log_messages() if m.startswith("Printinstelling: ")],
                         ["Printinstelling: venster", "Printinstelling: auto"] * 2)

    def test_yes_to_the_restart_question_restarts_while_other_choices_came_meanwhile(self):
        shell = self.start_till()
        self.desktop.choose_from_tray(PRINT_WINDOW)
        self.assertTrue(wait_for(lambda: self.box_titles() == [QUESTION], 60), self.box_titles())
        for choice in (PRINT_AUTO, ABOUT, UPDATE, ABOUT):
            self.desktop.choose_from_tray(choice)
        self.answer(QUESTION, "Return")  # Yes is the default button
        self.assertEqual(shell.wait(30), 0, self.log())
        # The new shell takes the mode chosen last, and opens the till as the first one did.
        self.assertTrue(wait_for(lambda: self.log_messages().count("Kassa geopend.") == 2, 60), self.log())
        starts = [m for m in self.log_messages() if m.startswith("Printen: ")]
        self.assertEqual(len(starts), 2, self.log())
        self.assertIn("(instelling auto,", starts[1])
        self.assertTrue(wait_for(lambda: self.page_loads() == 2, 30), self.page_events())
        self.assertEqual(self.box_titles(), [])
        self.assert_the_till_takes_input()


class TwoMonitors(ShellTest):
    """One screen split by RandR into two monitors side by side, narrower than the till's own
    size; the left one is the primary."""

    LEFT = (0, 0, 800, 1000)
    RIGHT = (800, 0, 800, 1000)

    def desktop_settings(self):
        return {"screen": "1600x1000", "monitors": [("links", self.LEFT), ("rechts", self.RIGHT)]}

    def setUp(self):
        super().setUp()
        self.write_pairing()

    def layout(self):
        """What the operator sees: the window in front on each monitor, and the one with the focus."""
        clients = self.desktop.clients()
        active = self.desktop.active_window()
        return {"links": self.desktop.in_front(self.LEFT), "rechts": self.desktop.in_front(self.RIGHT),
                "focus": next((name for window, name, _ in clients if window == active), None)}

    def assert_the_till_takes_keys(self):
        saved = lambda: sum(m.startswith("PDF opgeslagen: ") for m in self.log_messages())
        before = saved()
        self.desktop.xdotool("key", "ctrl+s")  # to whichever window has the focus
        self.assertTrue(wait_for(lambda: saved() == before + 1, 30), self.log())

    def test_the_till_stays_in_front_on_the_primary_monitor_as_the_second_goes_and_comes(self):
        self.start_shell()
        both = {"links": ("Brisko POS", self.LEFT), "rechts": ("Brisko Klantdisplay", self.RIGHT),
                "focus": "Brisko POS"}
        self.assertTrue(wait_for(lambda: self.layout() == both, 60), self.layout())
        self.assertTrue(wait_for(lambda: any(e.get("page") == "kassa" and e.get("event") == "load"
                                             for e in self.page_events()), 30))
        self.assert_the_till_takes_keys()

        # The right half of the screen now belongs to no monitor: what is there is not looked at.
        self.desktop.remove_monitor("rechts")
        till_only = lambda: {k: v for k, v in self.layout().items() if k != "rechts"}
        self.assertTrue(wait_for(lambda: till_only() == {"links": ("Brisko POS", self.LEFT),
                                                         "focus": "Brisko POS"}, 30), self.layout())
        self.assert_the_till_takes_keys()

        self.desktop.set_monitor("rechts", self.RIGHT)
        self.assertTrue(wait_for(lambda: self.layout() == both, 30), self.layout())
        self.assert_the_till_takes_keys()


def run_in_own_network():
    """Runs this file again in a network namespace of its own where one can be made (as root): the
    demo build's fixed ports are then this run's alone, so a demo or another run on the machine
    neither breaks it nor hears from it. Elsewhere the run shares the machine's loopback."""
    if os.environ.get("BRISKO_E2E_OWN_NETWORK") or os.getuid() != 0:
        return
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        return
    command = ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"]
    if subprocess.run(command + ["true"], capture_output=True).returncode != 0:
        return  # a container that may not make namespaces
    env = dict(os.environ, BRISKO_E2E_OWN_NETWORK="1")
    os.execvpe("unshare", command + [sys.executable] + sys.argv, env)


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.exit("usage: shell_e2e_test.py BIN_DIR")
    run_in_own_network()
    BIN = sys.argv.pop(1)
    for tool in ("Xvfb", "openbox", "xdotool", "wmctrl", "trayer", "xwininfo", "xprop", "xclip",
                 "gsettings", "xrandr"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run ./x setup")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
