"""A private X display for the end-to-end suite and the benchmarks."""
import os
import subprocess
import time


def start_xvfb():
    """Starts Xvfb on a free display (it picks one and reports it through -displayfd) and waits
    until the display takes connections; a server that dies at once is started again.
    Returns the process and the display name, or (process, None) when it did not start."""
    for _ in range(3):
        xvfb, display = _start_once()
        if display is not None and _takes_connections(xvfb, display):
            return xvfb, display
        stop_xvfb(xvfb)
    return xvfb, None


def _takes_connections(xvfb, display):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and xvfb.poll() is None:
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return True
        time.sleep(0.1)
    return False


def _start_once():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        # -noreset: by default the server resets whenever its last client leaves, and refuses
        # connections meanwhile; a short-lived client (a probe, a helper) would race the program.
        ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset", "-screen", "0",
         "1024x768x24"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    number = number.decode().strip()
    return xvfb, (":" + number) if number else None


def stop_xvfb(xvfb):
    xvfb.terminate()
    try:
        xvfb.wait(5)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait()


def start_tray():
    """Starts a system tray (trayer, 32 pixels square in the screen's corner) on the display of
    DISPLAY and waits until it owns the tray selection. Returns the process."""
    from Xlib import X, display as xdisplay
    tray = subprocess.Popen(
        ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "32",
         "--heighttype", "pixel", "--height", "32", "--transparent", "false"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    connection = xdisplay.Display()
    selection = connection.intern_atom("_NET_SYSTEM_TRAY_S%d" % connection.get_default_screen())
    deadline = time.monotonic() + 10
    while connection.get_selection_owner(selection) == X.NONE and time.monotonic() < deadline:
        time.sleep(0.1)
    connection.close()
    return tray


def close_window(window_id):
    """Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    from Xlib import X, display as xdisplay, protocol
    connection = xdisplay.Display()
    window = connection.create_resource_object("window", window_id)
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])),
        event_mask=X.NoEventMask)
    connection.flush()
    connection.close()


def viewable(window_id):
    """Whether a window is on the screen (mapped, and its parents too)."""
    from Xlib import X, display as xdisplay
    connection = xdisplay.Display()
    try:
        window = connection.create_resource_object("window", window_id)
        return window.get_attributes().map_state == X.IsViewable
    finally:
        connection.close()


def visible_windows(pid, name):
    """The windows of process pid whose title is name and that are on the screen, as
    (id, width, height)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                            "^%s$" % name], capture_output=True, text=True).stdout.split()
    windows = []
    for window in found:
        shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        place = dict(line.split("=") for line in shape.split())
        if "WIDTH" in place:
            windows.append((int(window), int(place["WIDTH"]), int(place["HEIGHT"])))
    return windows


def largest_window(pid, name):
    """The id of the largest window of process pid whose title is name, or None."""
    windows = visible_windows(pid, name)
    return max(windows, key=lambda w: w[1] * w[2])[0] if windows else None
