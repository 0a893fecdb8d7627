-- Each product carries its search number, so that a search's candidates reach their search text,
-- status and filters through one index keyed by the number, without the number-to-id lookup and
-- without reading the wide rows of candidates that do not match.
ALTER TABLE products ADD COLUMN search_no BIGINT;

UPDATE products SET search_no = (SELECT n.product_no FROM product_search_numbers n WHERE n.product_id = products.id);

CREATE INDEX products_by_search_no ON products (search_no, search_text, status, manufacturer_id, category_id, id);
