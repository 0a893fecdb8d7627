-- A month of 100,000 posted wholesale invoices of three lines each, written straight into the demo
-- tenant (common SQL for SQLite and PostgreSQL). Buyers and batches rotate over the demo's own:
-- registered and unregistered, in the seller's state and outside it, so every section of GSTR-1
-- is filled. Figures are consistent per line (tax = taxable × rate), not priced by the service.
CREATE TABLE bench_buyers AS SELECT ROW_NUMBER() OVER (ORDER BY id) - 1 AS k, id, name, gstin, state_code, state
  FROM customers;
CREATE TABLE bench_batches AS SELECT ROW_NUMBER() OVER (ORDER BY b.id) - 1 AS k, b.id AS batch_id, b.batch_no,
  b.expiry_date, b.mrp, p.id AS product_id, p.name AS product_name, p.hsn_code, pk.id AS packing_id, pk.label
  FROM batches b JOIN products p ON p.id = b.product_id
  JOIN product_packings pk ON pk.product_id = p.id AND pk.position = 1;
CREATE TABLE bench_numbers (i BIGINT PRIMARY KEY);
INSERT INTO bench_numbers (i) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
  SELECT i FROM n;

INSERT INTO sales_invoices (id, document_no, invoice_type, status, payment_status, branch_id, warehouse_id,
  customer_id, customer_name, customer_gstin, customer_state, customer_state_code, is_interstate, invoice_date,
  taxable_paise, total_paise, created_by, created_at, updated_at, posted_at)
SELECT 'bench-' || CAST(n.i AS TEXT), 'BEN/HO/26-27/' || CAST(n.i AS TEXT), 'WHOLESALE', 'POSTED', 'UNPAID', w.branch_id,
  w.id, c.id, c.name, c.gstin, c.state, c.state_code, CASE WHEN c.state_code = br.state_code THEN 0 ELSE 1 END,
  '2026-11-' || CASE WHEN n.i % 30 < 9 THEN '0' ELSE '' END || CAST(n.i % 30 + 1 AS TEXT),
  3 * (100000 + n.i % 1000 * 100), 3 * (112000 + n.i % 1000 * 112), u.id, 'x', 'x', 'x'
FROM bench_numbers n
JOIN bench_buyers c ON c.k = n.i % (SELECT COUNT(*) FROM bench_buyers)
CROSS JOIN (SELECT id, branch_id FROM warehouses WHERE is_default = 1) w
JOIN branches br ON br.id = w.branch_id
CROSS JOIN (SELECT id FROM users WHERE is_owner = 1) u;

INSERT INTO sales_invoice_lines (id, invoice_id, line_no, request_index, product_id, product_name, packing_id,
  packing_label, hsn_code, batch_id, batch_no, expiry_date, mrp, quantity_thousandths, base_quantity_thousandths,
  rate, gross_paise, discount_paise, taxable_paise, cgst_rate_thousandths, sgst_rate_thousandths,
  igst_rate_thousandths, cess_rate_thousandths, cgst_paise, sgst_paise, igst_paise, cess_paise, tax_paise,
  line_total_paise, unit_code)
SELECT 'bench-' || CAST(n.i AS TEXT) || '-' || CAST(j.j AS TEXT), 'bench-' || CAST(n.i AS TEXT), j.j, j.j - 1,
  b.product_id, b.product_name, b.packing_id, b.label, b.hsn_code, b.batch_id, b.batch_no, b.expiry_date, b.mrp,
  10000, 10000, 100000, 100000 + n.i % 1000 * 100, 0, 100000 + n.i % 1000 * 100,
  CASE WHEN i.is_interstate = 1 THEN 0 ELSE 6000 END, CASE WHEN i.is_interstate = 1 THEN 0 ELSE 6000 END,
  CASE WHEN i.is_interstate = 1 THEN 12000 ELSE 0 END, 0,
  CASE WHEN i.is_interstate = 1 THEN 0 ELSE 6000 + n.i % 1000 * 6 END,
  CASE WHEN i.is_interstate = 1 THEN 0 ELSE 6000 + n.i % 1000 * 6 END,
  CASE WHEN i.is_interstate = 1 THEN 12000 + n.i % 1000 * 12 ELSE 0 END, 0, 12000 + n.i % 1000 * 12,
  112000 + n.i % 1000 * 112, 'TBS'
FROM bench_numbers n
CROSS JOIN (SELECT 1 AS j UNION ALL SELECT 2 UNION ALL SELECT 3) j
JOIN sales_invoices i ON i.id = 'bench-' || CAST(n.i AS TEXT)
JOIN bench_batches b ON b.k = (n.i * 3 + j.j) % (SELECT COUNT(*) FROM bench_batches);

DROP TABLE bench_buyers;
DROP TABLE bench_batches;
DROP TABLE bench_numbers;
