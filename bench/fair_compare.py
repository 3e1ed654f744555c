#!/usr/bin/python3
# The fair comparison: several Modbus masters read the same simulated meter,
# one at a time, alternating over several rounds, each timed by the same
# clocks: the simulator's stamp of every request it received (the cycle) and
# the kernel's count of every thread's CPU time (/proc/PID/task/*/schedstat).
# Neither depends on what a client prints or how it buffers it.
#
# For each transport (serial: the simulator's pseudo-terminal; rtu+tcp: the
# same RTU frames on a TCP stream; tcp: Modbus TCP, both from meter-sim on
# 127.0.0.1) and each line kind (paced: a byte every 1.04 ms as from a UART;
# whole: each reply in one piece; over TCP only whole, since meter-sim paces
# only its line) one meter-sim with --vary serves every client that speaks
# the transport (mbpoll has no RTU over TCP). Each client runs for --seconds; its first --warm seconds
# (start-up, first paint) are not counted. Per client it prints the median of
# the rounds and their spread (min-max) of the cycle and of the CPU per read,
# and the ratios to the reference client. A paced cycle below the line's
# physical limit (which meter-sim computes and prints) fails the run loudly:
# such a client is not reading what it claims.
#
#   fair_compare.py --sim PATH --client NAME=KIND:PROGRAM ... [--reference NAME]
#                   [--rounds R] [--seconds S] [--warm S] [--lines paced,whole]
#                   [--interval S] [--meters N] [--transports serial,rtu+tcp,tcp]
#                   [--args NAME=ARGS ...]
# KIND is console (bench/poll_cycle), logger (meter-log), mbpoll or pymodbus.
# With --meters N the simulator serves meters 1..N; meter-log and mbpoll read
# them in turn, the console and the pymodbus client read meter 1 only.
# --args gives one client more arguments (bench/ab.sh's --traffic: the same
# build with its traffic window closed and open). Besides the ratios it prints
# each client's difference to the reference in ms, also taken round by round
# (each round's client against the reference's run of the same round), whose
# spread says whether a difference is shown.
import argparse
import json
import os
import re
import shlex
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"  # Debian's, with python3-pymodbus
HERE = os.path.dirname(os.path.abspath(__file__))


