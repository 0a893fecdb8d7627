"""Drives one backend for the report benchmark: seeds the demo workspace, copies one of its posted
invoices into N posted invoices spread over the days of August 2026 (a month the demo history leaves empty) (header rows straight into
the tenant's database: the sales register reads headers only, and posting N bills through the API
would take the benchmark's whole budget), then times GET /reports/sales-register for the month as
JSON, xlsx and pdf, each `runs` times, with the answer's size (and the PDF's pages). Checks that the
register's total equals the sum of the copied rows."""
import argparse
import glob
import json
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start  # noqa: E402

# Everything of the copied invoice but what makes each copy its own.
OWN = {"id": "'bench-' || n.i", "document_no": "'BENCH/26-27/' || n.i",
       "invoice_date": "'2026-08-' || CASE WHEN n.i % 30 < 9 THEN '0' ELSE '' END || (n.i % 30 + 1)",
       "due_date": "NULL", "voucher_id": "NULL"}


def copy_statement(columns, count):
    values = ", ".join(OWN.get(column, "s." + column) for column in columns)
    return ("INSERT INTO sales_invoices (%s) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < %d) SELECT %s FROM n CROSS JOIN (SELECT * FROM sales_invoices WHERE status = 'POSTED' "
            "ORDER BY document_no LIMIT 1) s" % (", ".join(columns), count, values))


def fill_sqlite(data, count):
    database = sqlite3.connect(os.path.join(data, "tenants", "demo.sqlite3"))
    columns = [row[1] for row in database.execute("PRAGMA table_info(sales_invoices)")]
    database.execute(copy_statement(columns, count))
    database.commit()
    return database.execute("SELECT SUM(total_paise) FROM sales_invoices WHERE document_no LIKE 'BENCH/%'").fetchone()[0]


def psql(url, sql):
    binary = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))[-1]
    return subprocess.run([binary, "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", sql],
                          check=True, capture_output=True, text=True).stdout.strip()


def fill_postgres(url, count):
    name = psql(url, "SELECT datname FROM pg_database WHERE datname LIKE '%demo%' ORDER BY datname LIMIT 1")
    tenant = re.sub(r"/[^/?]*(\?|$)", "/" + name + r"\1", url, count=1) if "/" in url.split("//", 1)[1] else url + "/" + name
    columns = psql(tenant, "SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                           "WHERE table_name = 'sales_invoices'").split(",")
    psql(tenant, copy_statement(columns, count))
    psql(tenant, "ANALYZE sales_invoices")
    return int(psql(tenant, "SELECT SUM(total_paise) FROM sales_invoices WHERE document_no LIKE 'BENCH/%'"))


def fetch(base, token, path):
    request = urllib.request.Request(base + path)
    request.add_header("Authorization", "Bearer " + token)
    started = time.monotonic()
    with urllib.request.urlopen(request, timeout=1800) as answer:
        body = answer.read()
    return time.monotonic() - started, body


def pdf_pages(body):
    with tempfile.NamedTemporaryFile(suffix=".pdf") as file:
        file.write(body)
        file.flush()
        info = subprocess.run(["pdfinfo", file.name], capture_output=True, text=True).stdout
    match = re.search(r"Pages:\s+(\d+)", info)
    return int(match.group(1)) if match else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--invoices", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("extra", nargs="*")
    options = parser.parse_args()
    extra = options.extra
    password = seed(options.service, options.data, extra)
    postgres_url = extra[1] if extra[:1] == ["--postgres"] else None
    started = time.monotonic()
    expected = fill_postgres(postgres_url, options.invoices) if postgres_url else fill_sqlite(options.data, options.invoices)
    print("%s: %d invoices copied in %.1f s" % (options.backend, options.invoices, time.monotonic() - started))
    process, base = start(options.service, options.data, extra)
    try:
        token = sign_in(base, password)
        path = "/api/v1/reports/sales-register?from=2026-08-01&to=2026-08-31"
        print("| backend | format | median s | min s | size | rows / pages |")
        print("|---|---|---|---|---|---|")
        for suffix, label in (("", "json"), ("&format=xlsx", "xlsx"), ("&format=pdf", "pdf")):
            times, body = [], b""
            for _ in range(options.runs):
                seconds, body = fetch(base, token, path + suffix)
                times.append(seconds)
            if label == "json":
                result = json.loads(body)
                rows = len(result["rows"])
                total = result["totals"]["totalAmount"]
                if rows != options.invoices or total != "%d.%02d" % divmod(expected, 100):
                    sys.exit("the register holds %d rows totalling %s; expected %d totalling %d paise"
                             % (rows, total, options.invoices, expected))
                shape = "%d rows" % rows
            else:
                shape = "%d pages" % pdf_pages(body) if label == "pdf" else "-"
            print("| %s | %s | %.2f | %.2f | %.1f MB | %s |" % (options.backend, label, statistics.median(times),
                                                               min(times), len(body) / 1e6, shape))
            figure("%s sales register of %d invoices, %s, median" % (options.backend, options.invoices, label),
                   statistics.median(times), "s")
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
