"""Drives one backend for the purchase benchmark: seeds the demo workspace, makes through the API
enough 50-line purchase drafts (supplier bills) for every point, then posts them with wrk, one
draft per request, at each connection count. Two kinds of bill: every line a new batch number
(the posting makes 50 batches), and every line a batch on record with the same MRP and expiry
(the posting finds 50 batches and moves their average cost). Prints postings/s, p50, p99, the
refused requests and the CPU per posting, then checks that the STOCK account equals the stock
valuation."""
import argparse
import concurrent.futures
import datetime
import json
import math
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start  # noqa: E402

LINES = 50
PILOT = 20  # sequential postings per kind before measuring: warm-up and the first rate estimate
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Each thread reads its own file of draft ids and posts each once. Should the ids run out (the
# estimate of the rate was too low), it posts to an id that does not exist: those 404s are
# counted apart and the point is reported as not measured. (wrk calls request() once on the first
# thread to check the script and never sends it: that draft stays a draft.)
WRK_SCRIPT = """
wrk.method = "POST"
wrk.headers["Content-Length"] = "0"
local threads = {}
local counter = 0
setup = function(thread)
  counter = counter + 1
  thread:set("tid", counter)
  table.insert(threads, thread)
end
local ids = {}
local next_id = 1
codes = {}
ran_out = 0
init = function(args)
  for line in io.lines(string.format("%s.%%d", tid)) do table.insert(ids, line) end
end
request = function()
  local id = ids[next_id]
  next_id = next_id + 1
  if id == nil then
    ran_out = ran_out + 1
    id = "00000000-0000-0000-0000-000000000000"
  end
  return wrk.format(nil, "/api/v1/purchase-invoices/" .. id .. "/post")
end
response = function(status, headers, body)
  codes[tostring(status)] = (codes[tostring(status)] or 0) + 1
end
done = function(summary, latency, requests)
  local all = {}
  local out = 0
  for _, thread in ipairs(threads) do
    for code, n in pairs(thread:get("codes")) do all[code] = (all[code] or 0) + n end
    out = out + thread:get("ran_out")
  end
  local parts = {}
  for code, n in pairs(all) do table.insert(parts, string.format('"%%s": %%d', code, n)) end
  io.write(string.format('RESULT {"codes": {%%s}, "ranOut": %%d, "requests": %%d, "durationUs": %%d, '
    .. '"p50Us": %%d, "p99Us": %%d}\\n', table.concat(parts, ", "), out, summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(99)))
end
"""


def cpu_seconds(pids):
    """CPU of these processes and of their children that have ended, in seconds (a process gone
    meanwhile counts as 0; a PostgreSQL backend that ends is counted in its postmaster's children)."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += sum(int(field) for field in fields[11:15])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / CLOCK_TICKS


def postgres_pids(pg_dir):
    """The PostgreSQL server's postmaster and its children (the backends serving the service)."""
    if not pg_dir:
        return []
    try:
        with open(os.path.join(pg_dir, "data", "postmaster.pid")) as pid_file:
            master = int(pid_file.readline())
    except (FileNotFoundError, ValueError):
        return []
    pids = [master]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == master:
                        pids.append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return pids


class Bench:
    def __init__(self, base, token, warehouse_id, supplier_id, products):
        self.base = base
        self.token = token
        self.warehouse_id = warehouse_id
        self.supplier_id = supplier_id
        self.products = products
        self.bill = 0
        self.today = datetime.date.today().isoformat()
        self.expiry = (datetime.date.today() + datetime.timedelta(days=700)).isoformat()
        self.tag = "%x" % (os.getpid() % 0xFFFF)

    def draft_body(self, kind, n):
        """Bill n of a kind. New batches: a batch number of its own per bill (one product per line, so
        the bill's number is new for each of its products). Existing: the numbers the stocking bill
        made, with the same MRP and expiry, so that the posting finds them."""
        batch_no = f"N{self.tag}-{n}" if kind == "new" else f"E{self.tag}"
        return {"warehouseId": self.warehouse_id, "supplierId": self.supplier_id, "purchaseOrderId": None,
                "supplierInvoiceNo": f"PB{self.tag}-{kind[0].upper()}{n}", "supplierInvoiceDate": self.today,
                "receivedDate": None, "supplierInvoiceTotal": None, "notes": None,
                "items": [{"productId": p["id"], "packingId": None, "purchaseOrderItemId": None, "batchNo": batch_no,
                           "mfgDate": None, "expiryDate": self.expiry, "mrp": p["mrp"], "quantity": "100",
                           "freeQuantity": "10", "rate": p["purchasePrice"] or p["mrp"], "discountPct": "2.5"}
                          for p in self.products]}

    def make_draft(self, kind):
        self.bill += 1
        status, answer = call(self.base, "POST", "/api/v1/purchase-invoices", self.draft_body(kind, self.bill),
                              token=self.token)
        if status != 201:
            sys.exit(f"a draft answered {status}: {answer}")
        return answer["invoice"]["id"]

    def make_drafts(self, kind, count):
        """count drafts through the API, four at a time; answers their ids."""
        bodies = []
        for _ in range(count):
            self.bill += 1
            bodies.append(self.draft_body(kind, self.bill))

        def one(body):
            status, answer = call(self.base, "POST", "/api/v1/purchase-invoices", body, token=self.token)
            if status != 201:
                raise RuntimeError(f"a draft answered {status}: {answer}")
            return answer["invoice"]["id"]

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            return list(pool.map(one, bodies))

    def post(self, draft_id):
        status, answer = call(self.base, "POST", f"/api/v1/purchase-invoices/{draft_id}/post", token=self.token)
        if status != 200 or answer["invoice"]["status"] != "POSTED":
            sys.exit(f"posting answered {status}: {answer}")
        return answer["invoice"]

    def posted_count(self):
        path = f"/api/v1/purchase-invoices?size=1&status=POSTED&supplierId={self.supplier_id}"
        _, page = call(self.base, "GET", path, token=self.token)
        return page["totalItems"]


def wrk(base, token, ids, connections, duration, service_pid, database_pids):
    threads = min(2, connections)
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "ids")
        for t in range(threads):
            with open(f"{prefix}.{t + 1}", "w") as out:
                out.write("".join(i + "\n" for i in ids[t::threads]))
        script = os.path.join(folder, "post.lua")
        with open(script, "w") as out:
            out.write(WRK_SCRIPT % prefix)
        service_before, database_before = cpu_seconds([service_pid]), cpu_seconds(database_pids())
        out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{duration}s", "--latency",
                              "--timeout", "30s", "-s", script, "-H", "Authorization: Bearer " + token, base],
                             check=True, capture_output=True, text=True).stdout
        service_after, database_after = cpu_seconds([service_pid]), cpu_seconds(database_pids())
    result = json.loads(re.search(r"^RESULT (.*)$", out, re.M).group(1))
    result["cpu"] = service_after - service_before
    result["databaseCpu"] = database_after - database_before
    return result