def task_cpu_ms(pid):
    """Every thread's CPU time so far, user and system, in ms."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # the thread ended between the listing and the read
    except OSError:
        return None
    return total / 1e6


def speaks(kind, transport):
    return not (kind == "mbpoll" and transport == "rtu+tcp")


def command(kind, program, device, interval, meters):
    if kind == "console":
        if interval:
            return [program, "--device", device, "--auto-refresh", str(interval)]
        return [program, "--device", device, "--reads", "100000000", "--turnaround", "3"]
    if kind == "logger":
        which = ["--meters", ",".join(str(a) for a in range(1, meters + 1))] if meters > 1 else ["--address", "1"]
        return [program, "--port", device] + which + ["--interval", str(interval or 0)]
    if kind == "mbpoll":
        # 10 ms is mbpoll's shortest pause between polls.
        pause = str(int(interval * 1000)) if interval else "10"
        common = ["-a", "1:%d" % meters if meters > 1 else "1", "-t", "4", "-r", "1", "-c", "35", "-l", pause]
        if device.startswith("tcp://"):
            host, _, port = device[len("tcp://"):].rpartition(":")
            return [program, "-m", "tcp", "-p", port] + common + [host]
        return [program, "-m", "rtu", "-b", "9600", "-P", "none"] + common + [device]
    if kind == "pymodbus":
        return [PYTHON, program or os.path.join(HERE, "pymodbus_reads.py"), device, "--interval", str(interval or 0)]
    raise SystemExit("fair_compare: unknown client kind " + kind)


def run_client(args, seconds):
    """Runs `args` for `seconds`; (samples of (monotonic s, cpu ms), stop time)."""
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    samples = []
    end = time.monotonic() + seconds
    while time.monotonic() < end and child.poll() is None:
        cpu = task_cpu_ms(child.pid)
        if cpu is not None:
            samples.append((time.monotonic(), cpu))
        time.sleep(0.05)
    stopped = time.monotonic()
    child.send_signal(signal.SIGTERM)
    try:
        _, errors = child.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
        _, errors = child.communicate()
    if child.returncode not in (0, -signal.SIGTERM, 143) and stopped < end:
        sys.stderr.write("fair_compare: %s ended early (%s): %s\n" % (args[0], child.returncode, errors.decode()[-500:]))
    return samples, stopped


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_sim(sim, pacing, log, meters, transport):
    args = [sim, "--meters", str(meters), "--vary", "--turnaround", "3", "--request-log", log]
    if not pacing:
        args.append("--no-pacing")
    port = None
    if transport != "serial":
        port = free_port()
        args += ["--tcp" if transport == "tcp" else "--rtu-over-tcp", str(port)]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    device = proc.stdout.readline().decode().strip()
    if not device.startswith("/dev/"):
        raise SystemExit("fair_compare: meter-sim printed no device")
    if port is not None:
        device = "%s://127.0.0.1:%d" % (transport, port)
    return proc, device


def stop_sim(proc):
    proc.send_signal(signal.SIGINT)
    _, errors = proc.communicate(timeout=10)
    text = errors.decode()
    floor = re.search(r"takes at least ([0-9.]+) ms", text)
    return text, float(floor.group(1)) if floor else None


def read_stamps(log):
    stamps = []
    with open(log) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5:
                stamps.append((float(parts[0]), parts[4]))
    return stamps


def measure(samples, stopped, stamps, warm):
    """Cycle and CPU per read over the client's run after its warm-up."""
    mine = [s for s in stamps if samples and samples[0][0] <= s[0] <= stopped]
    if len(mine) < 3 or len(samples) < 2:
        return None
    start = mine[0][0] + warm
    window = [s for s in samples if s[0] >= start]
    if len(window) < 2:
        return None
    first, last = window[0], window[-1]
    counted = [s for s in mine if first[0] <= s[0] < last[0]]
    if len(counted) < 2:
        return None
    starts = [s[0] for s in counted]
    intervals = [(b - a) * 1000 for a, b in zip(starts, starts[1:])]
    intervals.sort()
    return {
        "reads": len(counted),
        "answered": sum(1 for s in counted if s[1] == "answered"),
        "dropped": sum(1 for s in counted if s[1].startswith("dropped")),
        "cycle_ms": statistics.mean(intervals),
        "cycle_ms_p99": intervals[min(len(intervals) - 1, int(0.99 * len(intervals)))],
        "cpu_ms_per_read": (last[1] - first[1]) / len(counted),
    }


