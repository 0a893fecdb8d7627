"""Drives one backend for the dashboard benchmark: seeds the demo workspace, then gives it two
years of history by copying its posted sales invoices (with their lines) onto every past day, 30
a day, and its posted supplier bills, one a day; bills and invoices older than 60 days are paid,
newer ones stay open. The copies are written straight into the tenant's database while the
service is stopped (postings through the API would take hours for 22,000 invoices), which gives
the documents the dashboard reads, not their vouchers. Then GET /dashboard (all branches) with
wrk at 1 and 8 connections; prints requests/s, p50 and p99."""
import argparse
import datetime
import os
import re
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start, wrk  # noqa: E402

INVOICES_PER_DAY = 30
PAID_AFTER_DAYS = 60


def columns_sqlite(db, table):
    return [row[1] for row in db.execute(f"PRAGMA table_info({table})")]


def columns_postgres(psql, table):
    out = psql(f"SELECT column_name FROM information_schema.columns WHERE table_name = '{table}' "
               "ORDER BY ordinal_position")
    return [line for line in out.splitlines() if line]


def copy_statement(table, columns, overrides, source, days):
    """INSERT … SELECT of every column of `table`: the overridden ones as given, the rest as in `source`."""
    exprs = [overrides.get(column, f"s.{column}") for column in columns]
    return (f"WITH RECURSIVE days(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM days WHERE n < {days}) "
            f"INSERT INTO {table} ({', '.join(columns)}) SELECT {', '.join(exprs)} FROM {source}")


def history_statements(backend, columns, today, days):
    if backend == "sqlite":
        day = lambda offset: f"date('{today}', '-' || (d.n) || ' day'{offset})"  # noqa: E731
        due = day(", '+30 day'")
        on = day("")
    else:
        on = f"to_char(DATE '{today}' - d.n, 'YYYY-MM-DD')"
        due = f"to_char(DATE '{today}' - d.n + 30, 'YYYY-MM-DD')"
    copy = lambda column: f"s.{column} || '-h' || d.n"  # noqa: E731
    paid = f"CASE WHEN d.n > {PAID_AFTER_DAYS} THEN s.total_paise ELSE 0 END"
    templates = (f"(SELECT * FROM sales_invoices WHERE status = 'POSTED' AND id NOT LIKE '%-h%' "
                 f"ORDER BY id LIMIT {INVOICES_PER_DAY})")
    invoices = copy_statement("sales_invoices", columns["sales_invoices"], {
        "id": copy("id"), "document_no": copy("document_no"), "invoice_date": on, "due_date": due,
        "amount_paid_paise": paid, "amount_credited_paise": "0", "payment_status": "'PAID'",
        "voucher_id": "NULL", "posted_at": on, "created_at": on, "updated_at": on,
    }, f"{templates} s CROSS JOIN days d", days)
    lines = copy_statement("sales_invoice_lines", columns["sales_invoice_lines"], {
        "id": copy("id"), "invoice_id": copy("invoice_id"),
    }, f"sales_invoice_lines s JOIN {templates} t ON t.id = s.invoice_id CROSS JOIN days d", days)
    bills = copy_statement("purchase_invoices", columns["purchase_invoices"], {
        "id": copy("id"), "document_no": copy("document_no"), "grn_no": copy("grn_no"),
        "supplier_invoice_no": copy("supplier_invoice_no"), "supplier_invoice_date": on, "received_date": on,
        "amount_paid_paise": f"CASE WHEN d.n > {PAID_AFTER_DAYS} THEN s.total_paise ELSE 0 END",
        "amount_debited_paise": "0", "voucher_id": "NULL", "posted_at": on, "created_at": on, "updated_at": on,
    }, "(SELECT * FROM purchase_invoices WHERE status = 'POSTED' AND id NOT LIKE '%-h%' ORDER BY id LIMIT 1) s "
       "CROSS JOIN days d", days)
    return [invoices, lines, bills, "ANALYZE"]


def add_history(backend, data, extra, days):
    today = datetime.date.today().isoformat()
    tables = ["sales_invoices", "sales_invoice_lines", "purchase_invoices"]
    if backend == "sqlite":
        db = sqlite3.connect(os.path.join(data, "tenants", "demo.sqlite3"))
        columns = {table: columns_sqlite(db, table) for table in tables}
        for statement in history_statements(backend, columns, today, days):
            db.execute(statement)
        db.commit()
        count = db.execute("SELECT COUNT(*) FROM sales_invoices WHERE status = 'POSTED'").fetchone()[0]
        db.close()
        return count
    url = re.sub(r"/[^/?]*(\?|$)", r"/corvandel_t_demo\1", extra[extra.index("--postgres") + 1], count=1)

    def psql(sql):
        return subprocess.run(["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", sql],
                              check=True, capture_output=True, text=True).stdout
    columns = {table: columns_postgres(psql, table) for table in tables}
    for statement in history_statements(backend, columns, today, days):
        psql(statement)
    return int(psql("SELECT COUNT(*) FROM sales_invoices WHERE status = 'POSTED'").strip())



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("--days", type=int, default=730)
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    password = seed(args.service, args.data, args.extra)
    invoices = add_history(args.backend, args.data, args.extra, args.days)
    process, base = start(args.service, args.data, args.extra)
    try:
        token = sign_in(base, password)
        status, figures = call(base, "GET", "/api/v1/dashboard", token=token)
        if status != 200:
            sys.exit(f"the dashboard answered {status}: {figures}")
        print(f"{args.backend}: {invoices} posted invoices; month {figures['sales']['monthCount']} invoices, "
              f"receivables {figures['receivables']['outstanding']}")
        print(f"| backend | connections | req/s | p50 | p99 | non-2xx |")
        for connections in (1, 8):
            rate, p50, p99, errors = wrk(base + "/api/v1/dashboard", token, connections, args.duration)
            print(f"| {args.backend} | {connections} | {rate:.0f} | {p50:.1f} ms | {p99:.1f} ms | {errors} |")
            figure(f"{args.backend} dashboard c={connections} p99", p99, "ms",
                   50 if args.backend == "sqlite" and connections == 1 else None)
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