def stock_check(args, extra):
    """(Σ STOCK debit − credit, Σ batches.stock_value_paise), in paise, read from storage."""
    query = ("SELECT (SELECT coalesce(SUM(l.debit_paise - l.credit_paise), 0) FROM voucher_lines l "
             "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'STOCK'), "
             "(SELECT coalesce(SUM(stock_value_paise), 0) FROM batches)")
    if args.backend == "sqlite":
        with sqlite3.connect(f"file:{os.path.join(args.data, 'tenants', 'demo.sqlite3')}?mode=ro", uri=True) as db:
            return tuple(db.execute(query).fetchone())
    url = extra[extra.index("--postgres") + 1]
    tenant_databases = "SELECT datname FROM pg_database WHERE datname LIKE '%\\_t\\_demo'"
    names = subprocess.run(["psql", "-At", url, "-c", tenant_databases], check=True, capture_output=True,
                           text=True).stdout.split()
    if len(names) != 1:
        sys.exit(f"cannot tell the demo tenant's database among {names}")
    tenant_url = url.rsplit("/", 1)[0] + "/" + names[0]
    row = subprocess.run(["psql", "-At", "-F", " ", tenant_url, "-c", query], check=True, capture_output=True,
                         text=True).stdout.split()
    return int(row[0]), int(row[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--connections", default="1,16", help="comma-separated connection counts")
    parser.add_argument("--kinds", default="new,existing", help="new batches, existing batches, or both")
    parser.add_argument("--postgres-dir", help="the PostgreSQL server's folder, to count its CPU as well")
    parser.add_argument("--perf", help="record a perf profile of the service at 1 connection, new batches, here")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    connection_counts = [int(c) for c in args.connections.split(",")]
    kinds = args.kinds.split(",")

    password = seed(args.service, args.data, args.extra)
    process, base = start(args.service, args.data, args.extra)
    try:
        token = sign_in(base, password)
        _, lookups = call(base, "GET", "/api/v1/lookups", token=token)
        warehouse_id = lookups["warehouses"][0]["id"]
        _, page = call(base, "GET", "/api/v1/products?status=ACTIVE&size=100&sort=code,asc", token=token)
        products = [p for p in page["items"] if p.get("isBatchTracked", True)][:LINES]
        if len(products) < LINES:
            sys.exit(f"only {len(products)} batch-tracked products in the demo catalogue")
        _, suppliers = call(base, "GET", "/api/v1/suppliers?size=1&sort=code,asc&status=ACTIVE", token=token)
        bench = Bench(base, token, warehouse_id, suppliers["items"][0]["id"], products)

        # The stocking bill makes the batches that the "existing" bills name.
        bench.post(bench.make_draft("existing"))
        stock_before = stock_check(args, args.extra)
        start_time = time.monotonic()
        load = os.getloadavg()
        print(f"{args.backend:8}  load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the start", flush=True)

        for kind in kinds:
            pilot = bench.make_drafts(kind, PILOT)
            began = time.monotonic()
            for draft_id in pilot:
                bench.post(draft_id)
            rate = PILOT / (time.monotonic() - began)
            for connections in connection_counts:
                # One connection runs at about the pilot's rate; more connections on two cores at most
                # a few times the best rate seen so far. Half as much again for safety.
                estimate = rate * (1 if connections == 1 else 2.5)
                ids = bench.make_drafts(kind, math.ceil(estimate * args.duration * 1.5) + 20)
                perf = None
                if args.perf and connections == 1 and kind == kinds[0]:
                    perf = subprocess.Popen(["perf", "record", "-F", "499", "--call-graph", "dwarf,16384",
                                             "-o", args.perf, "-p", str(process.pid)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                posted_before = bench.posted_count()
                result = wrk(base, token, ids, connections, args.duration, process.pid,
                             lambda: postgres_pids(args.postgres_dir) if args.backend == "postgres" else [])
                if perf:
                    perf.send_signal(2)
                    perf.wait(timeout=60)
                posted = bench.posted_count() - posted_before
                seconds = result["durationUs"] / 1e6
                ok = result["codes"].get("200", 0)
                refused = result["requests"] - ok
                rate = max(rate, ok / seconds)
                notes = []
                if refused:
                    codes = sorted((c, n) for c, n in result["codes"].items() if c != "200")
                    notes.append(f"{refused} refused: " + ", ".join(f"{n}× {c}" for c, n in codes))
                if result["ranOut"]:
                    notes.append(f"RAN OUT OF DRAFTS ({result['ranOut']} requests): not measured, rerun")
                # Requests still in flight when wrk stops are posted after it has stopped counting.
                if not ok <= posted <= ok + connections:
                    notes.append(f"{posted} bills posted but {ok} answered 200")
                cpu = ""
                if connections == 1 and ok:
                    cpu = f"   CPU {result['cpu'] * 1000 / ok:5.1f} ms/posting"
                    if args.backend == "postgres":
                        cpu += f" + {result['databaseCpu'] * 1000 / ok:.1f} ms in PostgreSQL"
                print(f"{args.backend:8}  post, 50 lines, {kind:8} batches  c={connections:<2}  "
                      f"{ok / seconds:6.1f} postings/s   p50 {result['p50Us'] / 1000:6.1f} ms   "
                      f"p99 {result['p99Us'] / 1000:6.1f} ms{cpu}" + (f"   ({'; '.join(notes)})" if notes else ""),
                      flush=True)
                figure(f"{args.backend} post 50-line bills, {kind} batches c={connections}", ok / seconds,
                       "postings/s", better="higher")

        load = os.getloadavg()
        print(f"{args.backend:8}  load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the end "
              f"({time.monotonic() - start_time:.0f} s of drafts and postings)", flush=True)
        stock_account, valuation = stock_check(args, args.extra)
        verdict = "equal" if stock_account == valuation else "DIFFERENT"
        print(f"{args.backend:8}  STOCK account {stock_account / 100:.2f}, stock valuation {valuation / 100:.2f}: "
              f"{verdict} (before the postings: {stock_before[0] / 100:.2f} and {stock_before[1] / 100:.2f})",
              flush=True)
        figure(f"{args.backend} STOCK account minus stock valuation", abs(stock_account - valuation), "paise", 0)
        if stock_account != valuation:
            sys.exit(1)
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
