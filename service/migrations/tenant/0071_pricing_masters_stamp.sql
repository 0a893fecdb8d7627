-- A stamp of the master data that sales pricing reads (products, their packs and schemes, tax
-- profiles and their dated rates). Every write of that data sets a new random stamp in its own
-- transaction, so the service may keep what it read under a stamp and reuse it while the stamp
-- it reads is the same.
CREATE TABLE pricing_masters_stamp (
  only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
  stamp TEXT NOT NULL
);
INSERT INTO pricing_masters_stamp (only_row, stamp) VALUES (1, 'initial');
