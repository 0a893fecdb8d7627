import { CloudOff, Wifi } from 'lucide-react';
import type { OfflineCatalog } from '../../offline';
import { cx } from '../../core/ui';

export const SAVED_HERE_TEXT = 'Saved on this device; will sync when online';

export function statusText(unsynced: number, encrypted: boolean, catalog: OfflineCatalog | null): string {
  const drafts = `${unsynced} draft${unsynced === 1 ? '' : 's'} not yet on the server · `;
  const where = encrypted ? 'stored encrypted for this Windows user · ' : 'stored in this browser (not encrypted) · ';
  const catalogText =
    catalog === null
      ? 'no offline catalog on this device yet: connect once to download it'
      : `catalog saved ${new Date(catalog.savedAt).toLocaleString()} (${catalog.products.length} products)`;
  return drafts + where + catalogText;
}

export function StatusStrip(props: { connected: boolean; unsynced: number; encrypted: boolean; catalog: OfflineCatalog | null }) {
  const { connected } = props;
  return (
    <div
      role="status"
      className={cx(
        'mb-4 flex flex-wrap items-center gap-x-3 gap-y-1 rounded-xl border px-4 py-2.5 text-sm',
        connected ? 'border-slate-200 bg-white text-ink' : 'border-amber-300 bg-amber-50 text-amber-950',
      )}
    >
      <span className="flex items-center gap-1.5 font-medium">
        {connected ? <Wifi aria-hidden="true" className="size-4" /> : <CloudOff aria-hidden="true" className="size-4" />}
        {connected ? 'Connected' : 'Offline: drafts only'}
      </span>
      {!connected && <span className="font-medium">{SAVED_HERE_TEXT}</span>}
      <span className="text-slate-600">{statusText(props.unsynced, props.encrypted, props.catalog)}</span>
    </div>
  );
}

export const PROBLEM_SUFFIX =
  ' Nothing was deleted. Contact your Corvandel administrator before uninstalling or resetting this PC.';

export function StorageProblems({ problems }: { problems: readonly string[] }) {
  if (problems.length === 0) return null;
  return (
    <div className="mb-4 flex flex-col gap-2">
      {problems.map((problem, index) => (
        <p key={index} role="alert" className="rounded-lg border border-red-300 bg-red-50 px-4 py-2.5 text-sm text-red-800">
          {problem + PROBLEM_SUFFIX}
        </p>
      ))}
    </div>
  );
}
