"""Drives one backend for the product search benchmark: seeds the demo workspace, adds a large
catalogue through the API (--products products, four barcodes each), then runs wrk at 16
connections with a script that cycles through a mix of searches, and prints p50/p99 and req/s
per kind of search."""
import argparse
import http.client
import json
import os
import random
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start, wrk  # noqa: E402

GENERICS = [
    "paracetamol", "amoxicillin", "azithromycin", "cefixime", "ciprofloxacin", "metformin",
    "glimepiride", "atorvastatin", "rosuvastatin", "amlodipine", "telmisartan", "losartan",
    "pantoprazole", "omeprazole", "rabeprazole", "domperidone", "ondansetron", "cetirizine",
    "levocetirizine", "montelukast", "salbutamol", "ibuprofen", "diclofenac", "aceclofenac",
    "tramadol", "metronidazole", "ofloxacin", "doxycycline", "fluconazole", "clotrimazole",
    "vitamin d3", "calcium carbonate", "ferrous ascorbate", "folic acid", "methylcobalamin",
    "levothyroxine", "prednisolone", "dexamethasone", "clopidogrel", "aspirin", "ranitidine",
    "famotidine", "sitagliptin", "vildagliptin", "dapagliflozin", "insulin glargine",
    "ambroxol", "dextromethorphan", "loratadine", "fexofenadine",
]
FORMS = [("TABLET", "TAB", "tablet"), ("CAPSULE", "CAP", "capsule"), ("SYRUP", "BOTTLE", "syrup")]
STRENGTHS = ["5 mg", "10 mg", "20 mg", "40 mg", "50 mg", "100 mg", "250 mg", "500 mg", "650 mg", "1 g"]
SYLLABLES = ["ca", "lo", "vi", "ra", "ze", "mo", "ti", "na", "pe", "xo", "du", "fi", "ke", "sa", "bu"]


def ean13(number):
    digits = [int(c) for c in "%012d" % number]
    total = sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits))
    return "%012d%d" % (number, (10 - total % 10) % 10)


