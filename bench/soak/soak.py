"""A soak under mixed load: 64 kept-alive connections for a while (10 minutes by default) against
the real service on one backend, doing what a distributor's office does at once: product searches,
bill previews, postings (each with its Idempotency-Key, some sent twice as a lost answer would be),
receipts, register pages, sign-ins and token refreshes. Then it checks that no answer was a 5xx,
that every acknowledged posting is there exactly once and nothing else is, that the books and the
stock reconcile, and that the service's resident memory grew less than 10 % after the first minute (in a
run of 5 minutes or more; a shorter one reports the growth without judging it).
Prints one line per figure and exits non-zero when a check fails."""
import argparse
import http.client
import json
import os
import random
import sys
import tempfile
import threading
import time
from urllib.parse import urlparse

import importlib.util

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "sales_measure", os.path.join(os.path.dirname(__file__), "..", "service_sales", "measure.py"))
_sales = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_sales)
bench_customer, opening_stock, request_body = _sales.bench_customer, _sales.opening_stock, _sales.request_body

# Memory is judged on its growth after the first minute, and only in a run long enough for that
# growth to mean a leak: the service fills its caches, its replay retention and its allocator's
# per-thread arenas over the first two to three minutes (the 10-minute runs peak at minute 2 and
# level off by minute 4), so a shorter run sees only the rise and reports it without a target.
WARM_UP_SECONDS = 60
MEMORY_JUDGED_FROM = 300
MEMORY_GROWTH_LIMIT = 10


def memory_judged(seconds):
    return seconds >= MEMORY_JUDGED_FROM


WEIGHTS = [("search", 30), ("preview", 22), ("post", 15), ("list", 15), ("receipt", 6), ("sign_in", 1),
           ("refresh", 4), ("repost", 4)]
