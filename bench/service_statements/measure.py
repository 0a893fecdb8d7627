"""Drives one backend for the statements benchmark: seeds the demo workspace, adds straight into
its database 250,000 balanced manual vouchers of four lines each (1,000,000 voucher lines) spread
over the current financial year, then times the trial balance, profit and loss and balance sheet
over that year through the API: one warm-up call, then five timed calls each, p50 and the worst.
Checks that the trial balance balances and the balance sheet agrees."""
import argparse
import datetime
import os
import sqlite3
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
from cvlbench import call, figure, seed, sign_in, start  # noqa: E402

VOUCHERS = 250_000
RUNS = 5
# Ordinary accounts of the demo chart the manual vouchers move (never a control account).
CODES = ["1000", "1010", "3000", "4100", "4200", "5200", "5210", "5220", "5230", "5240", "5250", "5260"]


def year_of(day):
    first = day.year if day.month >= 4 else day.year - 1
    return f"FY{first}-{(first + 1) % 100:02d}", datetime.date(first, 4, 1), datetime.date(first + 1, 3, 31)


def fill_sql(backend, year_code, start_day):
    """Vouchers and their lines made by the database itself: voucher i moves amount a from account
    i mod n to account (i+1) mod n and amount b from (i+5) mod n to (i+7) mod n."""
    n = len(CODES)
    code_of = "CASE {} " + " ".join(f"WHEN {i} THEN '{code}'" for i, code in enumerate(CODES)) + " END"
    if backend == "sqlite":
        numbers = (f"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {VOUCHERS})")
        day = f"date('{start_day}', '+' || (n.i % 365) || ' days')"
        lines_of = "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 4)"
        lines_from = "k"
    else:
        numbers = f"WITH n(i) AS (SELECT generate_series(CAST(1 AS BIGINT), {VOUCHERS}))"
        day = f"to_char(DATE '{start_day}' + CAST(n.i % 365 AS INTEGER), 'YYYY-MM-DD')"
        lines_of = "WITH k(j) AS (SELECT generate_series(1, 4))"
        lines_from = "k"
    common = ("(SELECT id FROM branches WHERE is_head_office = 1)",
              f"(SELECT id FROM financial_years WHERE code = '{year_code}')",
              "(SELECT id FROM users WHERE is_owner = 1 LIMIT 1)")
    vouchers = (
        f"{numbers} INSERT INTO vouchers (id, voucher_no, voucher_type, voucher_date, branch_id, financial_year_id, "
        "narration, status, total_paise, created_by, created_at, updated_at) "
        f"SELECT 'bench-' || n.i, 'BENCH/' || n.i, 'JOURNAL', {day}, {common[0]}, {common[1]}, 'Bench entry', "
        f"'POSTED', (n.i * 7919) % 100000 + 100 + (n.i * 104729) % 50000 + 100, {common[2]}, '2026-01-01', "
        "'2026-01-01' FROM n")
    position = ("(CAST(substr(v.voucher_no, 7) AS BIGINT) + CASE k.j WHEN 1 THEN 0 WHEN 2 THEN 1 WHEN 3 THEN 5 "
                f"ELSE 7 END) % {n}")
    account = f"(SELECT a.id FROM ledger_accounts a WHERE a.code = {code_of.format(position)})"
    lines = (
        f"{lines_of} INSERT INTO voucher_lines (id, voucher_id, line_no, account_id, narration, debit_paise, "
        f"credit_paise, voucher_date) SELECT v.id || '-' || k.j, v.id, k.j, {account}, NULL, "
        "CASE k.j WHEN 1 THEN (CAST(substr(v.voucher_no, 7) AS BIGINT) * 7919) % 100000 + 100 "
        "WHEN 3 THEN (CAST(substr(v.voucher_no, 7) AS BIGINT) * 104729) % 50000 + 100 ELSE 0 END, "
        "CASE k.j WHEN 2 THEN (CAST(substr(v.voucher_no, 7) AS BIGINT) * 7919) % 100000 + 100 "
        "WHEN 4 THEN (CAST(substr(v.voucher_no, 7) AS BIGINT) * 104729) % 50000 + 100 ELSE 0 END, v.voucher_date "
        f"FROM vouchers v CROSS JOIN {lines_from} WHERE v.voucher_no LIKE 'BENCH/%'")
    return [vouchers, lines]


def tenant_url(url):
    names = subprocess.run(["psql", "-At", url, "-c", "SELECT datname FROM pg_database WHERE datname LIKE '%\\_t\\_demo'"],
                           check=True, capture_output=True, text=True).stdout.split()
    if len(names) != 1:
        sys.exit(f"cannot tell the demo tenant's database among {names}")
    return url.rsplit("/", 1)[0] + "/" + names[0]


def fill(args, year_code, start_day):
    statements = fill_sql(args.backend, year_code, start_day)
    began = time.monotonic()
    if args.backend == "sqlite":
        with sqlite3.connect(os.path.join(args.data, "tenants", "demo.sqlite3")) as db:
            for statement in statements:
                db.execute(statement)
            db.execute("ANALYZE")
            count = db.execute("SELECT COUNT(*) FROM voucher_lines").fetchone()[0]
    else:
        url = tenant_url(args.extra[args.extra.index("--postgres") + 1])
        for statement in statements + ["ANALYZE"]:
            subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", url, "-c", statement], check=True)
        count = int(subprocess.run(["psql", "-At", url, "-c", "SELECT COUNT(*) FROM voucher_lines"], check=True,
                                   capture_output=True, text=True).stdout)
    print(f"{args.backend:8}  {count:,} voucher lines in the books ({time.monotonic() - began:.0f} s to add)", flush=True)


def timed(base, token, path):
    call(base, "GET", path, token=token)  # warm-up
    times = []
    for _ in range(RUNS):
        began = time.perf_counter()
        _, answer = call(base, "GET", path, token=token)
        times.append((time.perf_counter() - began) * 1000)
    return statistics.median(times), max(times), answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--backend", required=True)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()

    password = seed(args.service, args.data, args.extra)
    year_code, first, last = year_of(datetime.date.today())
    fill(args, year_code, first.isoformat())
    process, base = start(args.service, args.data, args.extra)
    try:
        token = sign_in(base, password)
        load = os.getloadavg()
        print(f"{args.backend:8}  load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the start", flush=True)
        reports = [("trial balance", f"/api/v1/accounting/reports/trial-balance?asOf={last}"),
                   ("profit and loss", f"/api/v1/accounting/reports/profit-and-loss?to={last}"),
                   ("balance sheet", f"/api/v1/accounting/reports/balance-sheet?asOf={last}")]
        answers = {}
        for name, path in reports:
            p50, worst, answers[name] = timed(base, token, path)
            print(f"{args.backend:8}  {name:16} p50 {p50:7.1f} ms  max {worst:7.1f} ms  ({RUNS} runs)", flush=True)
            figure(f"{args.backend} {name}, p50", p50, "ms", 300 if args.backend == "sqlite" else None)
        if not answers["trial balance"]["balanced"] or not answers["balance sheet"]["balanced"]:
            sys.exit("the statements do not balance")
        if answers["balance sheet"]["profitAndLoss"] != answers["profit and loss"]["netProfit"]:
            sys.exit("the balance sheet's profit and loss differs from the statement's")
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
