#!/usr/bin/env python3
"""Start-up time and idle memory of the desktop host against Chromium and a bare WebKitGTK window.

Run through run.sh, which builds the helpers and puts this in a network namespace with only
loopback. Python standard library only.

Each run: start paint_watch (an XDamage listener on the benchmark's own Xvfb), note the monotonic
clock, launch the contender, and wait for the watcher to see the web client's start screen; then
let the contender idle, sum PSS and RSS over its whole process tree, and stop it. Rounds are
interleaved (every contender once per round, the order rotated each round) after one warm-up
round whose figures are dropped.
"""
from __future__ import annotations

import argparse
import array
import ctypes
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "lib"))
from cvlbench import figure  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
MIB = 1024.0 * 1024.0

CHROMIUM_FLAGS = [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
]
# Same size and place as the WebKitGTK windows (they open at 1366x820 at the origin without a
# window manager); not a behaviour flag.
CHROMIUM_WINDOW = ["--window-size=1366,820", "--window-position=0,0"]

TARGETS = {
    "startup_vs_chromium": 0.7,
    "startup_vs_floor": 1.1,
    "first_start_vs_floor": 1.3,
    "pss_vs_chromium": 0.6,
    "binary_mb": 15.0,
}


class BenchError(Exception):
    pass


# ---------------------------------------------------------------- processes


def read_ppids() -> dict[int, int]:
    ppids = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields restart after the last ')'.
        fields = stat[stat.rfind(")") + 2 :].split()
        ppids[int(entry.name)] = int(fields[1])
    return ppids


def descendants(root: int, ppids: dict[int, int]) -> set[int]:
    children: dict[int, list[int]] = {}
    for pid, ppid in ppids.items():
        children.setdefault(ppid, []).append(pid)
    found, stack = set(), [root]
    while stack:
        for child in children.get(stack.pop(), []):
            if child not in found:
                found.add(child)
                stack.append(child)
    return found


def comm(pid: int) -> str:
    """The process name, with Chromium's process type where it has one (renderer, gpu-process)."""
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
        # Chromium rewrites its command line into one string: split on spaces as well.
        args = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    kinds = [a.split(b"=", 1)[1].decode() for a in args
             if a.startswith((b"--type=", b"--utility-sub-type="))]
    return "/".join([name, *kinds[-1:]])


def memory_kb(pid: int) -> tuple[int, int] | None:
    """(PSS, RSS) in kB from smaps_rollup, or None if the process is gone or a zombie."""
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return None
    values = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] in ("Pss:", "Rss:"):
            values[parts[0]] = int(parts[1])
    if "Pss:" not in values:
        return None
    return values["Pss:"], values.get("Rss:", 0)


PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1