def product_body(n, rng, tax_profile_id):
    generic = GENERICS[n % len(GENERICS)]
    dosage_form, unit, word = FORMS[n % len(FORMS)]
    brand = "".join(rng.choice(SYLLABLES) for _ in range(3)).capitalize()
    strength = STRENGTHS[(n // len(GENERICS)) % len(STRENGTHS)]
    mrp = 20 + (n % 400)
    return {
        "code": "B%06d" % n, "name": f"{brand} {strength} {word} {n}", "genericName": generic,
        "brandName": brand, "dosageForm": dosage_form, "strength": strength, "hsnCode": "30049099",
        "taxProfileId": tax_profile_id, "scheduleCode": "H", "baseUnit": unit,
        "mrp": str(mrp), "ptr": str(round(mrp / 1.25, 2)), "pts": str(round(mrp / 1.4, 2)),
        "isBatchTracked": True,
        "packings": [
            {"id": None, "unitCode": unit, "label": word.capitalize(), "unitsPerPack": 1,
             "isPriceUnit": False, "isDefaultSale": False, "isDefaultPurchase": False},
            {"id": None, "unitCode": "STRIP", "label": "Strip of 10", "unitsPerPack": 10,
             "isPriceUnit": True, "isDefaultSale": True, "isDefaultPurchase": True}],
        "barcodes": [ean13(890_000_000_000 + n * 4 + k) for k in range(4)],
    }


def load_catalogue(base, sign_in, count, threads):
    """Creates the products with keep-alive connections from several threads. A load slower than an
    access token's life signs in again (`sign_in` gives a fresh token)."""
    tokens = [sign_in()]
    token_lock = threading.Lock()
    _, lookups = call(base, "GET", "/api/v1/lookups", token=tokens[0])
    tax_profile_id = next(p["id"] for p in lookups["taxProfiles"] if "12" in p["name"])
    host = urllib.parse.urlparse(base)
    failures = []

    def worker(first):
        rng = random.Random(first)
        connection = http.client.HTTPConnection(host.hostname, host.port, timeout=60)
        for n in range(first, count, threads):
            body = json.dumps(product_body(n, rng, tax_profile_id))
            for _ in range(2):
                token = tokens[0]
                connection.request("POST", "/api/v1/products", body,
                                   {"Content-Type": "application/json", "Authorization": "Bearer " + token})
                answer = connection.getresponse()
                text = answer.read()
                if answer.status != 401:
                    break
                with token_lock:
                    if tokens[0] == token:
                        tokens[0] = sign_in()
            if answer.status != 201:
                failures.append(f"{answer.status} {text[:200]!r}")
                return

    started = time.monotonic()
    pool = [threading.Thread(target=worker, args=(k,)) for k in range(threads)]
    for thread in pool:
        thread.start()
    for thread in pool:
        thread.join()
    if failures:
        sys.exit("loading the catalogue failed: " + failures[0])
    return time.monotonic() - started


# The kinds of search a counter sees: a few letters of a generic name, a brand with a strength,
# a code typed whole, a barcode scanned, and a word that matches nothing.
def searches(count, rng):
    names = [rng.choice(GENERICS)[:rng.randint(4, 7)] for _ in range(40)]
    fuller = [f"{''.join(rng.choice(SYLLABLES) for _ in range(3))} {rng.choice(STRENGTHS)}" for _ in range(40)]
    codes = ["B%06d" % rng.randrange(count) for _ in range(40)]
    barcodes = [ean13(890_000_000_000 + rng.randrange(count * 4)) for _ in range(40)]
    brands = ["".join(rng.choice(SYLLABLES) for _ in range(3)) for _ in range(40)]
    return {"part of a name": names, "brand and strength": fuller, "code": codes,
            "barcode": barcodes, "brand (rare)": brands, "no match": ["zzqx", "qqqq", "xyzzy"]}


WRK_SCRIPT = """
local paths = {%s}
local i = 0
request = function()
  i = i + 1
  return wrk.format("GET", paths[(i %% #paths) + 1])
end
"""


def wrk_queries(base, token, queries, connections, duration):
    paths = ",".join('"/api/v1/products?page=0&size=20&q=%s"' % urllib.parse.quote(q) for q in queries)
    return wrk(base, token, connections, duration, WRK_SCRIPT % paths)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--products", type=int, default=50_000)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("--keep-data", action="store_true")
    parser.add_argument("--only-kind", default=None)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    # --keep-data: a data folder loaded by an earlier run is searched again as it is, so a change to
    # search can be measured without five minutes of loading.
    marker = os.path.join(args.data, "bench-search-loaded")
    reuse = args.keep_data and os.path.exists(marker)
    password = open(marker).read().strip() if reuse else seed(args.service, args.data, args.extra)
    process, base = start(args.service, args.data, args.extra)
    try:
        def fresh_token():
            return sign_in(base, password)

        token = fresh_token()
        if not reuse:
            took = load_catalogue(base, fresh_token, args.products, threads=4)
            print(f"{args.backend:8}  loaded {args.products} products ({args.products * 4} barcodes) "
                  f"in {took:.0f} s", flush=True)
            if args.keep_data:
                with open(marker, "w") as out:
                    out.write(password)
            token = fresh_token()
        rng = random.Random(7)
        kinds = searches(args.products, rng)
        for kind, queries in kinds.items():
            if args.only_kind and kind != args.only_kind:
                continue
            _, page = call(base, "GET", "/api/v1/products?page=0&size=20&q=" + urllib.parse.quote(queries[0]),
                           token=token)
            rate, p50, p99, errors = wrk_queries(base, token, queries, args.connections, args.duration)
            note = f"  ({errors} non-2xx)" if errors else ""
            print(f"{args.backend:8}  {kind:18} c={args.connections}  {rate:7.0f} req/s   p50 {p50:6.2f} ms"
                  f"   p99 {p99:6.2f} ms   (first query {page['totalItems']} matches){note}", flush=True)
        mixed = [q for queries in kinds.values() for q in queries]
        rng.shuffle(mixed)
        rate, p50, p99, errors = wrk_queries(base, token, mixed, args.connections, args.duration)
        note = f"  ({errors} non-2xx)" if errors else ""
        print(f"{args.backend:8}  {'all kinds mixed':18} c={args.connections}  {rate:7.0f} req/s   p50 {p50:6.2f} ms"
              f"   p99 {p99:6.2f} ms{note}", flush=True)
        figure(f"{args.backend} search mixed, {args.products} products c={args.connections} p99", p99, "ms",
               15 if args.backend == "sqlite" else 30)
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
