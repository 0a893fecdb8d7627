-- The prescriber of a retail bill that sells a Schedule H1 or X drug, as the schedule register
-- records it: the doctor's name and registration number, both optional.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
ALTER TABLE sales_invoices ADD COLUMN prescriber_name TEXT;
ALTER TABLE sales_invoices ADD COLUMN prescriber_reg_no TEXT;