def resident_frames(pid: int) -> array.array:
    """Physical page frame numbers of the process's resident pages, from /proc/PID/pagemap."""
    frames = array.array("Q")
    try:
        smaps = Path(f"/proc/{pid}/smaps").read_text()
        pagemap = open(f"/proc/{pid}/pagemap", "rb", buffering=0)
    except OSError:
        return frames
    with pagemap:
        span = None
        for line in smaps.splitlines():
            head = line.split(maxsplit=1)[0] if line else ""
            if "-" in head and not head.endswith(":"):
                low, high = head.split("-")
                span = (int(low, 16), int(high, 16))
            elif head == "Rss:" and span is not None and int(line.split()[1]) > 0:
                start, end = span
                chunk_pages = 1 << 20
                for first in range(start // PAGE, end // PAGE, chunk_pages):
                    count = min(chunk_pages, end // PAGE - first)
                    try:
                        pagemap.seek(first * 8)
                        data = pagemap.read(count * 8)
                    except OSError:
                        break
                    entries = array.array("Q")
                    entries.frombytes(data[: len(data) // 8 * 8])
                    frames.extend(e & PFN_MASK for e in entries if e & PRESENT)
    return frames


def engine_processes(ours: set[int]) -> list[int]:
    """Browser-engine processes elsewhere on the machine (other WebKitGTK programs, another
    Chromium): they share library pages with the contender and so lower its PSS."""
    found = []
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit() or int(entry.name) in ours:
            continue
        try:
            exe = os.readlink(f"/proc/{entry.name}/exe")
            if exe.startswith("/usr/lib/chromium/") or (
                    "libwebkit2gtk-4.1.so" in Path(f"/proc/{entry.name}/maps").read_text()):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def page_accounting(tree: list[int], others: list[int]) -> dict | None:
    """Memory of a process tree from its page frames, each page weighed by how many mappings it
    has machine-wide (/proc/kpagecount), as the kernel's PSS does:
      pss_kb        the PSS sum recomputed, to check the method against smaps_rollup;
      pss_alone_kb  the PSS sum had the other browser-engine processes not been running;
      footprint_kb  every resident page of the tree counted once: the PSS sum had nothing
                    outside the tree been running (shared system libraries weigh in full).
    None where page frame numbers are hidden (without CAP_SYS_ADMIN)."""
    per_process = [resident_frames(pid) for pid in tree]
    if not any(f for frames in per_process for f in frames[:64]):
        return None
    foreign: dict[int, int] = {}
    for pid in others:
        for f in set(resident_frames(pid)):
            foreign[f] = foreign.get(f, 0) + 1
    counts = array.array("Q")
    try:
        # Reads must be whole multiples of 8 bytes: no buffered read() of the whole file.
        with open("/proc/kpagecount", "rb", buffering=0) as f:
            while chunk := f.read(1 << 20):
                counts.frombytes(chunk)
    except OSError:
        return None
    pss = alone = 0.0
    distinct: set[int] = set()
    for frames in per_process:
        for f in frames:
            n = max(counts[f] if f < len(counts) else 1, 1)
            pss += 1.0 / n
            alone += 1.0 / max(n - foreign.get(f, 0), 1)
        distinct.update(frames)
    kb = PAGE // 1024
    return {"pss_kb": round(pss * kb), "pss_alone_kb": round(alone * kb),
            "footprint_kb": len(distinct) * kb}


class Helpers:
    """Processes the benchmark itself runs (Xvfb, D-Bus, HTTP server, watcher): never measured."""

    def __init__(self) -> None:
        self.procs: list[subprocess.Popen] = []

    def add(self, proc: subprocess.Popen) -> subprocess.Popen:
        self.procs.append(proc)
        return proc

    def pids(self, ppids: dict[int, int]) -> set[int]:
        pids = set()
        for proc in self.procs:
            if proc.poll() is None:
                pids.add(proc.pid)
                pids |= descendants(proc.pid, ppids)
        return pids

    def stop_all(self) -> None:
        for proc in reversed(self.procs):
            stop_process_group(proc)


def stop_process_group(proc: subprocess.Popen, grace: float = 5.0) -> None:
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=grace)


def reap_orphans(keep: set[int]) -> None:
    """Collects exited processes handed to us as subreaper (but never a Popen-owned helper)."""
    ppids = read_ppids()
    me = os.getpid()
    for pid, ppid in ppids.items():
        if ppid == me and pid not in keep:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def end_everything_left() -> None:
    """Last resort at exit: whatever still runs below this process (orphans included) ends."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in descendants(os.getpid(), read_ppids()):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            reap_orphans(set())
            if not {p for p in descendants(os.getpid(), read_ppids()) if memory_kb(p) is not None}:
                return
            time.sleep(0.05)


def read_line(proc: subprocess.Popen, deadline: float) -> str | None:
    """One line of a helper's stdout, or None at EOF or when the deadline passes."""
    fd = proc.stdout.fileno()
    buf = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 1)
        if not chunk:
            return buf.decode() if buf else None
        if chunk == b"\n":
            return buf.decode()
        buf += chunk
    return None


# ---------------------------------------------------------------- environment


@dataclass
class Setup:
    repo: Path
    host: Path
    floor: Path
    watcher: Path
    chromium: str
    work: Path
    display: str = ""
    bus: str = ""
    url: str = ""
    helpers: Helpers = field(default_factory=Helpers)


def start_xvfb(setup: Setup) -> None:
    """Xvfb on the first free display from :150 up, away from the numbers people pick by hand."""
    for number in range(150, 200):
        if Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
            continue
        read_fd, write_fd = os.pipe()
        log = open(setup.work / "xvfb.log", "ab")
        proc = setup.helpers.add(
            subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                 "-nolisten", "tcp"],
                pass_fds=[write_fd], stdout=log, stderr=log, start_new_session=True,
            )
        )
        os.close(write_fd)
        # Xvfb writes the number and the newline apart, and dies if the pipe is closed in between.
        told, deadline = b"", time.monotonic() + 15.0
        while not told.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 64) if ready else b""
            if not chunk:
                break
            told += chunk
        told = told.decode().strip()
        os.close(read_fd)
        if told == str(number) and proc.poll() is None:
            setup.display = f":{number}"
            return
        stop_process_group(proc)  # lost a race for that number: try the next one
    raise BenchError("Xvfb did not start (see xvfb.log)")


