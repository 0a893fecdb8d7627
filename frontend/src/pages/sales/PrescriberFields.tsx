import { Input } from '../../core/ui';
import type { EditorHeader } from './salesRequest';

/** The prescriber of a retail bill that sells a Schedule H1 or X drug, for the schedule register. */
export function PrescriberFields({ header, onChange }: { header: EditorHeader; onChange: (change: Partial<EditorHeader>) => void }) {
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <Input
        label="Prescriber name"
        hint="The bill sells a Schedule H1 or X drug"
        autoComplete="off"
        value={header.prescriberName ?? ''}
        onChange={(event) => onChange({ prescriberName: event.target.value })}
      />
      <Input
        label="Registration no."
        autoComplete="off"
        value={header.prescriberRegNo ?? ''}
        onChange={(event) => onChange({ prescriberRegNo: event.target.value })}
      />
    </div>
  );
}
