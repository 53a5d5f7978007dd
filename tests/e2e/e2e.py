#!/usr/bin/python3
"""End-to-end suite: drives the built vantorel executable as a user does, through the
accessibility tree (AT-SPI) under Xvfb, with simulated clients. No test hooks in the program.

The outer run starts Xvfb on a free display and re-runs this script inside its own D-Bus
session (--inner), where the program and the accessibility registry meet.
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from boincclient import PASSWORD as BOINC_PASSWORD
from boincclient import BoincClient, free_port, port_in_use, this_computers_address
from smbserver import SmbServer
from xdisplay import (close_window, largest_window, start_tray, start_xvfb, stop_xvfb, viewable,
                      visible_windows)

TIMEOUT = 20.0


def outer(args):
    xvfb, display = start_xvfb()
    try:
        if display is None:
            print("Xvfb did not start")
            return 1
        inner = subprocess.run(
            ["dbus-run-session", "--", "/usr/bin/python3", "-B", os.path.abspath(__file__),
             "--inner", "--vantorel", args.vantorel, "--simulator", args.simulator,
             "--boinc-task", args.boinc_task],
            env=dict(os.environ, DISPLAY=display), timeout=230)
        return inner.returncode
    finally:
        stop_xvfb(xvfb)


class Failure(Exception):
    pass


def poll(what, probe, timeout=TIMEOUT):
    """Returns probe()'s first true result, retrying until timeout."""
    end = time.time() + timeout
    last_error = None
    while time.time() < end:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # the tree changes under us while the program works
            last_error = error
        time.sleep(0.15)
    raise Failure(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


class App:
    """One running vantorel and its accessibility tree."""

    def __init__(self, binary, config_home):
        import pyatspi
        self.pyatspi = pyatspi
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_CONFIG_HOME=config_home,
                   XDG_DATA_HOME=config_home + "-data",
                   QT_QPA_PLATFORM="xcb")
        env.pop("QT_ACCESSIBILITY", None)
        self.process = subprocess.Popen([binary], env=env)
        self.root = poll("the program on the accessibility bus", self._find_app, 30)

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Vantorel":
                if app.get_process_id() == self.process.pid:
                    return app
        return None

    def find(self, role, name=None, within=None, pattern=None):
        def walk(node, depth):
            if node is None or depth > 30:
                return None
            if node.getRoleName() == role and (name is None or node.name == name) and \
                    (pattern is None or re.fullmatch(pattern, node.name or "")):
                return node
            for i in range(node.childCount):
                found = walk(node.getChildAtIndex(i), depth + 1)
                if found is not None:
                    return found
            return None
        return walk(within or self.root, 0)

    def wait_for(self, role, name=None, within=None, pattern=None, timeout=TIMEOUT):
        label = name or pattern or ""
        return poll(f"{role} '{label}'",
                    lambda: self.find(role, name, within, pattern), timeout)

    def press(self, role, name, within=None):
        def pressed():
            node = self.find(role, name, within)
            if node is None:
                return False
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    return action.doAction(i)
            return False
        poll(f"pressing {role} '{name}'", pressed)

    def window(self, title):
        def top():
            for i in range(self.root.childCount):
                child = self.root.getChildAtIndex(i)
                if child is not None and child.name == title:
                    return child
            return None
        return poll(f"window '{title}'", top)

    def set_text(self, node, text):
        editable = node.queryEditableText()
        editable.setTextContents(text)

    def filter(self, window, text):
        """Gives the search window's Filter dialog text, and OK."""
        self.press("push button", "Filter", window)
        dialog = self.window("Filter")
        self.set_text(self.wait_for("text", None, dialog), text)
        self.press("push button", "OK", dialog)

    def status(self, prefix):
        bar = self.wait_for("status bar")
        return self.wait_for("label", within=bar, pattern=re.escape(prefix) + ".*").name

    def cell(self, row, column):
        table = self.wait_for("table", "Client table").queryTable()
        return table.getAccessibleAt(row, column).name

    def answer_message(self, expected):
        box = poll("a message box", lambda: next(
            (self.root.getChildAtIndex(i) for i in range(self.root.childCount)
             if self.root.getChildAtIndex(i) is not None
             and self.root.getChildAtIndex(i).getRoleName() in ("dialog", "alert")
             and self.find("label", expected, self.root.getChildAtIndex(i)) is not None), None))
        self.press("push button", "OK", box)

    def exit(self):
        self.press("push button", "Exit")
        poll("the program to end", lambda: self.process.poll() is not None, 15)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def inner(args):
    work = tempfile.mkdtemp(prefix="vantorel-e2e.")
    config = os.path.join(work, "config")
    clients = os.path.join(work, "clients")
    simulator = subprocess.Popen([args.simulator, clients, "2", "--speeds", "6,9",
                                  "--accelerate", "120", "--interval", "300"])
    apps = []
    boincs = []
    typed_ports = []
    servers = []
    mounts = []
    results = []

    def case(name, body):
        started = time.time()
        try:
            body()
            results.append((name, None))
            print(f"PASS {name} ({time.time() - started:.1f} s)", flush=True)
        except Exception as error:
            results.append((name, error))
            print(f"FAIL {name}: {error}", flush=True)
            raise

    try:
        poll("the simulated clients", lambda: all(
            os.path.exists(os.path.join(clients, f"client{n}", "state.sah")) for n in (1, 2)))
        app = App(args.vantorel, config)
        apps.append(app)

        def first_start():
            tabs = app.wait_for("page tab list")
            assert tabs.name == "About", f"opens on {tabs.name!r}"
            assert app.status("Clients:") == "Clients: 0"

        def add_two_clients():
            app.press("page tab", "SETI Clients")
            # The first through Browse and the file dialog, the second typed.
            app.press("push button", "Add Client")
            app.press("push button", "Browse…", app.window("Add Client"))
            dialog = app.window("Open")
            field = app.wait_for("text", "File name:", dialog)
            app.set_text(field, os.path.join(clients, "client1", "state.sah"))
            app.press("push button", "Open", dialog)
            poll("Clients: 1", lambda: app.status("Clients:") == "Clients: 1")
            app.press("push button", "Add Client")
            dialog = app.window("Add Client")
            app.set_text(app.wait_for("text", "Location", dialog), os.path.join(clients, "client2"))
            app.press("push button", "OK", dialog)
            poll("Clients: 2", lambda: app.status("Clients:") == "Clients: 2")
            assert app.cell(0, 1) == "Client 1" and app.cell(1, 1) == "Client 1 1"

        def progress_appears_and_changes():
            app.press("push button", "ReSample")
            first = poll("progress and hours on the grid", lambda: (
                re.fullmatch(r"\d+%", app.cell(0, 2)) and re.fullmatch(r"\d+:\d\d", app.cell(0, 3))
                and (app.cell(0, 2), app.cell(0, 3))))

            def changed():
                app.press("push button", "ReSample")
                time.sleep(0.5)
                now = (app.cell(0, 2), app.cell(0, 3))
                return now != first and now
            poll("the figures to move", changed)

        def pages_show_the_clients():
            app.press("page tab", "By Time")
            app.wait_for("label", "Client 1 1")
            app.wait_for("label", pattern=r" *\d+\.\d\d hours \|")
            app.press("page tab", "Total Work")
            app.wait_for("label", "Percent that each client participates in one work unit")
            total = app.status("Total WU/hour:")
            assert float(total.split(":")[1]) > 0, total

        def duplicate_name_is_refused():
            app.press("page tab", "SETI Clients")
            app.press("push button", "Edit Client")  # the last client added is current
            dialog = app.window("Edit Client Name")
            name = app.wait_for("text", "Name", dialog)
            app.set_text(name, "client 1")
            app.press("push button", "OK", dialog)
            app.answer_message("Name already used - not changed.")
            poll("the name unchanged", lambda: app.cell(1, 1) == "Client 1 1")

        def delete_one():
            app.press("push button", "Delete Client")
            poll("Clients: 1", lambda: app.status("Clients:") == "Clients: 1")
            assert app.cell(0, 1) == "Client 1"

        def stopped_client_shows_stalled():
            app.press("push button", "ReSample")
            poll("a working client", lambda: app.cell(0, 0) == "Working")
            simulator.send_signal(signal.SIGTERM)
            simulator.wait(10)
            app.press("page tab", "Options")
            slider = app.wait_for("slider", "Stall time")
            slider.queryValue().currentValue = 0
            app.wait_for("label", "0 Minutes")
            app.press("page tab", "SETI Clients")

            def stalled():
                app.press("push button", "ReSample")
                time.sleep(0.3)
                return app.cell(0, 0) == "Needs attention"
            poll("the stopped client to show stalled", stalled)

        def restart_brings_back_clients_and_options():
            app.exit()
            again = App(args.vantorel, config)
            apps.append(again)
            poll("Clients: 1", lambda: again.status("Clients:") == "Clients: 1")
            assert again.cell(0, 1) == "Client 1"
            again.wait_for("label", "0 Minutes")
            again.exit()

        def sigterm_while_the_history_is_held():
            # Another program holds the history file, as a backup tool may: the passes wait,
            # the History page says so, and SIGTERM still ends the program at once.
            held = App(args.vantorel, config)
            apps.append(held)
            poll("Clients: 1", lambda: held.status("Clients:") == "Clients: 1")
            history = poll("the history file", lambda: next(
                (os.path.join(d, "history.sqlite") for d, _, files in os.walk(config + "-data")
                 if "history.sqlite" in files), None))
            holder = subprocess.Popen(
                [sys.executable, "-c", "import sqlite3, sys, time\n"
                 "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                 "db.execute('BEGIN EXCLUSIVE')\nprint('held', flush=True)\ntime.sleep(300)\n",
                 history], stdout=subprocess.PIPE, text=True)
            try:
                assert holder.stdout.readline().strip() == "held", "the file could not be held"
                held.press("page tab", "History")
                held.press("push button", "ReSample")
                held.wait_for("label", pattern=r"The history cannot be written now.*")
                started = time.time()
                held.process.send_signal(signal.SIGTERM)
                poll("the program to end on SIGTERM", lambda: held.process.poll() is not None, 5)
                print(f"     ended {time.time() - started:.2f} s after SIGTERM", flush=True)
            finally:
                holder.kill()
                holder.wait()

        def keyboard_alone():
            kb = App(args.vantorel, config)
            apps.append(kb)
            poll("Clients: 1", lambda: kb.status("Clients:") == "Clients: 1")
            states = kb.pyatspi

            def keys(*names):
                # To whichever window has the keyboard, as a user's keys go.
                for name in names:
                    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
                    time.sleep(0.2)

            def focused(role, name):
                node = kb.find(role, name)
                return node is not None and node.getState().contains(states.STATE_FOCUSED)

            def main_window_takes_keyboard():
                # There is no window manager under the test's display: the main window is given
                # the keyboard as a desktop gives it at start and when a dialog closes.
                subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(kb.process.pid), "--name", "^Vantorel$", "windowfocus",
                                "--sync"], check=True, capture_output=True)

            main_window_takes_keyboard()
            keys("alt+c")
            poll("the SETI Clients page", lambda: kb.wait_for("page tab list").name == "SETI Clients")
            # Tab runs through the grid's cells and on to the buttons beside it.
            for _ in range(12):
                if focused("push button", "Add Client"):
                    break
                keys("Tab")
            poll("Add Client focused", lambda: focused("push button", "Add Client"), 5)
            keys("space")
            # The location takes the typing at once; Alt+B opens the file dialog.
            dialog = kb.window("Add Client")
            poll("the location focused", lambda: focused("text", "Location"), 5)
            keys("alt+b")
            files = kb.window("Open")
            keys("Escape")
            poll("the file dialog to close", lambda: not files.getState().contains(
                states.STATE_SHOWING))
            keys("Escape")
            poll("the Add Client dialog to close", lambda: not dialog.getState().contains(
                states.STATE_SHOWING))
            main_window_takes_keyboard()
            samples = kb.status("Samples:")
            keys("alt+r")
            poll("a pass from the keyboard", lambda: kb.status("Samples:") != samples)
            keys("alt+o", "alt+l")
            kb.wait_for("push button", "Real Time")
            keys("alt+i")
            kb.wait_for("push button", "CPU Time")
            keys("alt+x")
            poll("the program to end", lambda: kb.process.poll() is not None, 15)

        def search_lists_a_named_server_and_filters():
            if not SmbServer.available():
                raise Failure("smbd is not installed")
            server = SmbServer(os.path.join(work, "smb"), ["farm", "seti"])
            servers.append(server)
            if not server.start():
                raise Failure("smbd did not start")
            named = f"127.0.0.1:{server.port}"
            settings = os.path.join(config, "Quillmarsh", "Vantorel.conf")
            with open(settings) as stored:
                text = stored.read()
            with open(settings, "w") as stored:
                stored.write(text.replace("[General]\n", f"[General]\nSearchServers={named}\n", 1))
            third = App(args.vantorel, config)
            apps.append(third)
            third.press("page tab", "SETI Clients")
            third.press("push button", "Search")
            window = third.window("SearchForm")
            share = third.wait_for("table cell", f"smb://{named}/seti", window)
            third.wait_for("table cell", f"smb://{named}/farm", window)
            third.filter(window, "SETI")
            states = third.pyatspi

            def ticks(name):
                node = third.find("table cell", name, window)
                state = node.getState()
                if state.contains(states.STATE_CHECKED):
                    return "checked"
                mixed = state.contains(states.STATE_INDETERMINATE) or \
                    node.description == "Partly ticked"
                return "mixed" if mixed else "clear"
            poll("the filter's ticks", lambda: ticks(f"smb://{named}/seti") == "checked")
            assert share is not None
            assert ticks(f"smb://{named}/farm") == "clear", ticks(f"smb://{named}/farm")
            assert ticks(f"smb://{named}") == "mixed", ticks(f"smb://{named}")
            assert ticks("Network Neighborhood") == "mixed", ticks("Network Neighborhood")
            third.press("push button", "Cancel", window)
            third.exit()

        def search_finds_clients_on_a_disk_and_a_share():
            # A file system of its own, as a second disk would be.
            image = os.path.join(work, "disk.img")
            disk = os.path.join(work, "seti-disk")
            os.makedirs(disk)
            subprocess.run(["truncate", "-s", "32M", image], check=True)
            subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
            if subprocess.run(["mount", "-o", "loop", image, disk]).returncode != 0:
                raise Failure("cannot loop-mount a disk image here (needs root and loop devices)")
            mounts.append(disk)
            state = os.path.join(clients, "client1", "state.sah")
            share = os.path.join(servers[0].dir, "shares", "seti")
            wanted = [os.path.join(disk, "plain"), os.path.join(disk, ".hidden", "seti"),
                      os.path.join(disk, "a", "b", "c", "d", "e", "f"),
                      os.path.join(share, "client")]
            for directory in wanted:
                os.makedirs(directory, exist_ok=True)
                open(os.path.join(directory, "user_info.sah"), "w").close()
                shutil.copy(state, directory)
            # Decoys: a directory of the file's name, another letter case, another name.
            os.makedirs(os.path.join(disk, "decoy", "user_info.sah"))
            open(os.path.join(disk, "decoy", "USER_INFO.SAH"), "w").close()
            open(os.path.join(disk, "decoy", "user_info.sah.bak"), "w").close()
            named = f"127.0.0.1:{servers[0].port}"
            # The share's guest account must reach its folder through the scratch folder.
            os.chmod(work, 0o755)

            app4 = App(args.vantorel, config)
            apps.append(app4)
            app4.press("page tab", "SETI Clients")
            poll("Clients: 1", lambda: app4.status("Clients:") == "Clients: 1")

            main_window = app4.window("Vantorel")

            def open_search(filter_text, wanted):
                app4.press("push button", "Search", main_window)
                window = app4.window("SearchForm")
                for caption in wanted:
                    app4.wait_for("table cell", caption, window)
                app4.filter(window, filter_text)
                return window

            window = open_search("SETI", [disk + "/", f"smb://{named}/seti"])
            app4.press("push button", "Search", window)
            try:
                poll("Seti(s) Found: 4", lambda: app4.find(
                    "label", "Seti(s) Found: 4", window) is not None, 30)
            except Failure:
                found = app4.find("label", None, window, pattern=r"Seti\(s\) Found: .*")
                raise Failure(f"the search shows {found.name if found else 'nothing'}")
            app4.press("push button", "Show Seti(s)", window)
            app4.answer_message("Found: 4 Seti Clients")
            app4.press("push button", "OK", window)
            poll("Clients: 5", lambda: app4.status("Clients:") == "Clients: 5")
            app4.press("push button", "ReSample")
            poll("every found client sampled", lambda: all(
                re.fullmatch(r"\d+%", app4.cell(row, 2)) for row in range(5)), 30)

            # Closed in the middle of a run, then shown again: ready for the next search.
            window = open_search("SETI-DISK", [disk + "/"])
            app4.press("push button", "Search", window)
            app4.press("push button", "Cancel", window)
            poll("the search window to close", lambda: not window.getState().contains(
                app4.pyatspi.STATE_SHOWING))
            app4.press("push button", "Search", main_window)
            window = app4.window("SearchForm")
            poll("Search ready again", lambda: app4.find("push button", "Search", window)
                 .getState().contains(app4.pyatspi.STATE_ENABLED) and not app4.find(
                     "push button", "Stop Search", window).getState().contains(
                     app4.pyatspi.STATE_ENABLED))
            app4.press("push button", "Cancel", window)
            assert app4.status("Clients:") == "Clients: 5"
            app4.exit()

        def search_adds_a_boinc_clients_busy_slot():
            if not args.boinc_task or not shutil.which("boinc") or port_in_use(31416):
                print("SKIP: no BOINC client to run here, or its port is taken", flush=True)
                return
            boinc_dir = os.path.join(work, "boinc")
            os.makedirs(boinc_dir)
            boinc = BoincClient(boinc_dir, args.boinc_task, 3)
            boincs.append(boinc)
            if not boinc.start():
                raise Failure("the BOINC client did not start")
            host = socket.gethostname()
            app5 = App(args.vantorel, os.path.join(work, "config-boinc"))
            apps.append(app5)
            main_window = app5.window("Vantorel")
            app5.press("page tab", "SETI Clients")
            # The client runs its first task once it has looked at its work: a slot is busy.
            poll("a busy slot", lambda: os.path.exists(
                os.path.join(boinc_dir, "slots", "0", "boinc_task_state.xml")), 30)
            app5.press("push button", "Search", main_window)
            window = app5.window("SearchForm")
            app5.wait_for("table cell", "BOINC clients", window)
            app5.wait_for("table cell", host, window)
            app5.filter(window, "BOINC clients")
            app5.press("push button", "Search", window)
            poll("Seti(s) Found: 1", lambda: app5.find(
                "label", "Seti(s) Found: 1", window) is not None, 30)
            app5.press("push button", "OK", window)
            poll("Clients: 1", lambda: app5.status("Clients:") == "Clients: 1")
            # The computer, and below it each of its tasks in its state.
            assert app5.cell(0, 1) == host, app5.cell(0, 1)
            poll("a working computer", lambda: app5.cell(0, 0) == "Working", 30)
            poll("its three tasks", lambda: all(
                app5.cell(row, 1).startswith("task") for row in (1, 2, 3)), 30)
            states = [app5.cell(row, 5) for row in (1, 2, 3)]
            assert sum(s.startswith("Running (slot ") for s in states) == 1, states
            poll("the running task's progress", lambda: any(
                re.fullmatch(r"\d+%", app5.cell(row, 2)) for row in (1, 2, 3)), 30)
            boinc.kill()

            def failed():
                app5.press("push button", "ReSample")
                time.sleep(0.3)
                return app5.cell(0, 0) == "Not answering"
            poll("the killed client to show not answering", failed)
            app5.exit()

        def add_boinc_computers_by_typing_their_address():
            if not args.boinc_task or not shutil.which("boinc"):
                print("SKIP: no BOINC client to run here", flush=True)
                return
            ports = [free_port() for _ in range(3)]
            typed_ports[:] = ports
            for n, port in enumerate(ports):
                boinc_dir = os.path.join(work, f"boinc-typed-{n}")
                os.makedirs(boinc_dir)
                boinc = BoincClient(boinc_dir, args.boinc_task, 0, port=port, remote=(n == 0))
                boincs.append(boinc)
                if not boinc.start():
                    raise Failure("a BOINC client did not start")
            app7 = App(args.vantorel, os.path.join(work, "config-typed"))
            apps.append(app7)
            app7.press("page tab", "SETI Clients")

            def add(typed):
                # The dialog of the last time is gone first: its place in the tree lingers.
                poll("no Add Client dialog", lambda: not any(
                    app7.root.getChildAtIndex(i) is not None
                    and app7.root.getChildAtIndex(i).name == "Add Client"
                    for i in range(app7.root.childCount)))
                app7.press("push button", "Add Client")
                dialog = app7.window("Add Client")
                app7.set_text(app7.wait_for("text", "Location", dialog), typed)
                app7.press("push button", "OK", dialog)
                return dialog
            # Three computers on one address: four actions each (Add Client, the location, OK).
            for n, port in enumerate(ports):
                add(f"127.0.0.1:{port}")
                poll(f"Clients: {n + 1}", lambda: app7.status("Clients:") == f"Clients: {n + 1}")
            host = socket.gethostname()
            names = [host] + [f"{host}:{port}" for port in ports[1:]]
            assert [app7.cell(row, 1) for row in range(3)] == names, \
                [app7.cell(row, 1) for row in range(3)]
            assert [app7.cell(row, 6) for row in range(3)] == names, \
                [app7.cell(row, 6) for row in range(3)]
            # Nothing there, said in the dialog, which stays for another try.
            silent = free_port()
            dialog = add(f"127.0.0.1:{silent}")
            app7.wait_for("label", f"Nothing answers at 127.0.0.1:{silent}: no BOINC client "
                          "listens there, or the way to it is closed.", dialog)
            app7.press("push button", "Cancel", dialog)
            # Another computer's client asks for its password; a wrong one is said in words.
            address = this_computers_address()
            if address:
                remote = f"{address}:{ports[0]}"
                dialog = add(remote)
                # Over the dialog the user is in.
                login = app7.wait_for("dialog", "BOINC Login")
                app7.set_text(app7.wait_for("password text", None, login), "typo")
                app7.press("push button", "OK", login)
                app7.wait_for("label", f"Wrong password for the BOINC client at {remote}.",
                              dialog)
                app7.press("push button", "OK", dialog)
                login = app7.wait_for("dialog", "BOINC Login")
                app7.set_text(app7.wait_for("password text", None, login), BOINC_PASSWORD)
                app7.press("push button", "OK", login)
                poll("Clients: 4", lambda: app7.status("Clients:") == "Clients: 4")
            app7.exit()

        def search_finds_a_boinc_client_on_a_named_port():
            if not typed_ports:
                print("SKIP: no BOINC client to run here", flush=True)
                return
            named = f"127.0.0.1:{typed_ports[1]}"
            config8 = os.path.join(work, "config-named")
            os.makedirs(os.path.join(config8, "Quillmarsh"))
            with open(os.path.join(config8, "Quillmarsh", "Vantorel.conf"), "w") as stored:
                stored.write(f"[General]\nSearchServers={named}\n")
            app8 = App(args.vantorel, config8)
            apps.append(app8)
            app8.press("page tab", "SETI Clients")
            app8.press("push button", "Search")
            window = app8.window("SearchForm")
            # Shown as what answers there: a BOINC client, and no share server that fails.
            app8.wait_for("table cell", named, window)
            app8.filter(window, "127.0.0.1")
            app8.press("push button", "Search", window)
            poll("Seti(s) Found: 1", lambda: app8.find(
                "label", "Seti(s) Found: 1", window) is not None, 30)
            assert app8.find("table cell", f"smb://{named}", window) is None, "a share server"
            showing = app8.pyatspi.STATE_SHOWING
            alerts = [child.name for child in (app8.root.getChildAtIndex(i)
                                               for i in range(app8.root.childCount))
                      if child is not None and child.getRoleName() in ("alert", "dialog")
                      and child.getState().contains(showing)]
            assert alerts == ["SearchForm"], alerts
            app8.press("push button", "OK", window)
            poll("Clients: 1", lambda: app8.status("Clients:") == "Clients: 1")
            assert app8.cell(0, 5) == f"boinc://{named}/", f"location {app8.cell(0, 5)}"
            app8.exit()

        def closing_keeps_the_program_in_the_tray():
            tray = start_tray()
            try:
                app6 = App(args.vantorel, os.path.join(work, "tray-config"))
                apps.append(app6)
                app6.press("page tab", "Options")
                box = app6.wait_for("check box", "Keep in tray when closed")
                states = app6.pyatspi
                poll("the tray choice enabled", lambda: box.getState().contains(states.STATE_ENABLED))
                box.queryAction().doAction(0)
                poll("the tray choice checked", lambda: box.getState().contains(states.STATE_CHECKED))

                window = poll("the main window",
                              lambda: largest_window(app6.process.pid, "Vantorel"))
                # A close sent this early in the program's life has been seen never to reach
                # it: its X connection idle and its loop waiting, no client message had come.
                # A user clicks again, and so does the test, once a second.
                asked = [0.0]

                def gone_to_tray():
                    if not viewable(window):
                        return True
                    if time.time() - asked[0] >= 1:
                        asked[0] = time.time()
                        close_window(window)
                    return False
                poll("the window gone to the tray", gone_to_tray)
                # The splash screen, ending, leaves the window where the user put it.
                poll("the splash screen to end", lambda: not [
                    w for w in visible_windows(app6.process.pid, "Vantorel") if w[1:] == (320, 260)])
                assert not viewable(window), "the window came back from the tray by itself"
                assert app6.process.poll() is None, "closing to the tray ended the program"
                panel = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "trayer",
                                        "getwindowgeometry", "--shell"],
                                       capture_output=True, text=True, check=True).stdout
                place = dict(line.split("=") for line in panel.split())
                x = int(place["X"]) + int(place["WIDTH"]) // 2
                y = int(place["Y"]) + int(place["HEIGHT"]) // 2
                subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
                poll("the window shown again from the tray", lambda: viewable(window))
                # The icon's menu: Exit ends the program even though closing would not.
                def windows():
                    return set(subprocess.run(
                        ["xdotool", "search", "--onlyvisible", "--pid", str(app6.process.pid),
                         "--name", "^Vantorel$"], capture_output=True, text=True).stdout.split())
                before = windows()
                subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], check=True)
                poll("the tray icon's menu", lambda: windows() - before)
                subprocess.run(["xdotool", "key", "x"], check=True)
                poll("the program to end", lambda: app6.process.poll() is not None, 15)
            finally:
                tray.terminate()
                tray.wait()

        case("first start with empty settings", first_start)
        case("add two clients through the file dialog", add_two_clients)
        case("progress and hours appear and change", progress_appears_and_changes)
        case("By Time and Total Work show the clients", pages_show_the_clients)
        case("a duplicate name is refused", duplicate_name_is_refused)
        case("delete a client", delete_one)
        case("a stopped client shows stalled", stopped_client_shows_stalled)
        case("exit and start again", restart_brings_back_clients_and_options)
        case("SIGTERM ends the program at once while another program holds its history",
             sigterm_while_the_history_is_held)
        case("the keyboard alone: pages, Tab order, a dialog, a pass and the options",
             keyboard_alone)
        case("search lists a server named by hand and filters", search_lists_a_named_server_and_filters)
        case("search finds clients on a disk and a share; OK adds them",
             search_finds_clients_on_a_disk_and_a_share)
        case("search finds a BOINC client; OK adds the computer and its tasks are read",
             search_adds_a_boinc_clients_busy_slot)
        case("three BOINC computers on one address added by typing; a wrong password is said",
             add_boinc_computers_by_typing_their_address)
        case("search finds a BOINC client on a port named by hand, with no share error",
             search_finds_a_boinc_client_on_a_named_port)
        case("closing keeps the program in the tray; the icon shows it and its menu exits",
             closing_keeps_the_program_in_the_tray)
    except Exception:
        pass
    finally:
        for app in apps:
            app.kill()
        for server in servers:
            server.stop()
        for boinc in boincs:
            boinc.kill()
        for mount in mounts:
            subprocess.run(["umount", mount])
        if simulator.poll() is None:
            simulator.kill()
            simulator.wait()
        shutil.rmtree(work, ignore_errors=True)
    failed = [name for name, error in results if error is not None]
    print(f"{len(results) - len(failed)} of 16 end-to-end cases passed")
    return 0 if not failed and len(results) == 16 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("--vantorel", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--boinc-task", default="")
    args = parser.parse_args()
    sys.exit(inner(args) if args.inner else outer(args))


if __name__ == "__main__":
    main()