# Runs a program as a child subreaper: what it starts and orphans stays below it.
SUBREAPER_EXEC = ("import ctypes, os, sys; ctypes.CDLL(None).prctl(36, 1, 0, 0, 0); "
                  "os.execvp(sys.argv[1], sys.argv[1:])")


def start_dbus(setup: Setup) -> None:
    """The desktop session's bus. Services it starts on demand (the accessibility bus) stay in
    its process tree, so they count as the session's and not as the contender that asked first."""
    if shutil.which("dbus-daemon") is None:
        return
    home = setup.work / "session-home"
    home.mkdir()
    env = dict(os.environ, DISPLAY=setup.display, HOME=str(home),
               XDG_RUNTIME_DIR=str(setup.work / "runtime"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    proc = setup.helpers.add(
        subprocess.Popen(
            [sys.executable, "-c", SUBREAPER_EXEC, "dbus-daemon", "--session", "--nofork",
             "--print-address=1", f"--address=unix:path={setup.work / 'bus'}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, start_new_session=True,
        )
    )
    line = read_line(proc, time.monotonic() + 10.0)
    if not line:
        raise BenchError("the D-Bus session bus did not start")
    setup.bus = line.strip()


def start_http(setup: Setup, dist: Path) -> None:
    log = open(setup.work / "http.log", "wb")
    proc = setup.helpers.add(
        subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
             str(dist), "0"],
            stdout=subprocess.PIPE, stderr=log, start_new_session=True,
        )
    )
    line = read_line(proc, time.monotonic() + 10.0) or ""
    # "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    words = line.split()
    port = words[words.index("port") + 1] if "port" in words else ""
    if not port.isdigit():
        raise BenchError(f"the HTTP server did not start: {line!r}")
    setup.url = f"http://127.0.0.1:{port}/index.html"
    with urllib.request.urlopen(setup.url, timeout=5) as response:
        if b'id="root"' not in response.read():
            raise BenchError("the HTTP server does not serve the web client")


@dataclass
class Contender:
    name: str
    label: str
    argv: list[str]
    env: dict[str, str]
    kind: str  # host | floor | chromium
    dmabuf: bool


def contenders(setup: Setup) -> list[Contender]:
    no_dmabuf = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
    chromium = [setup.chromium, f"--app={setup.url}", *CHROMIUM_FLAGS, *CHROMIUM_WINDOW]
    return [
        Contender("host", "host (embedded assets)", [str(setup.host)], {}, "host", True),
        Contender("host-nodmabuf", "host, DMABUF renderer off", [str(setup.host)], no_dmabuf,
                  "host", False),
        Contender("chromium", "Chromium --app (HTTP)", chromium, {}, "chromium", True),
        Contender("floor", "bare WebKitGTK (HTTP)", [str(setup.floor), setup.url], {}, "floor",
                  True),
        Contender("floor-nodmabuf", "bare WebKitGTK, DMABUF off", [str(setup.floor), setup.url],
                  no_dmabuf, "floor", False),
    ]


def run_env(setup: Setup, run_dir: Path, extra: dict[str, str]) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if k != "WEBKIT_DISABLE_DMABUF_RENDERER"}
    profile = {
        "HOME": run_dir / "home",
        "XDG_CONFIG_HOME": run_dir / "config",
        "XDG_DATA_HOME": run_dir / "data",
        "XDG_CACHE_HOME": run_dir / "cache",
        "XDG_STATE_HOME": run_dir / "state",
        "LOCALAPPDATA": run_dir / "localappdata",
    }
    for path in profile.values():
        path.mkdir(parents=True, exist_ok=True)
    env.update({k: str(v) for k, v in profile.items()})
    env["DISPLAY"] = setup.display
    env["XDG_RUNTIME_DIR"] = str(setup.work / "runtime")
    if setup.bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = setup.bus
    else:
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.update(extra)
    return env


