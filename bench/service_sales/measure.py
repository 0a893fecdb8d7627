"""Drives one backend for the sales benchmark: seeds the demo workspace (its catalogue), puts
opening stock on the products, then measures with wrk at 16 connections a 30-line wholesale
preview and the posting of 10-line wholesale invoices (each with its number, stock movements and
voucher), and prints req/s with p50/p99."""
import argparse
import datetime
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start, wrk  # noqa: E402


def opening_stock(base, token, warehouse_id, products):
    expiry = (datetime.date.today() + datetime.timedelta(days=700)).isoformat()
    items = [{"productId": p["id"], "batchNo": "BENCH-%d" % n, "mfgDate": None, "expiryDate": expiry,
              "mrp": p["mrp"], "unitCost": None, "quantity": "10000000"} for n, p in enumerate(products)]
    status, answer = call(base, "POST", "/api/v1/stock-adjustments",
                          {"warehouseId": warehouse_id, "adjustmentType": "OPENING", "reason": "Benchmark stock",
                           "items": items}, token=token)
    if status not in (200, 201):
        sys.exit(f"opening stock answered {status}: {answer}")


def bench_customer(base, token):
    """A medical shop without a credit limit (0), so that a long posting run is never refused for credit."""
    _, company = call(base, "GET", "/api/v1/company", token=token)
    status, answer = call(base, "POST", "/api/v1/customers",
                          {"code": None, "name": "Benchmark Medicals", "customerType": "MEDICAL_SHOP",
                           "contactPerson": None, "gstin": None, "pan": None, "drugLicenceNo": None,
                           "drugLicenceNo2": None, "drugLicenceValidTo": None, "phone": None,
                           "whatsappOptIn": False, "email": None, "stateCode": company.get("stateCode"),
                           "state": company.get("state") or "", "creditLimit": "0", "creditDays": "0",
                           "priceListId": None, "defaultDiscountPct": None, "status": "ACTIVE", "notes": None,
                           "addresses": []}, token=token)
    if status not in (200, 201):
        sys.exit(f"customer answered {status}: {answer}")
    return answer["customer"]


def request_body(warehouse_id, customer_id, products, lines, post):
    return {"invoiceType": "WHOLESALE", "warehouseId": warehouse_id, "customerId": customer_id,
            "customerName": None, "customerPhone": None, "invoiceDate": None, "notes": None,
            "whatsappPreference": "DEFAULT", "post": post,
            "items": [{"productId": p["id"], "packingId": None, "batchId": None, "quantity": "2",
                       "freeQuantity": None, "rate": None, "discountPct": None} for p in products[:lines]],
            "payments": []}


# Each posting carries its own Idempotency-Key, as a new bill from a counter would.
WRK_SCRIPT = """
wrk.method = "POST"
wrk.body = [==[%s]==]
wrk.headers["Content-Type"] = "application/json"
local threads = 0
setup = function(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
local n = 0
request = function()
  n = n + 1
  local key = nil
  if %s then key = string.format("bench-%%d-%%d-%%d-%%d", %d, os.time(), tid, n) end
  if key then wrk.headers["Idempotency-Key"] = key end
  return wrk.format(nil, "%s")
end
"""


def wrk_requests(base, token, path, body, keyed, connections, duration):
    script = WRK_SCRIPT % (json.dumps(body), "true" if keyed else "false", os.getpid(), path)
    return wrk(base, token, connections, duration, script)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    password = seed(args.service, args.data, args.extra)
    process, base = start(args.service, args.data, args.extra)
    try:
        token = sign_in(base, password)
        _, lookups = call(base, "GET", "/api/v1/lookups", token=token)
        warehouse_id = lookups["warehouses"][0]["id"]
        _, page = call(base, "GET", "/api/v1/products?status=ACTIVE&size=100&sort=code,asc", token=token)
        products = [p for p in page["items"] if p.get("isBatchTracked", True)][:30]
        customer = bench_customer(base, token)
        opening_stock(base, token, warehouse_id, products)

        preview = request_body(warehouse_id, customer["id"], products, 30, post=False)
        status, answer = call(base, "POST", "/api/v1/sales-invoices/preview", preview, token=token)
        if status != 200:
            sys.exit(f"preview answered {status}: {answer}")
        rate, p50, p99, errors = wrk_requests(base, token, "/api/v1/sales-invoices/preview", preview, False,
                                     args.connections, args.duration)
        note = f"  ({errors} non-2xx)" if errors else ""
        print(f"{args.backend:8}  preview, 30 lines      c={args.connections}  {rate:7.0f} req/s   "
              f"p50 {p50:6.2f} ms   p99 {p99:6.2f} ms{note}", flush=True)
        sqlite = args.backend == "sqlite"
        figure(f"{args.backend} preview 30 lines c={args.connections}", rate, "req/s",
               3000 if sqlite else None, better="higher")
        figure(f"{args.backend} preview 30 lines c={args.connections} p99", p99, "ms", 10 if sqlite else None)

        posting = request_body(warehouse_id, customer["id"], products, 10, post=True)
        _, before = call(base, "GET", "/api/v1/sales-invoices?size=1&status=POSTED", token=token)
        rate, p50, p99, errors = wrk_requests(base, token, "/api/v1/sales-invoices", posting, True,
                                     args.connections, args.duration)
        _, after = call(base, "GET", "/api/v1/sales-invoices?size=1&status=POSTED", token=token)
        posted = after["totalItems"] - before["totalItems"]
        note = f"  ({errors} non-2xx)" if errors else ""
        print(f"{args.backend:8}  post, 10 lines         c={args.connections}  {rate:7.0f} req/s   "
              f"p50 {p50:6.2f} ms   p99 {p99:6.2f} ms   {posted / args.duration:6.0f} invoices/s posted{note}",
              flush=True)
        figure(f"{args.backend} post 10 lines c={args.connections}", posted / args.duration, "invoices/s",
               300 if sqlite else 150, better="higher")
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
