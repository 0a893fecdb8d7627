"""Drives one backend for the stock list benchmark: seeds the demo workspace, writes a large stock
straight into the tenant's tables (--products products, 5 batches each, stock in each of 3
warehouses), then runs wrk at 16 connections on the first page of GET /inventory/stock and on
filtered pages, and prints req/s, p50 and p99 per request."""
import argparse
import os
import sqlite3
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start, wrk  # noqa: E402

BATCHES = 5
WAREHOUSES = 3

# Common SQL for both backends. Products bp1…bpN, batches bbN-K, balances of each batch in each
# warehouse; about one balance in seven is empty, so "in stock only" and "low stock" filter.
LOAD = [
    "INSERT INTO warehouses (id, branch_id, code, name, created_at, updated_at) SELECT 'bench-w' || k, "
    "(SELECT id FROM branches WHERE is_head_office = 1), 'BW' || k, 'Bench warehouse ' || k, 'x', 'x' FROM "
    "(SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) ks",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products}) "
    "INSERT INTO products (id, code, name, dosage_form, hsn_code, tax_profile_id, schedule_code, base_unit, mrp, "
    "reorder_level_thousandths, search_text, status, created_at, updated_at, version) SELECT 'bp' || i, 'BP' || i, "
    "'Benchmark product ' || i, 'TABLET', '30049099', (SELECT id FROM tax_profiles WHERE code = 'GST12'), 'NONE', "
    "'TAB', 200000, (i % 4) * 50000, 'bp' || i || ' benchmark product ' || i, 'ACTIVE', 'x', 'x', 1 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products}) "
    "INSERT INTO batches (id, product_id, batch_no, expiry_date, mrp, landed_cost, status, created_at, updated_at, "
    "version) SELECT 'bb' || i || '-' || k, 'bp' || i, 'B' || k, '2028-0' || k || '-28', 200000, 25000, 'ACTIVE', "
    "'x', 'x', 1 FROM n, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
    "SELECT 5) ks",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products}) "
    "INSERT INTO stock_balances (id, product_id, warehouse_id, batch_id, on_hand_thousandths, reserved_thousandths, "
    "first_received_at, updated_at, version) SELECT 'bb' || i || '-' || k || '@' || w, 'bp' || i, 'bench-w' || w, "
    "'bb' || i || '-' || k, ((i * 7 + k * 3 + w) % 7) * 10000, 0, 'x', 'x', 1 FROM n, (SELECT 1 AS k UNION ALL "
    "SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5) ks, (SELECT 1 AS w UNION ALL SELECT 2 "
    "UNION ALL SELECT 3) ws",
    "ANALYZE",
]


def load_sqlite(data, products):
    path = os.path.join(data, "tenants", "demo.sqlite3")
    db = sqlite3.connect(path)
    for statement in LOAD:
        db.execute(statement.format(products=products))
    db.commit()
    db.close()


def load_postgres(server_url, products):
    dbname = subprocess.run(["psql", server_url, "-At", "-c",
                             "SELECT datname FROM pg_database WHERE datname LIKE '%\\_t\\_demo'"],
                            check=True, capture_output=True, text=True).stdout.strip()
    parts = urllib.parse.urlsplit(server_url)
    url = urllib.parse.urlunsplit((parts.scheme, parts.netloc, "/" + dbname, parts.query, parts.fragment))
    script = ";\n".join(statement.format(products=products) for statement in LOAD) + ";\n"
    loaded = subprocess.run(["psql", url, "-v", "ON_ERROR_STOP=1", "-q", "-1", "-f", "-"], input=script, text=True,
                            capture_output=True)
    if loaded.returncode != 0:
        sys.exit("loading the stock failed: " + loaded.stderr)


WRK_SCRIPT = """
local paths = {%s}
local i = 0
request = function()
  i = i + 1
  return wrk.format("GET", paths[(i %% #paths) + 1])
end
"""


def wrk_paths(base, token, paths, connections, duration):
    listed = ",".join('"%s"' % path for path in paths)
    return wrk(base, token, connections, duration, WRK_SCRIPT % listed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--server-url", default="")
    parser.add_argument("--products", type=int, default=50_000)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    password = seed(args.service, args.data, args.extra)
    started = time.monotonic()
    if args.backend == "sqlite":
        load_sqlite(args.data, args.products)
    else:
        load_postgres(args.server_url, args.products)
    print(f"{args.backend:8}  loaded {args.products} products × {BATCHES} batches × {WAREHOUSES} warehouses "
          f"in {time.monotonic() - started:.0f} s", flush=True)

    process, base = start(args.service, args.data, args.extra)
    try:
        token = sign_in(base, password)
        stock = "/api/v1/inventory/stock?sort=name,asc&size=50"
        kinds = {
            "first page": [stock + "&page=0"],
            "page 400": [stock + "&page=400"],
            "search": [stock + "&page=0&q=" + urllib.parse.quote(f"product {n}") for n in range(11, 51)],
            "warehouse, in stock": [stock + "&page=0&inStockOnly=true&warehouseId=bench-w%d" % w for w in (1, 2, 3)],
            "low stock": [stock + "&page=0&lowStock=true"],
        }
        for kind, paths in kinds.items():
            _, page = call(base, "GET", paths[0], token=token)
            rate, p50, p99, errors = wrk_paths(base, token, paths, args.connections, args.duration)
            note = f"  ({errors} non-2xx)" if errors else ""
            print(f"{args.backend:8}  {kind:20} c={args.connections}  {rate:7.0f} req/s   p50 {p50:7.2f} ms"
                  f"   p99 {p99:7.2f} ms   ({page['totalItems']} rows){note}", flush=True)
            figure(f"{args.backend} stock {kind}, {args.products} products c={args.connections} p99", p99, "ms")
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
