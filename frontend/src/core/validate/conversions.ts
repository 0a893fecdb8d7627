/** Form values with every text that may be left blank widened to text or null. */
export type BlankAsNull<T> = T extends string
  ? T | null
  : T extends readonly (infer Item)[]
    ? BlankAsNull<Item>[]
    : T extends object
      ? { [K in keyof T]: BlankAsNull<T[K]> }
      : T;

/** A record as a form holds it: nulls become empty text. */
export type NullAsBlank<T> = T extends null | undefined
  ? string
  : T extends readonly (infer Item)[]
    ? NullAsBlank<Item>[]
    : T extends object
      ? { [K in keyof T]-?: NullAsBlank<T[K]> }
      : T;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

function mapLeaves(value: unknown, leaf: (value: unknown) => unknown): unknown {
  if (Array.isArray(value)) return value.map((item) => mapLeaves(item, leaf));
  if (isPlainObject(value)) {
    const result: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) result[key] = mapLeaves(item, leaf);
    return result;
  }
  return leaf(value);
}

/**
 * Before sending: a blank text (empty or only spaces) means "no value", which the service
 * expects as null. Nested groups of fields and lists of lines are converted too.
 */
export function blankToNull<T>(values: T): BlankAsNull<T> {
  return mapLeaves(values, (value) => (typeof value === 'string' && value.trim() === '' ? null : value)) as BlankAsNull<T>;
}

/**
 * Before filling a form from a record: controlled inputs need text, so a missing value
 * (null or undefined) becomes empty text.
 */
export function nullToBlank<T>(record: T): NullAsBlank<T> {
  return mapLeaves(record, (value) => (value === null || value === undefined ? '' : value)) as NullAsBlank<T>;
}