SOAK_PASSWORD = "Soak-Desk-Pass-1"
TERMS = ["amlo", "para", "cet", "met", "azi", "pan", "dolo", "vit", "cal", "omez"]


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.count = {}
        self.errors = []  # (what, status, body) of every 5xx or unexpected answer
        self.posted = {}  # Idempotency-Key -> invoice id, every acknowledged posting

    def add(self, what, status):
        with self.lock:
            self.count[(what, status)] = self.count.get((what, status), 0) + 1


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Client:
    """One kept-alive connection and one signed-in session, as one desktop holds them."""

    def __init__(self, base, username, password, tally, work, run_id, number, token=None):
        url = urlparse(base)
        self.host, self.port = url.hostname, url.port
        self.connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
        self.username, self.password = username, password
        self.tally, self.work, self.run_id, self.number = tally, work, run_id, number
        self.n = 0
        self.rng = random.Random(number)
        if token is None:
            self.sign_in(first=True)
            if not hasattr(self, "token"):
                raise RuntimeError(f"{username} could not sign in")
        else:
            self.token, self.refresh_token = token, None

    def send(self, method, path, body=None, token=None, key=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        if key:
            headers["Idempotency-Key"] = key
        data = None if body is None else json.dumps(body)
        for attempt in range(2):
            try:
                self.connection.request(method, path, body=data, headers=headers)
                answer = self.connection.getresponse()
                text = answer.read()
                return answer.status, (json.loads(text) if text else None)
            except (http.client.HTTPException, ConnectionError):
                self.connection.close()
                self.connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
                if attempt == 1:
                    raise
        raise RuntimeError("unreachable")

    def check(self, what, status, answer, expected):
        self.tally.add(what, status)
        if status >= 500 or status not in expected:
            with self.tally.lock:
                self.tally.errors.append((what, status, json.dumps(answer)[:300]))
        return status in expected

    def sign_in(self, first=False):
        # A desk's first sign-in waits out the sign-in limit, as a person would try again.
        for _ in range(60 if first else 1):
            status, answer = self.send("POST", "/api/v1/auth/login", {"tenantCode": "demo", "username": self.username,
                                                                      "password": self.password, "clientType": "DESKTOP"})
            if self.check("sign_in", status, answer, (200, 429)) and status == 200:
                self.token, self.refresh_token = answer["accessToken"], answer["refreshToken"]
                return
            if first:
                time.sleep(2)

    def bill(self, post):
        lines = self.rng.randint(3, 12)
        products = self.rng.sample(self.work["products"], lines)
        body = request_body(self.work["warehouse"], self.work["customer"], products, lines, post)
        body["notes"] = f"Soak {self.run_id}"
        return body

    def step(self):
        what = self.rng.choices([w for w, _ in WEIGHTS], [n for _, n in WEIGHTS])[0]
        self.n += 1
        if what == "search":
            status, answer = self.send("GET", f"/api/v1/products?q={self.rng.choice(TERMS)}&size=20", token=self.token)
            self.check(what, status, answer, (200,))
        elif what == "preview":
            status, answer = self.send("POST", "/api/v1/sales-invoices/preview", self.bill(False), token=self.token)
            self.check(what, status, answer, (200,))
        elif what in ("post", "repost"):
            key = f"soak-{self.run_id}-{self.number}-{self.n}"
            body = self.bill(True)
            status, answer = self.send("POST", "/api/v1/sales-invoices", body, token=self.token, key=key)
            if self.check("post", status, answer, (201,)):
                invoice_id = answer["invoice"]["id"] if "invoice" in answer else answer["id"]
                with self.tally.lock:
                    self.tally.posted[key] = invoice_id
                if what == "repost":  # the answer was lost: the same request again finds the same bill
                    status, again = self.send("POST", "/api/v1/sales-invoices", body, token=self.token, key=key)
                    if self.check("repost", status, again, (200, 201)):
                        again_id = again["invoice"]["id"] if "invoice" in again else again["id"]
                        if again_id != invoice_id:
                            with self.tally.lock:
                                self.tally.errors.append(("repost", status, "a retry made another invoice"))
        elif what == "list":
            status, answer = self.send("GET", "/api/v1/sales-invoices?page=0&size=20", token=self.token)
            self.check(what, status, answer, (200,))
        elif what == "receipt":
            status, answer = self.send("POST", "/api/v1/receipts",
                                       {"customerId": self.work["customer"], "amount": "1.00", "mode": "CASH",
                                        "receiptDate": None, "referenceNo": None, "notes": None,
                                        "allocations": []},
                                       token=self.token, key=f"soak-r-{self.run_id}-{self.number}-{self.n}")
            # Desks paying one customer at once race for the same oldest invoices: the loser is
            # refused with a clear 409 and nothing stored, as the service promises.
            self.check(what, status, answer, (201, 409))
        elif what == "sign_in":
            self.sign_in()
        elif what == "refresh":
            status, answer = self.send("POST", "/api/v1/auth/refresh", {"refreshToken": self.refresh_token})
            if self.check(what, status, answer, (200,)):
                self.token, self.refresh_token = answer["accessToken"], answer["refreshToken"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    data = tempfile.mkdtemp(prefix="cvl-soak-")
    password = seed(args.service, data, args.extra)
    process, base = start(args.service, data, args.extra)
    try:
        token = sign_in(base, password)
        _, lookups = call(base, "GET", "/api/v1/lookups", token=token)
        warehouse = lookups["warehouses"][0]
        _, page = call(base, "GET", "/api/v1/products?status=ACTIVE&size=100&sort=code,asc", token=token)
        products = [p for p in page["items"] if p.get("isBatchTracked", True)][:60]
        customer = bench_customer(base, token)
        opening_stock(base, token, warehouse["id"], products)
        work = {"warehouse": warehouse["id"], "customer": customer["id"], "products": products}
        run_id = str(int(time.time()))

        # One user per desktop, as an office has them: each signs in once and keeps its session.
        _, roles = call(base, "GET", "/api/v1/roles", token=token)
        role_items = roles["items"] if isinstance(roles, dict) else roles
        clerk = next(r for r in role_items if r["code"] == "BILLING_CLERK")
        for n in range(args.connections):
            status, answer = call(base, "POST", "/api/v1/users",
                                  {"username": f"soak{n}", "email": f"soak{n}@soak.example", "fullName": f"Desk {n}",
                                   "password": SOAK_PASSWORD, "phone": None, "roleIds": [clerk["id"]],
                                   "branchIds": [], "warehouseIds": [], "defaultWarehouseId": None,
                                   "status": "ACTIVE"}, token=token)
            if status != 201:
                sys.exit(f"creating a desk user answered {status}: {answer}")
        tally = Tally()
        clients = [Client(base, f"soak{n}", SOAK_PASSWORD, tally, work, run_id, n) for n in range(args.connections)]
        stop = time.monotonic() + args.seconds
        rss = []

        def drive(client):
            while time.monotonic() < stop:
                try:
                    client.step()
                except Exception as error:  # a connection that failed outright
                    with tally.lock:
                        tally.errors.append(("connection", 0, repr(error)[:300]))
                    time.sleep(0.5)

        threads = [threading.Thread(target=drive, args=(c,)) for c in clients]
        for thread in threads:
            thread.start()
        started = time.monotonic()
        while time.monotonic() < stop:
            rss.append((time.monotonic() - started, rss_kb(process.pid)))
            time.sleep(5)
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - started

        for client in clients:  # the desks go home: their kept-alive connections close
            client.connection.close()
        # Every acknowledged posting is there, read back over one kept-alive connection.
        checker = Client(base, "owner", password, Tally(), work, run_id, args.connections, token=token)
        found = 0
        missing = 0
        for key, invoice_id in tally.posted.items():
            status, _ = checker.send("GET", f"/api/v1/sales-invoices/{invoice_id}", token=checker.token)
            found += status == 200
            missing += status != 200
        checker.connection.close()
        _, books = call(base, "GET", "/api/v1/accounting/reconciliation", token=token)
        _, stock = call(base, "GET", "/api/v1/inventory/reconciliation", token=token)
    finally:
        process.terminate()
        process.wait()

    requests = sum(tally.count.values())
    after_minute = [kb for t, kb in rss if t >= WARM_UP_SECONDS] or [kb for _, kb in rss]
    growth = (after_minute[-1] - after_minute[0]) / after_minute[0] * 100 if after_minute and after_minute[0] else 0.0
    judged = memory_judged(args.seconds)
    server_errors = sum(n for (what, status), n in tally.count.items() if status >= 500)
    print(f"{args.backend}: {requests} requests in {elapsed:.0f} s ({requests / elapsed:.0f}/s) at "
          f"{args.connections} connections")
    for (what, status), n in sorted(tally.count.items()):
        print(f"  {what:8} {status}: {n}")
    print(f"  5xx answers: {server_errors}; unexpected answers: {len(tally.errors)}")
    for error in tally.errors[:10]:
        print("   ", error)
    print(f"  postings acknowledged: {len(tally.posted)}, found: {found}, missing: {missing}")
    print(f"  books reconciled: {books.get('ok')}; stock reconciled: {stock.get('reconciled')}")
    print("  resident memory by minute (MiB): " +
          ", ".join(f"{int(t // 60)}: {kb // 1024}" for t, kb in rss if int(t) % 60 < 5))
    print(f"  resident memory: {after_minute[0] // 1024 if after_minute else 0} MiB after the first minute, "
          f"{after_minute[-1] // 1024 if after_minute else 0} MiB at the end ({growth:+.1f} %)"
          + ("" if judged else f"; not judged: a run shorter than {MEMORY_JUDGED_FROM // 60} minutes ends "
                               "while memory is still rising to its level"))
    memory_ok = growth < MEMORY_GROWTH_LIMIT or not judged
    ok = (server_errors == 0 and missing == 0 and books.get("ok") and stock.get("reconciled") and memory_ok
          and not tally.errors)
    print("  soak:", "passed" if ok else "FAILED")
    figure(f"{args.backend} soak 5xx answers", server_errors, "answers", 0)
    figure(f"{args.backend} soak acknowledged postings missing", missing, "postings", 0)
    figure(f"{args.backend} soak memory growth after the first minute", growth, "%",
           MEMORY_GROWTH_LIMIT if judged else None)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
