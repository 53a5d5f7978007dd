"""A real smbd on the loopback interface for the end-to-end suite, with a private configuration
in a scratch folder. Never started with --no-process-group: it would stay in our process group
and end the whole group when it stops."""
import os
import shutil
import signal
import socket
import subprocess
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_open(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


class SmbServer:
    def __init__(self, scratch, shares):
        """shares: share names; each gets an empty folder under scratch/shares."""
        self.dir = scratch
        self.port = free_port()
        for sub in ("private", "lock", "state", "cache", "pid"):
            os.makedirs(os.path.join(scratch, sub), exist_ok=True)
        lines = ["[global]", "interfaces = lo", "bind interfaces only = yes",
                 "disable netbios = yes", f"smb ports = {self.port}",
                 "map to guest = Bad User", "guest account = nobody",
                 "server role = standalone server", "load printers = no"]
        lines += [f"{option} = {scratch}/{sub}" for option, sub in (
            ("private dir", "private"), ("lock directory", "lock"), ("state directory", "state"),
            ("cache directory", "cache"), ("pid directory", "pid"))]
        lines.append(f"ncalrpc dir = {scratch}/state/ncalrpc")
        lines.append(f"log file = {scratch}/log.%m")
        for share in shares:
            path = os.path.join(scratch, "shares", share)
            os.makedirs(path, exist_ok=True)
            lines += [f"[{share}]", f"path = {path}", "guest ok = yes", "read only = yes"]
        for path, _, _ in os.walk(scratch):
            os.chmod(path, 0o755)
        self.conf = os.path.join(scratch, "smb.conf")
        with open(self.conf, "w") as conf:
            conf.write("\n".join(lines) + "\n")
        self.process = None

    @staticmethod
    def available():
        return shutil.which("smbd") is not None

    def start(self):
        with open(os.path.join(self.dir, "smbd.out"), "w") as out:
            self.process = subprocess.Popen(["smbd", "-F", "-s", self.conf], stdout=out,
                                            stderr=subprocess.STDOUT)
        end = time.time() + 30
        while time.time() < end and not port_open(self.port):
            time.sleep(0.05)
        return port_open(self.port)

    def stop(self):
        for name in ("samba-dcerpcd.pid", "smbd.pid"):
            try:
                with open(os.path.join(self.dir, "pid", name)) as pid:
                    os.kill(int(pid.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
