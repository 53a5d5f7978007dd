#!/usr/bin/python3
"""Vantorel's benchmarks: figures, not pass/fail. Prints medians of several runs.

1. A sampling pass over 1,000 clients against reading the same files in one thread, and the
   longest stall of the main thread's event loop during the pass (bench_sampling); then overload:
   5,000 clients at a pass a second, some on servers that never answer, with the threads, memory,
   event-loop stalls and reads of the slowest working client over a minute (bench_overload);
   then a real loopback smbd frozen, let go, killed and started again under 40 share clients
   beside 200 local ones (bench_smbkill); 50 running tasks of 5 real BOINC computers on loopback
   against 50 local clients, for stalls, connections and cost (bench_boinc); the memory and threads
   that GUI RPC ports that misbehave cost (bench_hostileboinc); the search window's tree against a loopback smbd named
   by hand, with and without a silent host before it (bench_search); the search run over a
   generated 300,000-entry tree with one worker and two trees with two, against find and a bare
   getdents64 walk (the fastest walk the system allows), and over a
   5,000-entry loopback share against smbclient (bench_searchwalk; the trees are kept in
   /tmp/vantorel-bench between runs).
2. Idle cost of the real program on the SETI Clients page at the default 30 s interval:
   CPU % of one core over five minutes (a minute of 10 ms clock ticks is too coarse to tell
   0.10 % from 0.12 %), and resident memory, with 100 and with 1,000 clients, against a window
   that shows nothing but the same interval meter moving every half second.
3. Time from process start to the main window shown, and from SIGTERM to the end of the process
   (which saves the client list), with 100, 1,000 and 20,000 clients, and with 100 clients that
   have a year of history.
4. The figures for Prometheus with 1,000 clients: a scrape at the server, the page's making,
   the main thread's share and its longest stall while scraped (bench_metrics); the idle cost
   of serving them, scraped every 15 s, against not serving them.
5. The history: the main thread's time per pass and the writer's CPU time, idle and busy, with
   1,000 clients; a year of 1,000 clients, its size and what is read back at start
   (bench_history).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdisplay import start_xvfb, stop_xvfb  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def make_clients(simulator, work, count):
    clients = os.path.join(work, f"clients{count}")
    subprocess.run([simulator, clients, str(count), "--once"], check=True)
    config = os.path.join(work, f"config{count}")
    os.makedirs(os.path.join(config, "Quillmarsh"), exist_ok=True)
    with open(os.path.join(config, "Quillmarsh", "Vantorel.conf"), "w") as conf:
        conf.write("[Clients]\n")
        for n in range(1, count + 1):
            conf.write(f"c{n}\\Path={clients}/client{n}/\n")
    return config


def fresh_config(config, work):
    """A copy, so that the program's save at exit never changes the next run's start."""
    copy = tempfile.mkdtemp(dir=work)
    shutil.copytree(config, copy, dirs_exist_ok=True)
    return copy


def window_shown(env, title="^Vantorel$"):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           env=env, capture_output=True, text=True)
    return found.stdout.split()[0] if found.returncode == 0 and found.stdout.strip() else None


def start_program(vantorel, config, env, title="^Vantorel$"):
    # The history goes beside the settings: never into the user's own data folder.
    program_env = dict(env, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(config, "data"),
                       QT_QPA_PLATFORM="xcb")
    started = time.perf_counter()
    process = subprocess.Popen([vantorel], env=program_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window = None
    while window is None and time.perf_counter() - started < 30:
        window = window_shown(env, title)
    return process, window, time.perf_counter() - started


def startup_against_floor(vantorel, bare, config, env, work, runs):
    """Start-up to the main window shown, interleaved with a bare Qt window's, in ms."""
    program, floor = [], []
    for _ in range(runs):
        for binary, title, times in ((bare, "^Bare Qt window$", floor),
                                     (vantorel, "^Vantorel$", program)):
            process, window, seconds = start_program(binary, fresh_config(config, work), env,
                                                     title)
            stop(process)
            if window is None:
                return None
            times.append(seconds * 1000)
    return statistics.median(program), statistics.median(floor), program, floor


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def show_clients_page(window, env):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                              capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in geometry.split())
    x, y = int(values["X"]), int(values["Y"])
    subprocess.run(["xdotool", "mousemove", str(x + 45), str(y + 12), "click", "1",
                    "mousemove", "0", "0"], env=env)


