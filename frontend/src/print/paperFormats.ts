/** The papers a document can be laid out for, in the order the selects offer them. */
export const PAPER_FORMATS = [
  { value: 'A4', label: 'A4 sheet' },
  { value: 'THERMAL_80', label: 'Thermal 80 mm' },
  { value: 'THERMAL_58', label: 'Thermal 58 mm' },
] as const;

export type PaperFormat = (typeof PAPER_FORMATS)[number]['value'];

export function isPaperFormat(value: unknown): value is PaperFormat {
  return PAPER_FORMATS.some((format) => format.value === value);
}

export function isThermal(format: PaperFormat): boolean {
  return format !== 'A4';
}
