export interface PackChoice {
  id?: string | null | undefined;
  label: string;
}

export interface PackSelectProps {
  /** The row's number as the clerk sees it, for the field's accessible name. */
  row: number;
  packings: readonly PackChoice[];
  value: string;
  onChange: (packingId: string) => void;
  className: string;
}

/** A bill line's pack: one choice per packing of its product (a dash while it has none). */
export function PackSelect({ row, packings, value, onChange, className }: PackSelectProps) {
  return (
    <select aria-label={`Pack, row ${row}`} value={value} onChange={(event) => onChange(event.target.value)} className={className}>
      {packings.length === 0 && <option value="">—</option>}
      {packings.map((packing) => (
        <option key={packing.id ?? packing.label} value={packing.id ?? ''}>
          {packing.label}
        </option>
      ))}
    </select>
  );
}
