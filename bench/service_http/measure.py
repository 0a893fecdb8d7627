"""Drives one backend: seeds the demo workspace, starts the service, signs in as the owner,
runs wrk against each endpoint at each connection count, then times workspace provisioning.
Prints one table row per measurement."""
import argparse
import json
import re
import statistics
import subprocess
import sys
import time
import urllib.request

ENDPOINTS = ["/api/v1/lookups", "/api/v1/users?page=0&size=50"]
CONNECTIONS = [1, 16, 64]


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


def start(service, data, extra):
    process = subprocess.Popen([service, "serve", "--data", data, "--port", "0", *extra],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    match = re.search(r"(http://\S+)", line)
    if not match:
        process.kill()
        sys.exit("the service did not start: " + line)
    return process, match.group(1).rstrip("/")


def wrk(url, token, connections, duration):
    threads = min(2, connections)
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{duration}s",
                          "--latency", "-H", "Authorization: Bearer " + token, url],
                         check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    errors = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    return rate, float(p99.group(1)) * scale, int(errors.group(1)) if errors else 0


def provision_once(base, n):
    body = {"legalName": "Bench Pharma %d" % n, "stateCode": "27", "phone": "9876543210",
            "tenantCode": "bench-%d-%d" % (n, int(time.time())), "adminFullName": "Bench Owner",
            "adminEmail": "owner%d@bench.example" % n, "adminUsername": "owner", "adminPassword": "Bench1234"}
    started = time.monotonic()
    _, job = call(base, "POST", "/api/v1/public/tenants/register", body)
    while True:
        _, state = call(base, "GET", "/api/v1/public/tenants/provisioning/" + job["jobId"])
        if state["status"] in ("SUCCEEDED", "FAILED"):
            break
        time.sleep(0.01)
    if state["status"] != "SUCCEEDED":
        sys.exit("provisioning failed: " + json.dumps(state))
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--provision-runs", type=int, default=5)
    parser.add_argument("--endpoints", default=",".join(ENDPOINTS), help="comma-separated paths")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    password = seed(args.service, args.data, args.extra)
    process, base = start(args.service, args.data, args.extra)
    try:
        _, session = call(base, "POST", "/api/v1/auth/login",
                          {"tenantCode": "demo", "username": "owner", "password": password, "clientType": "WEB"})
        token = session["accessToken"]
        for endpoint in args.endpoints.split(","):
            status, _ = call(base, "GET", endpoint, token=token)
            if status != 200:
                sys.exit(f"{endpoint} answered {status}")
            for connections in CONNECTIONS:
                rate, p99, errors = wrk(base + endpoint, token, connections, args.duration)
                note = f"  ({errors} non-2xx)" if errors else ""
                print(f"{args.backend:8}  GET {endpoint:30} c={connections:<3} {rate:9.0f} req/s   p99 {p99:7.2f} ms{note}",
                      flush=True)
        times = [provision_once(base, n) for n in range(args.provision_runs)]
        print(f"{args.backend:8}  provisioning: median {statistics.median(times):.2f} s, "
              f"min {min(times):.2f} s, max {max(times):.2f} s over {len(times)} runs", flush=True)
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
