-- A party's balance on one account (a customer's DEBTORS balance, read by every preview and
-- posting for the credit position) is summed from this index alone, without reading the lines.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
CREATE INDEX voucher_lines_party_balance ON voucher_lines (party_id, account_id, party_type, debit_paise, credit_paise);
