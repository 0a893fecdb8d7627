"""Drives one backend: seeds the demo workspace, starts the service, signs in as the owner,
runs wrk against each endpoint at each connection count, then times workspace provisioning.
Prints one table row per measurement."""
import argparse
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start, wrk  # noqa: E402

ENDPOINTS = ["/api/v1/lookups", "/api/v1/users?page=0&size=50"]
CONNECTIONS = [1, 16, 64]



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


# Targets: one request's cost on PostgreSQL at one connection, and p99 across many kept-alive desktops.
def report(backend, endpoint, connections, p50, p99, errors):
    name = f"{backend} GET {endpoint.split('?')[0].rsplit('/', 1)[-1]} c={connections}"
    if endpoint.endswith("/lookups") and connections == 1:
        figure(name + " p50", p50, "ms", 1.0 if backend == "postgres" else None)
    else:
        figure(name + " p99", p99, "ms", 50.0 if endpoint.endswith("/lookups") and connections >= 64 else None)
    if errors:
        figure(name + " non-2xx", errors, "answers", 0)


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
        token = sign_in(base, password)
        for endpoint in args.endpoints.split(","):
            status, _ = call(base, "GET", endpoint, token=token)
            if status != 200:
                sys.exit(f"{endpoint} answered {status}")
            for connections in CONNECTIONS:
                rate, p50, p99, errors = wrk(base + endpoint, token, connections, args.duration)
                note = f"  ({errors} non-2xx)" if errors else ""
                print(f"{args.backend:8}  GET {endpoint:30} c={connections:<3} {rate:9.0f} req/s   p99 {p99:7.2f} ms{note}",
                      flush=True)
                report(args.backend, endpoint, connections, p50, p99, errors)
        times = [provision_once(base, n) for n in range(args.provision_runs)]
        print(f"{args.backend:8}  provisioning: median {statistics.median(times):.2f} s, "
              f"min {min(times):.2f} s, max {max(times):.2f} s over {len(times)} runs", flush=True)
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
