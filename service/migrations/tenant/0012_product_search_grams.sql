-- Product search by part of a name: every distinct three-character piece of a product's
-- search_text (lower-cased name, generic name and code), and how many products hold each piece.
-- A search reads the products of its rarest pieces instead of scanning the whole catalogue; the
-- service keeps both tables in step with products.search_text in the product's transaction.
CREATE TABLE product_search_grams (
  gram TEXT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  PRIMARY KEY (gram, product_id)
);
CREATE INDEX product_search_grams_product ON product_search_grams (product_id);

CREATE TABLE product_search_gram_counts (
  gram TEXT PRIMARY KEY,
  products BIGINT NOT NULL CHECK (products >= 0)
);

WITH RECURSIVE positions (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM positions WHERE i < 440)
INSERT INTO product_search_grams (gram, product_id)
SELECT DISTINCT substr(p.search_text, positions.i, 3), p.id
FROM products p JOIN positions ON positions.i <= length(p.search_text) - 2;

INSERT INTO product_search_gram_counts (gram, products)
SELECT gram, COUNT(*) FROM product_search_grams GROUP BY gram;
