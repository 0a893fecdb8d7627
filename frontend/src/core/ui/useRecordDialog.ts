import { useState } from 'react';

export interface RecordDialog<Item> {
  /** undefined: closed; null: a new record; else the record shown. */
  record: Item | null | undefined;
  openNew: () => void;
  openRecord: (item: Item) => void;
  close: () => void;
}

/** Which record a list page's dialog shows, if any. */
export function useRecordDialog<Item>(): RecordDialog<Item> {
  const [record, setRecord] = useState<Item | null | undefined>(undefined);
  return {
    record,
    openNew: () => setRecord(null),
    openRecord: (item) => setRecord(item),
    close: () => setRecord(undefined),
  };
}
