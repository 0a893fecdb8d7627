-- Product search pieces keyed by a compact product number instead of the 36-character product id:
-- the search's probes compare integers, and its index holds a piece and a number per entry. Every
-- product gets its number once, when first indexed; product_search_number_next hands them out.
CREATE TABLE product_search_numbers (
  product_no INTEGER PRIMARY KEY,
  product_id TEXT NOT NULL UNIQUE REFERENCES products (id)
);

CREATE TABLE product_search_number_next (
  only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
  last_no INTEGER NOT NULL
);

CREATE TABLE product_search_pieces (
  gram TEXT NOT NULL,
  product_no INTEGER NOT NULL REFERENCES product_search_numbers (product_no),
  PRIMARY KEY (gram, product_no)
);

INSERT INTO product_search_numbers (product_no, product_id)
SELECT ROW_NUMBER() OVER (ORDER BY id), id FROM products;

INSERT INTO product_search_number_next (only_row, last_no)
SELECT 1, COALESCE(MAX(product_no), 0) FROM product_search_numbers;

INSERT INTO product_search_pieces (gram, product_no)
SELECT g.gram, n.product_no FROM product_search_grams g JOIN product_search_numbers n ON n.product_id = g.product_id;

DROP TABLE product_search_grams;
