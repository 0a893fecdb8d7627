"""Many kept-alive clients at once: GET /lookups and a 30-line sales preview at 64 and 256
connections, on one or more service binaries in turn (a before and an after copy, say) over the
same seeded data. Each point is measured twice: with every connection sending back to back
(closed loop, the server saturated) and as desktops do, each connection sending one request
every --think-ms (wrk's delay; the delay is not counted in the latency). Prints one row each."""
import argparse
import importlib.util
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from measure import call, seed, start  # noqa: E402

# The sales benchmark's helpers (its own module is also named measure).

_sales_spec = importlib.util.spec_from_file_location(
    "sales_measure", os.path.join(os.path.dirname(__file__), "..", "service_sales", "measure.py"))
sales = importlib.util.module_from_spec(_sales_spec)
_sales_spec.loader.exec_module(sales)

SCRIPT = """
wrk.method = "%s"
wrk.body = [==[%s]==]
wrk.headers["Content-Type"] = "application/json"
local think = %d
if think > 0 then
  delay = function() return math.random(math.floor(think / 2), think + math.floor(think / 2)) end
end
request = function() return wrk.format(nil, "%s") end
"""


def wrk(base, token, method, path, body, connections, duration, think_ms):
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as script:
        script.write(SCRIPT % (method, body, think_ms, path))
    try:
        out = subprocess.run(["wrk", "-t", "2", "-c", str(connections), "-d", f"{duration}s", "--latency",
                              "--timeout", "10s", "-s", script.name, "-H", "Authorization: Bearer " + token, base],
                             check=True, capture_output=True, text=True)
    finally:
        os.unlink(script.name)
    if out.stderr:
        sys.exit("wrk: " + out.stderr)
    out = out.stdout

    def latency(percent):
        found = re.search(rf"{percent}%\s+([\d.]+)(us|ms|s)\b", out)
        return float(found.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[found.group(2)]

    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    non2xx = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    sockets = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    errors = (int(non2xx.group(1)) if non2xx else 0) + (sum(map(int, sockets.groups())) if sockets else 0)
    return rate, latency(50), latency(99), errors


def sign_in(base, password):
    _, session = call(base, "POST", "/api/v1/auth/login",
                      {"tenantCode": "demo", "username": "owner", "password": password, "clientType": "WEB"})
    return session["accessToken"]


def prepare(base, password):
    """The owner's token and a 30-line preview's body, with stock put on its products (once)."""
    token = sign_in(base, password)
    _, lookups = call(base, "GET", "/api/v1/lookups", token=token)
    warehouse_id = lookups["warehouses"][0]["id"]
    _, page = call(base, "GET", "/api/v1/products?status=ACTIVE&size=100&sort=code,asc", token=token)
    products = [p for p in page["items"] if p.get("isBatchTracked", True)][:30]
    customer = sales.bench_customer(base, token)
    sales.opening_stock(base, token, warehouse_id, products)
    return token, sales.request_body(warehouse_id, customer["id"], products, 30, post=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", action="append", required=True, help="a binary; give it again for another")
    parser.add_argument("--data", required=True)
    parser.add_argument("--duration", type=int, default=5)
    parser.add_argument("--connections", default="64,256")
    parser.add_argument("--think-ms", type=int, default=100)
    args = parser.parse_args()

    password = seed(args.service[0], args.data, [])
    preview = None
    for number, service in enumerate(args.service):
        process, base = start(service, args.data, [])
        try:
            if preview is None:
                token, body = prepare(base, password)
                preview = json.dumps(body)
            else:
                token = sign_in(base, password)
            label = os.path.basename(service) if len(args.service) == 1 else f"#{number + 1} {os.path.basename(service)}"
            for name, method, path, body in (("lookups", "GET", "/api/v1/lookups", ""),
                                             ("preview", "POST", "/api/v1/sales-invoices/preview", preview)):
                for connections in map(int, args.connections.split(",")):
                    for think in (0, args.think_ms):
                        rate, p50, p99, errors = wrk(base, token, method, path, body, connections, args.duration, think)
                        mode = "back to back" if think == 0 else f"every ~{think} ms"
                        print(f"{label:32} {name:8} c={connections:<4} {mode:15} {rate:8.0f} req/s   "
                              f"p50 {p50:7.2f} ms   p99 {p99:7.2f} ms   errors {errors}", flush=True)
        finally:
            process.terminate()
            process.wait(timeout=30)


if __name__ == "__main__":
    main()