def spread(values):
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def print_differences(clients, windows, results, reference, stamps, warm):
    """Each client's CPU per read and cycle minus the reference's, in ms: of
    the medians, and round by round (the same round's runs side by side)."""
    ref = results.get(reference) or []
    if not ref:
        return
    ref_rounds = [measure(s, t, stamps, warm) for s, t in windows[reference]]
    for name, _, _ in clients:
        if name == reference or not results[name]:
            continue
        mine = [measure(s, t, stamps, warm) for s, t in windows[name]]
        pairs = [(m, r) for m, r in zip(mine, ref_rounds) if m and r]
        cpu = [m["cpu_ms_per_read"] - r["cpu_ms_per_read"] for m, r in pairs]
        cycle = [m["cycle_ms"] - r["cycle_ms"] for m, r in pairs]
        medians = statistics.median([r["cpu_ms_per_read"] for r in results[name]]) - \
            statistics.median([r["cpu_ms_per_read"] for r in ref])
        print("%-14s minus %s: CPU per read %+.3f ms (medians); round by round %s ms, cycle %s ms"
              % (name, reference, medians, spread(cpu) if cpu else "-", spread(cycle) if cycle else "-"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--client", action="append", required=True, help="NAME=KIND:PROGRAM")
    parser.add_argument("--reference", default=None)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warm", type=float, default=2)
    parser.add_argument("--lines", default="paced,whole")
    parser.add_argument("--interval", type=float, default=0, help="seconds between reads; 0: back to back")
    parser.add_argument("--meters", type=int, default=1, help="meters on the line, 1 to 3")
    parser.add_argument("--transports", default="serial", help="any of serial, rtu+tcp, tcp, comma-separated")
    parser.add_argument("--args", action="append", default=[], help="NAME=ARGS: more arguments for one client")
    parser.add_argument("--json", action="store_true", help="also print one JSON line a client and line kind")
    options = parser.parse_args()

    all_clients = []
    for spec in options.client:
        name, _, rest = spec.partition("=")
        kind, _, program = rest.partition(":")
        all_clients.append((name, kind, program))
    reference = options.reference or all_clients[-1][0]
    more = {}
    for spec in options.args:
        name, _, rest = spec.partition("=")
        more[name] = shlex.split(rest)

    with open("/proc/loadavg") as f:
        print("machine: %d cores, load %s" % (os.cpu_count(), " ".join(f.read().split()[0:3])))
    failed = []
    # meter-sim paces only its line: over TCP every reply goes out whole, so
    # a paced TCP run would repeat the whole one.
    lines = options.lines.split(",")
    runs = [(t, k) for t in options.transports.split(",") for k in (lines if t == "serial" else ["whole"])]
    for transport, line_kind in runs:
        pacing = line_kind == "paced"
        here = [c for c in all_clients if speaks(c[1], transport)]
        with tempfile.TemporaryDirectory() as work:
            log = os.path.join(work, "requests.log")
            sim, device = start_sim(options.sim, pacing, log, options.meters, transport)
            windows = {name: [] for name, _, _ in here}
            try:
                for round_number in range(options.rounds):
                    # Each round in another order, so no client always follows the same one.
                    shift = round_number % len(here)
                    for name, kind, program in here[shift:] + here[:shift]:
                        args = command(kind, program, device, options.interval, options.meters) + more.get(name, [])
                        samples, stopped = run_client(args, options.seconds)
                        windows[name].append((samples, stopped))
                        time.sleep(0.5)  # the line falls quiet between clients
            finally:
                summary, floor = stop_sim(sim)
            stamps = read_stamps(log)
        results = {}
        for name, _, _ in here:
            rounds = [measure(s, t, stamps, options.warm) for s, t in windows[name]]
            results[name] = [r for r in rounds if r]
            if len(results[name]) < len(rounds):
                failed.append("%s on the %s %s line: %d of %d rounds had too few reads to time"
                              % (name, transport, line_kind, len(rounds) - len(results[name]), len(rounds)))
        print("== %s, %s line (%s), %d rounds of %.0f s, values varying%s"
              % (transport, line_kind, "a byte every 1.04 ms" if pacing else "each reply whole", options.rounds,
                 options.seconds, "; a full read takes at least %.3f ms on it" % floor if pacing and floor else ""))
        print("%-14s %6s %26s %26s %10s %10s" % ("client", "reads", "cycle ms median (min-max)",
                                                   "CPU ms/read median (min-max)", "cycle/ref", "CPU/ref"))
        ref = results.get(reference) or []
        ref_cpu = statistics.median([r["cpu_ms_per_read"] for r in ref]) if ref else None
        ref_cycle = statistics.median([r["cycle_ms"] for r in ref]) if ref else None
        for name, _, _ in here:
            rs = results[name]
            if not rs:
                print("%-14s no timed rounds" % name)
                continue
            cycles = [r["cycle_ms"] for r in rs]
            cpus = [r["cpu_ms_per_read"] for r in rs]
            print("%-14s %6d %26s %26s %10s %10s" % (
                name, sum(r["reads"] for r in rs), spread(cycles), spread(cpus),
                "%.3f" % (statistics.median(cycles) / ref_cycle) if ref_cycle else "-",
                "%.3f" % (statistics.median(cpus) / ref_cpu) if ref_cpu else "-"))
            if options.json:
                print(json.dumps({"client": name, "transport": transport, "line": line_kind, "rounds": rs}))
            if pacing and floor and min(cycles) < floor:
                failed.append("%s read every %.3f ms on the paced line, faster than the %.3f ms a full read "
                              "takes on it: the measurement is wrong" % (name, min(cycles), floor))
            dropped = sum(r["dropped"] for r in rs)
            if dropped:
                print("%-14s %d requests dropped by the meter (sent while it was answering)" % ("", dropped))
        print_differences(here, windows, results, reference, stamps, options.warm)
        sys.stdout.flush()
    with open("/proc/loadavg") as f:
        print("load at the end: " + " ".join(f.read().split()[0:3]))
    for failure in failed:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
