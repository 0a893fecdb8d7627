import { Badge, Button } from '../../core/ui';
import { draftLabel, isEditable, shortId, type OfflineCatalog, type OfflineDraft } from '../../offline';
import { slipReference } from '../../print';

export interface DraftCardProps {
  draft: OfflineDraft;
  catalog: OfflineCatalog | null;
  connected: boolean;
  printCount: number;
  printing: boolean;
  onPreview: () => void;
  onPrint: () => void;
  onReview: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

export function customerOf(draft: OfflineDraft, catalog: OfflineCatalog | null): string {
  if (draft.customerName.trim() !== '') return draft.customerName;
  const chosen = draft.customerId === '' ? undefined : catalog?.customers.find((customer) => customer.id === draft.customerId);
  return chosen?.name ?? 'Walk-in customer';
}

export function DraftCard({ draft, catalog, connected, printCount, printing, ...on }: DraftCardProps) {
  const label = draftLabel(draft);
  const synced = draft.status === 'SYNCED';
  const title = customerOf(draft, catalog);
  return (
    <article aria-label={`Draft ${shortId(draft.id)}`} className="flex flex-col gap-3 rounded-xl border border-slate-200 bg-white p-4 shadow-sm">
      <header className="flex flex-wrap items-start justify-between gap-2">
        <div className="min-w-0">
          <h2 className="truncate font-semibold text-ink">{title}</h2>
          <p className="text-xs text-slate-500">{`Draft ${shortId(draft.id)} · prepared ${new Date(draft.createdAt).toLocaleString()}`}</p>
        </div>
        <Badge tone={label.tone}>{label.text}</Badge>
      </header>
      <ul className="flex flex-col gap-0.5 text-sm">
        {draft.lines.map((line) => (
          <li key={line.productId} className="flex justify-between gap-3">
            <span className="min-w-0 truncate">{line.name}</span>
            <span className="shrink-0 tabular-nums">{`× ${line.quantity}`}</span>
          </li>
        ))}
      </ul>
      {draft.lastError && <p className="text-sm text-red-700">{draft.lastError}</p>}
      <p className="text-xs text-slate-600">
        {`Slip ref ${slipReference(draft.id)}${printCount > 0 ? ` · printed ${printCount}×` : ''}`}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="secondary" onClick={on.onPreview}>
          Preview slip
        </Button>
        <Button size="sm" variant="secondary" loading={printing} onClick={on.onPrint}>
          {printCount > 0 ? 'Reprint slip' : 'Print slip'}
        </Button>
        {connected && synced && draft.serverStatus === 'DRAFT' && (
          <Button size="sm" onClick={on.onReview}>
            Review &amp; post
          </Button>
        )}
        {isEditable(draft) && (
          <Button size="sm" variant="secondary" onClick={on.onEdit}>
            Edit
          </Button>
        )}
        <Button size="sm" variant="ghost" className="text-red-700" onClick={on.onDelete}>
          {synced ? 'Remove from this device' : 'Delete draft'}
        </Button>
      </div>
    </article>
  );
}
