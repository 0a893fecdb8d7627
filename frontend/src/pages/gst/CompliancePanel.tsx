import { useQuery } from '@tanstack/react-query';
import { Download } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { formatDateTime, formatMoney } from '../../core/format';
import { Badge, Button, Card, StatusBadge, useToast } from '../../core/ui';
import { CancellationDialog, EwayBillDialog, RecordIrnDialog, type InvoiceRef } from './ComplianceDialogs';
import { complianceQuery, fetchEinvoicePayload, type ComplianceState, type EwayBillRecord } from './complianceApi';
import { savePortalPayload } from './portalDownload';

type OpenDialog = 'irn' | 'irn-cancel' | 'eway' | 'eway-cancel' | null;

/** The live e-way bill: the first one still generated. */
export const liveEwayBill = (state: ComplianceState): EwayBillRecord | null =>
  state.ewayBills.find((bill) => bill.status === 'GENERATED') ?? null;

function EinvoiceHalf({ state, onOpen, invoice }: { state: ComplianceState; onOpen: (dialog: OpenDialog) => void; invoice: InvoiceRef }) {
  const { can } = useAuth();
  const toast = useToast();
  const [downloading, setDownloading] = useState(false);
  const record = state.eInvoice;
  const manage = can('GST_MANAGE');
  const download = () => {
    setDownloading(true);
    void savePortalPayload(() => fetchEinvoicePayload(invoice.id), 'einvoice', invoice, toast).finally(() => setDownloading(false));
  };
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold text-ink">E-invoice (IRN)</h3>
      {!state.einvoiceApplicable ? (
        <p className="text-sm text-slate-600">Not applicable: the buyer has no GSTIN.</p>
      ) : record ? (
        <div className="flex flex-col gap-1 text-sm">
          <div className="flex items-start gap-2">
            <StatusBadge status={record.status} />
            <span className="break-all font-mono text-xs">{record.irn}</span>
          </div>
          <p className="text-xs text-slate-600">
            {`Ack ${record.ackNo} · ${formatDateTime(record.ackDate)}${record.cancelReason ? ` · cancelled: ${record.cancelReason}` : ''}`}
          </p>
        </div>
      ) : (
        <p className="text-sm text-slate-600">
          {'No IRN recorded.' + (state.einvoiceEnabled ? '' : ' E-invoicing is switched off in settings (turnover below the threshold).')}
        </p>
      )}
      {state.einvoiceApplicable && (
        <div className="flex flex-wrap gap-2">
          <Button variant="ghost" size="sm" loading={downloading} onClick={download}>
            <Download aria-hidden="true" className="size-4" />
            E-invoice JSON
          </Button>
          {!record && manage && (
            <Button variant="secondary" size="sm" onClick={() => onOpen('irn')}>
              Record IRN
            </Button>
          )}
          {record?.status === 'GENERATED' && manage && (
            <Button variant="ghost" size="sm" onClick={() => onOpen('irn-cancel')}>
              Record IRN cancellation
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

function EwayHalf({ state, onOpen }: { state: ComplianceState; onOpen: (dialog: OpenDialog) => void }) {
  const { can } = useAuth();
  const live = liveEwayBill(state);
  const manage = can('GST_MANAGE');
  return (
    <div className="flex flex-col gap-2">
      <h3 className="flex items-center gap-2 text-sm font-semibold text-ink">
        E-way bill
        {state.ewayBillRequired && <Badge tone="amber">{`needed above ${formatMoney(state.ewayBillThreshold)}`}</Badge>}
      </h3>
      {live ? (
        <div className="flex flex-col gap-1 text-sm">
          <div className="flex items-center gap-2">
            <StatusBadge status={live.status} />
            <span className="font-mono">{live.ewbNo}</span>
          </div>
          <p className="text-xs text-slate-600">
            {`${live.transportMode} ${live.vehicleNo ?? live.transporterName ?? ''} · ${live.distanceKm} km` +
              (live.validUntil ? ` · valid until ${formatDateTime(live.validUntil)}` : '')}
          </p>
        </div>
      ) : (
        <p className="text-sm text-slate-600">No active e-way bill.</p>
      )}
      {manage && (
        <div className="flex flex-wrap gap-2">
          {live ? (
            <Button variant="ghost" size="sm" onClick={() => onOpen('eway-cancel')}>
              Record cancellation
            </Button>
          ) : (
            <Button variant="secondary" size="sm" onClick={() => onOpen('eway')}>
              Prepare / record e-way bill
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

/** The e-invoice and e-way bill records of a posted sales invoice; nothing until they have arrived. */
export function CompliancePanel({ invoice }: { invoice: InvoiceRef }) {
  const { data: state } = useQuery(complianceQuery(invoice.id));
  const [dialog, setDialog] = useState<OpenDialog>(null);
  if (!state) return null;
  const close = () => setDialog(null);
  return (
    <Card title="E-invoice and e-way bill">
      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        <EinvoiceHalf state={state} invoice={invoice} onOpen={setDialog} />
        <EwayHalf state={state} onOpen={setDialog} />
      </div>
      {dialog === 'irn' && <RecordIrnDialog invoice={invoice} onClose={close} />}
      {dialog === 'irn-cancel' && <CancellationDialog invoice={invoice} record="e-invoice" onClose={close} />}
      {dialog === 'eway' && <EwayBillDialog invoice={invoice} onClose={close} />}
      {dialog === 'eway-cancel' && <CancellationDialog invoice={invoice} record="eway-bill" onClose={close} />}
    </Card>
  );
}
