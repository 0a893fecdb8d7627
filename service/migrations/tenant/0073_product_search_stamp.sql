-- A stamp of the product search index: every change of a product's pieces sets a new random stamp
-- in the same transaction, so the service may keep what it counted from the index under the stamp
-- and reuse it while the stamp it reads is the same.
ALTER TABLE product_search_number_next ADD COLUMN stamp TEXT NOT NULL DEFAULT 'initial';