def serve_metrics(config, port):
    """The copy's settings serve the figures at 127.0.0.1:port."""
    path = os.path.join(config, "Quillmarsh", "Vantorel.conf")
    with open(path) as conf:
        text = conf.read()
    with open(path, "w") as conf:
        conf.write(f"[General]\nMetricsServe=true\nMetricsAddress=127.0.0.1:{port}\n\n" + text)
    return config


def scrape_every(port, seconds, stop_event):
    """Prometheus's default: one scrape every 15 s."""
    while not stop_event.wait(seconds):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as reply:
                reply.read()
        except OSError:
            pass


def idle_cost(vantorel, config, env, work, seconds, metrics_port=None, title="^Vantorel$"):
    copy = fresh_config(config, work)
    if metrics_port:
        serve_metrics(copy, metrics_port)
    process, window, _ = start_program(vantorel, copy, env, title)
    stop_event = threading.Event()
    scraper = None
    try:
        if title == "^Vantorel$":
            show_clients_page(window, env)
        time.sleep(6)  # past the splash and the first sampling pass
        if metrics_port:
            scraper = threading.Thread(target=scrape_every, args=(metrics_port, 15, stop_event))
            scraper.start()
        before = cpu_ticks(process.pid)
        time.sleep(seconds)
        used = (cpu_ticks(process.pid) - before) / CLK_TCK
        return 100.0 * used / seconds, rss_mib(process.pid)
    finally:
        stop_event.set()
        if scraper:
            scraper.join()
        stop(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=int, default=300)
    parser.add_argument("--idle-runs", type=int, default=1)
    parser.add_argument("--overload-seconds", type=int, default=60)
    args = parser.parse_args()
    vantorel = os.path.join(args.build, "src/app/vantorel")
    simulator = os.path.join(args.build, "tools/simulator/vantorel-simulator")
    sampling = os.path.join(args.build, "bench/bench_sampling")
    overload = os.path.join(args.build, "bench/bench_overload")

    # The benchmarks run from their own folder: they are told where this build's SMB worker is.
    os.environ["VANTOREL_SMB_WORKER"] = os.path.join(args.build, "src/app/vantorel-smb-worker")

    print("== Sampling pass ==", flush=True)
    subprocess.run([sampling, "1000", str(max(args.runs, 5))], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Overload: 5,000 clients, a pass every second, 250 on dead servers ==", flush=True)
    subprocess.run([overload, "5000", str(args.overload_seconds)], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== A file server frozen, then killed, mid-pass: 40 share clients, 200 local ==",
          flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_smbkill"), "40", "200"], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Two file servers, one frozen for 60 s: 40 share clients each, 200 local ==",
          flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_twoservers"), "40", "200", "60"],
                   check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                   stderr=subprocess.DEVNULL)

    print("\n== BOINC clients over their port: 5 real clients on loopback, 50 running tasks, a pass "
          "every second ==", flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_boinc"), "5", "10", "60"], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Hostile BOINC ports: 12 and 48 at once, against ports where nothing listens ==",
          flush=True)
    for ports in ("12", "48"):
        subprocess.run([os.path.join(args.build, "bench/bench_hostileboinc"), ports, "40"],
                       check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                       stderr=subprocess.DEVNULL)

    print("\n== Four shares on two servers walked one at a time and all at once ==", flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_sharewalks")], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Thousands of finds shown and handed back ==", flush=True)
    for finds in ("2000", "10000"):
        subprocess.run([os.path.join(args.build, "bench/bench_finds"), finds], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Search window: shares of a named loopback smbd, a silent host beside it ==",
          flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_search")], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== Figures for Prometheus: 1,000 clients scraped while sampled ==", flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_metrics"), "1000", "200"], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    print("\n== History: a pass of 1,000 clients handed over and written ==", flush=True)
    history = os.path.join(args.build, "bench/bench_history")
    subprocess.run([history, "passes", "1000", "400"], check=True)
    print("\n== History: a year of 1,000 clients, a pass every 30 s ==", flush=True)
    subprocess.run([history, "year", "1000"], check=True)

    print("\n== Search run: a 300,000-entry tree against find, a 5,000-entry share against "
          "smbclient ==", flush=True)
    subprocess.run([os.path.join(args.build, "bench/bench_searchwalk")], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)

    work = tempfile.mkdtemp(prefix="vantorel-bench.")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    try:
        config100 = make_clients(simulator, work, 100)
        config1000 = make_clients(simulator, work, 1000)

        # The same 100 clients with a year of history in their data folder.
        config_year = fresh_config(config100, work)
        clients100 = os.path.join(work, "clients100")
        subprocess.run([os.path.join(args.build, "bench/bench_history"), "year", "100",
                        os.path.join(config_year, "data", "Quillmarsh", "Vantorel",
                                     "history.sqlite"),
                        "--clients", f"{clients100}/client%1/"], check=True,
                       stdout=subprocess.DEVNULL)
        print("\n== Start-up against a bare Qt window, 100 clients, interleaved ==", flush=True)
        measured = startup_against_floor(vantorel, os.path.join(args.build, "bench/bare_window"),
                                         config100, env, work, max(args.runs, 9))
        if measured is None:
            print("a window never showed")
            return 1
        program, floor, runs_program, runs_floor = measured
        print(f"Vantorel {program:.0f} ms, bare Qt window {floor:.0f} ms (medians; runs: "
              + ", ".join(f"{p:.0f}/{f:.0f}" for p, f in zip(runs_program, runs_floor))
              + f"): {program / floor:.2f}x (target 1.3x)")

        configs = {100: config100, "100 with a year of history": config_year, 1000: config1000,
                   20000: make_clients(simulator, work, 20000)}
        for count, config in configs.items():
            print(f"\n== Start-up to main window shown, and exit, {count} clients ==", flush=True)
            starts, exits = [], []
            for _ in range(args.runs if count != 20000 else max(1, args.runs // 2)):
                process, window, seconds = start_program(vantorel, fresh_config(config, work), env)
                if window is None:
                    stop(process)
                    print("the main window never showed")
                    return 1
                time.sleep(1)  # past the first sampling pass
                exit_started = time.perf_counter()
                stop(process)
                starts.append(seconds * 1000)
                exits.append((time.perf_counter() - exit_started) * 1000)
            target = {100: "300 ms", 1000: "300 ms", 20000: "a few seconds",
                      "100 with a year of history": "500 ms"}[count]
            print(f"start median {statistics.median(starts):.0f} ms (runs: "
                  + ", ".join(f"{t:.0f}" for t in starts) + f"); target {target}")
            print(f"exit (SIGTERM to end, with the save) median {statistics.median(exits):.0f} ms "
                  "(runs: " + ", ".join(f"{t:.0f}" for t in exits) + f"); target {target}")

        # The floor: a window showing nothing but the same interval meter, moved on every half
        # second; the runs of the floor and of the program take turns.
        print(f"\n== Idle on the SETI Clients page, 100 and 1,000 clients, against a window with "
              f"the interval meter alone, {args.idle_seconds} s each, interleaved ==", flush=True)
        idle_floor = os.path.join(args.build, "bench/idle_window")
        results = {"floor": [], 100: [], 1000: []}
        for _ in range(args.idle_runs):
            results["floor"].append(idle_cost(idle_floor, config100, env, work,
                                              args.idle_seconds, title="^Idle floor$"))
            for count, config in ((100, config100), (1000, config1000)):
                results[count].append(idle_cost(vantorel, config, env, work, args.idle_seconds))
        floor = statistics.median(r[0] for r in results["floor"])
        print(f"meter alone: CPU {floor:.3f} % of one core")
        for count in (100, 1000):
            cpu = statistics.median(r[0] for r in results[count])
            rss = statistics.median(r[1] for r in results[count])
            limit = 40 if count == 100 else 60
            cpu_target = "0.10 %" if count == 100 else "0.15 %"
            ratio = f"{cpu / floor:.2f}x the meter alone" if floor > 0 else "the meter alone used none"
            print(f"{count} clients: CPU {cpu:.3f} % of one core, {ratio} (target {cpu_target}); "
                  f"resident {rss:.1f} MiB (target {limit} MiB)")

        print(f"\n== Idle, 1,000 clients, serving figures scraped every 15 s against not, "
              f"{args.idle_seconds} s each, interleaved ==", flush=True)
        plain, served = [], []
        for _ in range(args.idle_runs):
            plain.append(idle_cost(vantorel, config1000, env, work, args.idle_seconds)[0])
            served.append(idle_cost(vantorel, config1000, env, work, args.idle_seconds,
                                    metrics_port=19737)[0])
        difference = statistics.median(served) - statistics.median(plain)
        print(f"CPU serving {statistics.median(served):.3f} %, not serving "
              f"{statistics.median(plain):.3f} % of one core: {difference:+.3f} % "
              "(target within 0.02 %)")
    finally:
        stop_xvfb(xvfb)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
