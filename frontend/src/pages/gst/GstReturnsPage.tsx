import { useQuery } from '@tanstack/react-query';
import { AlertTriangle, Download } from 'lucide-react';
import { useState } from 'react';
import { Button, Input, LoadingState, PageHeader, cx, useToast } from '../../core/ui';
import { fetchGstr1PortalFile, gstr1Query, gstr3bQuery } from './api';
import { currentPeriod, downloadJson, downloadText, monthRange } from './files';
import { Gstr2bMatching } from './Gstr2bMatching';
import { B2csTable, DocumentTable, DocumentsIssued, Gstr3bSummary, HsnTable, NilTable } from './ReturnTables';

type Tab = 'returns' | 'matching';

function WarningBanner() {
  return (
    <p role="note" className="flex items-start gap-2 rounded-lg border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-900">
      <AlertTriangle aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-amber-600" />
      <span>
        <strong>Prepared, not filed.</strong>
        {
          ' These are working figures for review. Nothing is sent to the GST portal from Corvandel; file the returns on the portal and keep the acknowledgement.'
        }
      </span>
    </p>
  );
}

function TabButton({ tab, current, label, onSelect }: { tab: Tab; current: Tab; label: string; onSelect: (tab: Tab) => void }) {
  const selected = tab === current;
  return (
    <button
      type="button"
      role="tab"
      aria-selected={selected}
      onClick={() => onSelect(tab)}
      className={cx(
        'border-b-2 px-3 py-2 text-sm font-medium',
        selected ? 'border-brand-500 text-ink' : 'border-transparent text-slate-500 hover:text-ink',
      )}
    >
      {label}
    </button>
  );
}

/** GSTR-1 and GSTR-3B of one month as the service prepares them, their files, and GSTR-2B matching. */
export function GstReturnsPage() {
  const toast = useToast();
  const [period, setPeriod] = useState(() => currentPeriod());
  const [tab, setTab] = useState<Tab>('returns');
  const [savingPortalFile, setSavingPortalFile] = useState(false);
  const range = monthRange(period);
  const gstr1 = useQuery(gstr1Query(range));
  const gstr3b = useQuery(gstr3bQuery(range));

  const savePortalFile = () => {
    setSavingPortalFile(true);
    fetchGstr1PortalFile(range)
      .then((text) => downloadText(`GSTR1-portal-${period}.json`, text))
      .catch((failure: unknown) => toast.error(failure))
      .finally(() => setSavingPortalFile(false));
  };

  return (
    <div>
      <PageHeader
        title="GST returns"
        description="GSTR-1 and GSTR-3B figures prepared from posted invoices, credit notes and purchases."
        actions={
          <>
            <Input
              label="Tax period"
              type="month"
              value={period}
              onChange={(event) => {
                if (event.target.value) setPeriod(event.target.value);
              }}
            />
            <Button variant="secondary" disabled={!gstr1.data} onClick={() => downloadJson(`GSTR1-${period}.json`, gstr1.data)}>
              <Download aria-hidden="true" className="size-4" />
              GSTR-1 data
            </Button>
            <Button variant="secondary" disabled={!gstr3b.data} onClick={() => downloadJson(`GSTR3B-${period}.json`, gstr3b.data)}>
              <Download aria-hidden="true" className="size-4" />
              GSTR-3B data
            </Button>
            <Button variant="secondary" loading={savingPortalFile} onClick={savePortalFile}>
              <Download aria-hidden="true" className="size-4" />
              GSTR-1 portal file
            </Button>
          </>
        }
      />
      <div className="flex flex-col gap-4">
        <WarningBanner />
        <div role="tablist" aria-label="GST returns views" className="flex gap-2 border-b border-slate-200">
          <TabButton tab="returns" current={tab} label="Returns" onSelect={setTab} />
          <TabButton tab="matching" current={tab} label="GSTR-2B matching" onSelect={setTab} />
        </div>
        {tab === 'matching' ? (
          <Gstr2bMatching key={period} period={range} />
        ) : !gstr1.data || !gstr3b.data ? (
          <LoadingState />
        ) : (
          <>
            <Gstr3bSummary figures={gstr3b.data} />
            <DocumentTable title="B2B invoices" documents={gstr1.data.b2b} />
            <DocumentTable title="B2C large" documents={gstr1.data.b2cl} />
            <B2csTable rows={gstr1.data.b2cs} />
            <DocumentTable title="Credit notes, registered" documents={gstr1.data.cdnr} notes />
            <DocumentTable title="Credit notes, unregistered" documents={gstr1.data.cdnur} notes />
            <NilTable rows={gstr1.data.nilExempt} />
            <HsnTable rows={gstr1.data.hsn} />
            <DocumentsIssued series={gstr1.data.documents} />
          </>
        )}
      </div>
    </div>
  );
}
