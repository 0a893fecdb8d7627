"""What every service benchmark does the same way: calls to the API, seeding the demo workspace,
starting the service on a free port, signing in, and reporting a figure for bench/run-all."""
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.request

# bench/run-all names a file here for each benchmark and gathers its lines (JSON) into one table.
FIGURES_FILE = "CVL_BENCH_FIGURES"


def call(base, method, path, body=None, token=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.status, json.loads(answer.read() or b"null")


def seed(service, data, extra):
    out = subprocess.run([service, "seed-demo", "--data", data, *extra], check=True,
                         capture_output=True, text=True).stdout
    match = re.search(r"^\s+owner\s+(\S+)", out, re.M)
    if not match:
        sys.exit("seed-demo printed no owner password:\n" + out)
    return match.group(1)


# Names a file that takes the service's request log (its stderr), appended; without it the log is dropped.
SERVICE_LOG = "CVL_BENCH_SERVICE_LOG"


def start(service, data, extra):
    log_path = os.environ.get(SERVICE_LOG)
    log = open(log_path, "a") if log_path else subprocess.DEVNULL
    process = subprocess.Popen([service, "serve", "--data", data, "--port", "0", *extra],
                               stdout=subprocess.PIPE, stderr=log, text=True)
    if log_path:
        log.close()  # the service holds its own copy
    line = process.stdout.readline()
    match = re.search(r"(http://\S+)", line)
    if not match:
        process.kill()
        sys.exit("the service did not start: " + line)
    return process, match.group(1).rstrip("/")


def sign_in(base, password, username="owner", tenant="demo"):
    _, session = call(base, "POST", "/api/v1/auth/login",
                      {"tenantCode": tenant, "username": username, "password": password, "clientType": "WEB"})
    return session["accessToken"]


def wrk(url, token, connections, duration, script=None):
    """wrk with the bearer token (and a Lua script's text, when given): requests per second, p50 and
    p99 in milliseconds, and the count of non-2xx answers."""
    command = ["wrk", "-t", str(min(2, connections)), "-c", str(connections), "-d", f"{duration}s",
               "--latency", "-H", "Authorization: Bearer " + token, url]
    with tempfile.NamedTemporaryFile("w", suffix=".lua") as lua:
        if script is not None:
            lua.write(script)
            lua.flush()
            command[-1:-1] = ["-s", lua.name]
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    errors = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    return rate, wrk_milliseconds(out, 50), wrk_milliseconds(out, 99), int(errors.group(1)) if errors else 0


def wrk_milliseconds(out, percent):
    """A latency percentile of `wrk --latency` output, in milliseconds."""
    match = re.search(rf"\b{percent}%\s+([\d.]+)(us|ms|s)\b", out)
    return float(match.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[match.group(2)]


def figure(name, value, unit, target=None, better="lower"):
    """Reports one figure to bench/run-all. target: the limit it must meet, or None when none is set;
    better: "lower" when the figure must stay at or under its target, "higher" at or over it."""
    path = os.environ.get(FIGURES_FILE)
    if not path:
        return
    with open(path, "a") as out:
        out.write(json.dumps({"name": name, "value": round(value, 3), "unit": unit, "target": target,
                              "better": better}) + "\n")