# ---------------------------------------------------------------- one run


def start_watcher(setup: Setup, timeout: float) -> subprocess.Popen:
    watch_env = dict(os.environ, DISPLAY=setup.display)
    watch_log = setup.work / "paint_watch.log"
    with open(watch_log, "ab") as err:
        watcher = setup.helpers.add(
            subprocess.Popen([str(setup.watcher), str(int(timeout * 1000))],
                             stdout=subprocess.PIPE, stderr=err, env=watch_env,
                             start_new_session=True)
        )
    first = read_line(watcher, time.monotonic() + 10.0)
    if first != "ready":
        stop_process_group(watcher)
        why = ("a window of an earlier run is still up" if first == "stale"
               else watch_log.read_text(errors="replace").strip() or "no answer in 10 s")
        xvfb = setup.helpers.procs[0]
        why += (f" (Xvfb {setup.display} " + ("running" if xvfb.poll() is None else
                f"ended with {xvfb.returncode}") + "; its log: "
                + (setup.work / "xvfb.log").read_text(errors="replace")[-2000:] + ")")
        raise BenchError(f"paint_watch not ready: {why}")
    return watcher


def launch(setup: Setup, c: Contender, run_dir: Path, env: dict[str, str], timeout: float,
           log) -> tuple[subprocess.Popen, dict]:
    """Starts the contender and waits for its start screen; the caller stops it."""
    watcher = start_watcher(setup, timeout)
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(c.argv, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    paints = {"pid": proc.pid}
    try:
        deadline = time.monotonic() + timeout + 5.0
        while True:
            line = read_line(watcher, deadline)
            if line is None or line == "timeout":
                stop_tree(setup, proc)
                raise BenchError(f"{c.name}: the start screen did not appear within {timeout:.0f} s"
                                 + log_tail(run_dir))
            word, *rest = line.split()
            if word == "bg":
                paints["first_paint_ms"] = (int(rest[0]) - t0) / 1e6
            elif word == "app":
                paints["app_paint_ms"] = (int(rest[0]) - t0) / 1e6
                paints["detected_by"] = rest[1]
                break
        watcher.wait(timeout=5)
        if proc.poll() is not None:
            raise BenchError(f"{c.name} exited early with {proc.returncode}" + log_tail(run_dir))
        return proc, paints
    finally:
        stop_process_group(watcher)


def measure_once(setup: Setup, c: Contender, round_no: int, idle: float, timeout: float) -> dict:
    """A first start on a fresh profile, then an ordinary start on the profile it left; the
    memory is sampled on the ordinary one."""
    run_dir = Path(tempfile.mkdtemp(prefix=f"r{round_no}-{c.name}-", dir=setup.work))
    env = run_env(setup, run_dir, c.env)
    log = open(run_dir / "contender.log", "wb")
    proc = None
    try:
        proc, first = launch(setup, c, run_dir, env, timeout, log)
        stop_tree(setup, proc)
        proc, paints = launch(setup, c, run_dir, env, timeout, log)
        result = {"contender": c.name, "round": round_no, **paints,
                  "first_start_page_ms": first["first_paint_ms"],
                  "first_start_app_ms": first["app_paint_ms"]}

        time.sleep(idle)
        if proc.poll() is not None:
            raise BenchError(f"{c.name} exited while idle with {proc.returncode}"
                             + log_tail(run_dir))
        ppids = read_ppids()
        helper_pids = setup.helpers.pids(ppids)
        tree = descendants(os.getpid(), ppids) - helper_pids
        pss = rss = 0
        procs = []
        for pid in sorted(tree):
            mem = memory_kb(pid)
            if mem is None:
                continue
            pss += mem[0]
            rss += mem[1]
            procs.append({"pid": pid, "comm": comm(pid), "pss_kb": mem[0], "rss_kb": mem[1]})
        others = engine_processes(tree | helper_pids | {os.getpid()})
        started = time.monotonic()
        pages = page_accounting([p["pid"] for p in procs], others) or {}
        result.update(pss_kb=pss, rss_kb=rss, processes=procs, other_engine_processes=len(others),
                      pss_alone_kb=pages.get("pss_alone_kb"),
                      pss_recomputed_kb=pages.get("pss_kb"),
                      footprint_kb=pages.get("footprint_kb"),
                      page_read_s=round(time.monotonic() - started, 2))
        return result
    finally:
        if proc is not None:
            stop_tree(setup, proc)
        log.close()
        shutil.rmtree(run_dir, ignore_errors=True)


def log_tail(run_dir: Path) -> str:
    """The end of a contender's output, for an error message (its folder is removed after)."""
    try:
        text = (run_dir / "contender.log").read_text(errors="replace")[-1500:]
    except OSError:
        return ""
    return "; its output ends:\n" + text if text.strip() else ""


def stop_tree(setup: Setup, proc: subprocess.Popen) -> None:
    """Ends the contender and everything it started, also processes that left its session."""
    def remaining() -> set[int]:
        ppids = read_ppids()
        alive = descendants(os.getpid(), ppids) - setup.helpers.pids(ppids)
        return {p for p in alive if memory_kb(p) is not None}  # zombies are only to be reaped

    keep = {p.pid for p in setup.helpers.procs} | {proc.pid}
    for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        for pid in remaining():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            proc.poll()
            reap_orphans(keep)
            if proc.returncode is not None and not remaining():
                break
            time.sleep(0.05)
        if proc.returncode is not None and not remaining():
            break
    if proc.poll() is None or remaining():
        raise BenchError("a contender's processes did not end")
    time.sleep(0.3)  # let Xvfb take the window down before the next watcher looks


# ---------------------------------------------------------------- report


def med(values: list[float]) -> float:
    return statistics.median(values) if values else float("nan")


def memory_of_record(r: dict) -> int:
    """PSS with other browser engines on the machine set aside, where it could be computed."""
    return r["pss_alone_kb"] if r.get("pss_alone_kb") else r["pss_kb"]


METRICS = {
    "first_paint_ms": lambda r: r["first_paint_ms"],
    "app_paint_ms": lambda r: r["app_paint_ms"],
    "first_start_app_ms": lambda r: r["first_start_app_ms"],
    "pss": lambda r: memory_of_record(r) / 1024,
    "pss_sampled": lambda r: r["pss_kb"] / 1024,
    "rss": lambda r: r["rss_kb"] / 1024,
    "footprint": lambda r: (r.get("footprint_kb") or float("nan")) / 1024,
    "processes": lambda r: len(r["processes"]),
}


def summarize(results: list[dict], cs: list[Contender]) -> dict:
    summary = {}
    for c in cs:
        rows = [r for r in results if r["contender"] == c.name]
        if not rows:
            continue
        v = {"runs": len(rows), "engine_runs": sum(1 for r in rows if r["other_engine_processes"])}
        for name, get in METRICS.items():
            values = [get(r) for r in rows]
            v[name] = med(values)
            v[name + "_min"] = min(values)
            v[name + "_max"] = max(values)
        summary[c.name] = v
    return summary


def paired_ratio(results: list[dict], a: str, b: str, metric: str) -> float:
    """Median over rounds of a/b within the same round: robust to drift of the machine."""
    get = METRICS[metric]
    by_round: dict[int, dict[str, dict]] = {}
    for r in results:
        by_round.setdefault(r["round"], {})[r["contender"]] = r
    return med([get(rows[a]) / get(rows[b]) for rows in by_round.values()
                if a in rows and b in rows])


def report(results: list[dict], cs: list[Contender], sizes: dict, meta: dict) -> str:
    s = summarize(results, cs)
    present = [c for c in cs if c.name in s]
    out = [f"{meta['runs']} runs per contender, interleaved, after {meta['warmup']} warm-up "
           f"round(s); medians, (min-max). Each run is a first start on a fresh profile, then an "
           f"ordinary start on the profile it left; page and app paint are the ordinary start's. "
           f"Memory sampled {meta['idle']:.0f} s after the ordinary start's app paint.",
           ""]
    out += ["| contender | first start: app paint ms | first page paint ms | app paint ms | PSS MiB "
            "| PSS as sampled MiB | RSS MiB | footprint MiB | processes |",
            "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for c in present:
        v = s[c.name]
        out.append(
            f"| {c.label} | {v['first_start_app_ms']:.0f} ({v['first_start_app_ms_min']:.0f}-"
            f"{v['first_start_app_ms_max']:.0f}) | {v['first_paint_ms']:.0f} | {v['app_paint_ms']:.0f} "
            f"({v['app_paint_ms_min']:.0f}-{v['app_paint_ms_max']:.0f}) | {v['pss']:.1f} "
            f"({v['pss_min']:.1f}-{v['pss_max']:.1f}) | {v['pss_sampled']:.1f} "
            f"({v['pss_sampled_min']:.1f}-{v['pss_sampled_max']:.1f}) | {v['rss']:.1f} | "
            f"{v['footprint']:.1f} | {v['processes']:.0f} |")
        figure(f"{c.name} first start, app paint", v["first_start_app_ms"], "ms")
        figure(f"{c.name} ordinary start, app paint", v["app_paint_ms"], "ms",
               1000 if c.name == "floor-nodmabuf" else None)
    out.append("")
    engine = {n: v["engine_runs"] for n, v in s.items() if v["engine_runs"]}
    if engine:
        out.append("Other browser-engine processes ran on the machine during the memory sample of "
                   + ", ".join(f"{n} ({k}/{s[n]['runs']})" for n, k in engine.items())
                   + ": 'PSS as sampled' is lowered by them, 'PSS' sets them aside.")
        out.append("")

    out += ["| ratio | of medians | per-round median | target | |",
            "| --- | ---: | ---: | ---: | --- |"]

    seen: set[tuple[str, str, str]] = set()

    def ratio_line(what: str, a: str, b: str, metric: str, target: float | None) -> None:
        if a not in s or b not in s or (a, b, metric) in seen:
            return
        seen.add((a, b, metric))
        ratio = s[a][metric] / s[b][metric]
        paired = paired_ratio(results, a, b, metric)
        figure(what, ratio, "×", target)
        if target is None:
            out.append(f"| {what} | {ratio:.2f} | {paired:.2f} | | |")
        else:
            verdict = "meets" if ratio <= target else "MISSES"
            out.append(f"| {what} | {ratio:.2f} | {paired:.2f} | <= {target} | {verdict} |")

    # Without a GPU render node the host turns the DMABUF renderer off itself: then the fair floor,
    # the one the floor targets apply to, is the bare window with it off.
    fair_floor = "floor" if meta.get("gpu") else "floor-nodmabuf"
    for host, floor, tag in (("host", "floor", ""),
                             ("host", "floor-nodmabuf", " with DMABUF off"),
                             ("host-nodmabuf", "floor-nodmabuf", ", both DMABUF off")):
        fair = host == "host-nodmabuf" or floor == fair_floor
        ratio_line(f"ordinary start: host / Chromium{tag}", host, "chromium", "app_paint_ms",
                   TARGETS["startup_vs_chromium"])
        ratio_line(f"ordinary start: host / floor{tag}", host, floor, "app_paint_ms",
                   TARGETS["startup_vs_floor"] if fair else None)
        ratio_line(f"first start: host / floor{tag}", host, floor, "first_start_app_ms",
                   TARGETS["first_start_vs_floor"] if fair else None)
        ratio_line(f"first start: host / Chromium{tag}", host, "chromium", "first_start_app_ms", None)
        ratio_line(f"PSS: host / Chromium{tag}", host, "chromium", "pss",
                   TARGETS["pss_vs_chromium"])
        ratio_line(f"PSS: host / floor{tag}", host, floor, "pss", None)
        ratio_line(f"PSS as sampled: host / Chromium{tag}", host, "chromium", "pss_sampled", None)
        ratio_line(f"footprint: host / Chromium{tag}", host, "chromium", "footprint", None)
    out.append("")

    out += ["DMABUF renderer on (default) / off (WEBKIT_DISABLE_DMABUF_RENDERER=1):", "",
            "| | app paint ms | PSS MiB | footprint MiB | RSS MiB |",
            "| --- | ---: | ---: | ---: | ---: |"]
    for on, off, what in (("host", "host-nodmabuf", "host"), ("floor", "floor-nodmabuf", "floor")):
        if on in s and off in s:
            a, b = s[on], s[off]
            out.append(f"| {what} | {a['app_paint_ms']:.0f} / {b['app_paint_ms']:.0f} | "
                       f"{a['pss']:.1f} / {b['pss']:.1f} | "
                       f"{a['footprint']:.1f} / {b['footprint']:.1f} | "
                       f"{a['rss']:.1f} / {b['rss']:.1f} |")
    out.append("")

    checks = [abs(r["pss_recomputed_kb"] - r["pss_kb"]) / r["pss_kb"] for r in results
              if r.get("pss_recomputed_kb")]
    if checks:
        out.append(f"Check: PSS recomputed from page frames is within {max(checks) * 100:.1f} % "
                   "of the kernel's smaps_rollup figure in every run.")
    else:
        out.append("Page frames were not readable: 'PSS' is the PSS as sampled, no footprint.")
    out.append("")

    target = TARGETS["binary_mb"]
    for key in ("unstripped", "stripped"):
        size = sizes[key]
        verdict = "meets" if size / 1e6 <= target else "MISSES"
        figure(f"host binary, {key}", size / 1e6, "MB", target)
        out.append(f"Binary {key}: {size / 1e6:.2f} MB ({size / MIB:.2f} MiB), "
                   f"{size / 1e6 / target:.2f} of the {target:.0f} MB target: {verdict}")
    out.append(f"Web client (dist-desktop, uncompressed): {sizes['web_client'] / 1e6:.2f} MB")
    out.append("")
    out.append("Processes of the last sample (PSS MiB as sampled):")
    for c in present:
        rows = [r for r in results if r["contender"] == c.name]
        procs = ", ".join(f"{p['comm']} {p['pss_kb'] / 1024:.1f}" for p in rows[-1]["processes"])
        out.append(f"- {c.name}: {procs}")
    return "\n".join(out)


# ---------------------------------------------------------------- main


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--repo", type=Path, required=True)
    ap.add_argument("--bin-dir", type=Path, required=True, help="where bare_webkit, paint_watch are")
    ap.add_argument("--host", type=Path, help="the host binary (build/bin/corvandel)")
    ap.add_argument("--dist", type=Path, help="the desktop build the others load (frontend/dist-desktop)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--only", default="", help="comma-separated contender names")
    ap.add_argument("--out", type=Path, required=True, help="folder for results JSON and report")
    args = ap.parse_args()

    # Processes that leave their parent (double forks) stay ours to measure and to end.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise BenchError("cannot become a child subreaper")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))

    repo = args.repo.resolve()
    setup = Setup(
        repo=repo,
        host=(args.host or repo / "build/bin/corvandel").resolve(),
        floor=args.bin_dir / "bare_webkit",
        watcher=args.bin_dir / "paint_watch",
        chromium=shutil.which("chromium") or "/usr/bin/chromium",
        work=Path(tempfile.mkdtemp(prefix="corvandel-bench-")),
    )
    (setup.work / "runtime").mkdir(mode=0o700)
    dist = (args.dist or repo / "frontend/dist-desktop").resolve()
    results: list[dict] = []
    try:
        start_xvfb(setup)
        start_dbus(setup)
        start_http(setup, dist)
        cs = contenders(setup)
        if args.only:
            wanted = args.only.split(",")
            cs = [c for c in cs if c.name in wanted]
        print(f"display {setup.display}, page {setup.url}, work {setup.work}", flush=True)
        total = args.warmup + args.runs
        for round_no in range(total):
            shift = round_no % len(cs)
            order = cs[shift:] + cs[:shift]
            warm = round_no < args.warmup
            for c in order:
                r = measure_once(setup, c, round_no, 0.0 if warm else args.idle, args.timeout)
                tag = "warm-up" if warm else f"round {round_no - args.warmup + 1}/{args.runs}"
                mem = "" if warm else (
                    f" PSS {memory_of_record(r) / 1024:.1f} (as sampled {r['pss_kb'] / 1024:.1f})"
                    f" RSS {r['rss_kb'] / 1024:.1f} footprint {(r['footprint_kb'] or 0) / 1024:.1f}"
                    f" MiB" + (f" [{r['other_engine_processes']} other engine processes]"
                               if r["other_engine_processes"] else ""))
                print(f"[{tag}] {c.name:15s} first start: app {r['first_start_app_ms']:7.0f} ms; "
                      f"ordinary start: page {r['first_paint_ms']:7.0f} ms  app "
                      f"{r['app_paint_ms']:7.0f} ms ({r['detected_by']}){mem}", flush=True)
                if not warm:
                    r["round"] = round_no - args.warmup
                    results.append(r)
    finally:
        setup.helpers.stop_all()
        end_everything_left()
        shutil.rmtree(setup.work, ignore_errors=True)

    sizes = {
        "unstripped": setup.host.stat().st_size,
        "stripped": (args.bin_dir / "corvandel.stripped").stat().st_size,
        "web_client": sum(p.stat().st_size for p in dist.rglob("*") if p.is_file()),
    }
    meta = {"runs": args.runs, "warmup": args.warmup, "idle": args.idle,
            "gpu": any(Path("/dev/dri").glob("renderD*")),
            "when": time.strftime("%Y-%m-%d %H:%M:%S"), "nproc": os.cpu_count()}
    text = report(results, cs, sizes, meta)
    args.out.mkdir(parents=True, exist_ok=True)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    (args.out / f"results-{stamp}.json").write_text(
        json.dumps({"meta": meta, "sizes": sizes, "results": results}, indent=1))
    (args.out / "report.md").write_text(text + "\n")
    print()
    print(text)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BenchError as e:
        print(f"benchmark failed: {e}", file=sys.stderr)
        sys.exit(1)
