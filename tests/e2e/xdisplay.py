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
