"""A private X display for the end-to-end suite and the benchmarks."""
import os
import subprocess


def start_xvfb():
    """Starts Xvfb on a free display (it picks one and reports it through -displayfd).
    Returns the process and the display name, or (process, None) when it did not start."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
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
