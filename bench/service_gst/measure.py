"""Drives one backend for the GST returns benchmark: seeds the demo workspace, writes a month
(2026-11) of 100,000 posted three-line invoices into its database (month.sql), starts the service
and times GET /gst/gstr1 and /gst/gstr3b for that month, each a few times after one warm-up.
Prints the median and the slowest time per return and checks that GSTR-1's B2B, B2CL and B2CS
items add up to GSTR-3B 3.1(a)."""
import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import time
import urllib.request
import json
from decimal import Decimal

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start  # noqa: E402

MONTH = "from=2026-11-01&to=2026-11-30"


def write_month(args, extra):
    script = open(os.path.join(os.path.dirname(__file__), "month.sql")).read()
    started = time.monotonic()
    if args.backend == "sqlite":
        with sqlite3.connect(os.path.join(args.data, "tenants", "demo.sqlite3")) as db:
            db.executescript(script)
    else:
        url = extra[extra.index("--postgres") + 1]
        names = subprocess.run(["psql", "-At", url, "-c",
                                "SELECT datname FROM pg_database WHERE datname LIKE '%\\_t\\_demo'"],
                               check=True, capture_output=True, text=True).stdout.split()
        tenant_url = url.rsplit("/", 1)[0] + "/" + names[0]
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", tenant_url], input=script, check=True, text=True)
        subprocess.run(["psql", "-q", tenant_url, "-c", "ANALYZE"], check=True)
    return time.monotonic() - started


def timed_get(base, token, path):
    request = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    started = time.monotonic()
    with urllib.request.urlopen(request, timeout=600) as answer:
        body = json.loads(answer.read())
    return time.monotonic() - started, body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    extra = args.extra
    password = seed(args.service, args.data, extra)
    print(f"{args.backend}: month written in {write_month(args, extra):.1f} s", flush=True)
    process, base = start(args.service, args.data, extra)
    try:
        token = sign_in(base, password)
        bodies = {}
        for name in ("gstr1", "gstr3b"):
            path = f"/api/v1/gst/{name}?{MONTH}"
            timed_get(base, token, path)  # warm-up: the first read also brings the pages into the cache
            times = []
            for _ in range(args.runs):
                seconds, bodies[name] = timed_get(base, token, path)
                times.append(seconds)
            print(f"{args.backend}: {name} median {statistics.median(times):.2f} s, slowest {max(times):.2f} s "
                  f"({args.runs} runs)", flush=True)
            figure(f"{args.backend} {name} of a month, median", statistics.median(times), "s",
                   2 if args.backend == "sqlite" else None)
        g1, g3 = bodies["gstr1"], bodies["gstr3b"]
        taxable = sum(Decimal(item["taxableValue"]) for section in ("b2b", "b2cl") for doc in g1[section]
                      for item in doc["items"]) + sum(Decimal(row["taxableValue"]) for row in g1["b2cs"])
        documents = sum(len(g1[section]) for section in ("b2b", "b2cl"))
        agree = taxable == Decimal(g3["outwardTaxable"]["taxableValue"])
        print(f"{args.backend}: {documents} B2B/B2CL documents, {len(g1['b2cs'])} B2CS rows; "
              f"GSTR-1 taxable {taxable} {'=' if agree else '≠'} 3.1(a) {g3['outwardTaxable']['taxableValue']}")
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
