import { Download } from 'lucide-react';
import { useState } from 'react';
import { Button, Input, Modal, Select, TextArea, useSave, useToast } from '../../core/ui';
import {
  complianceKeys,
  fetchEwayBillPayload,
  recordCancellation,
  recordEwayBill,
  recordIrn,
  type TransportDetails,
} from './complianceApi';
import { blankToNull, instantOf, isEwayBillNo, isIrn, localMinute } from './complianceRules';
import { savePortalPayload } from './portalDownload';

export interface InvoiceRef {
  id: string;
  documentNo: string | null;
}

interface DialogProps {
  invoice: InvoiceRef;
  onClose: () => void;
}

export const TRANSPORT_MODES = ['ROAD', 'RAIL', 'AIR', 'SHIP'] as const;

export function RecordIrnDialog({ invoice, onClose }: DialogProps) {
  const [irn, setIrn] = useState('');
  const [ackNo, setAckNo] = useState('');
  const [ackDate, setAckDate] = useState(() => localMinute());
  const [qr, setQr] = useState('');
  const save = useSave({
    save: () =>
      recordIrn(invoice.id, { irn: irn.trim(), ackNo: ackNo.trim(), ackDate: instantOf(ackDate), signedQrCode: blankToNull(qr) }),
    invalidate: [complianceKeys.state(invoice.id)],
    savedText: 'IRN recorded',
    onSaved: onClose,
  });
  return (
    <Modal
      open
      title="Record IRN from the e-invoice portal"
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Cancel
          </Button>
          <Button loading={save.saving} disabled={!isIrn(irn) || ackNo.trim() === ''} onClick={() => void save.run(undefined)}>
            Save
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Input label="IRN (64 characters)" required value={irn} onChange={(event) => setIrn(event.target.value)} controlClassName="font-mono" />
        <Input label="Acknowledgement no." required value={ackNo} onChange={(event) => setAckNo(event.target.value)} />
        <Input
          label="Acknowledgement date"
          type="datetime-local"
          required
          value={ackDate}
          onChange={(event) => setAckDate(event.target.value)}
        />
        <TextArea label="Signed QR code (optional)" value={qr} onChange={(event) => setQr(event.target.value)} />
      </div>
    </Modal>
  );
}

export function EwayBillDialog({ invoice, onClose }: DialogProps) {
  const toast = useToast();
  const [transport, setTransport] = useState<TransportDetails>({
    transportMode: 'ROAD',
    distanceKm: '',
    vehicleNo: '',
    transporterId: '',
    transporterName: '',
  });
  const [ewbNo, setEwbNo] = useState('');
  const [generatedAt, setGeneratedAt] = useState(() => localMinute());
  const [validUntil, setValidUntil] = useState('');
  const [downloading, setDownloading] = useState(false);
  const field = (name: keyof TransportDetails) => ({
    value: transport[name],
    onChange: (event: { target: { value: string } }) => setTransport((current) => ({ ...current, [name]: event.target.value })),
  });
  const save = useSave({
    save: () =>
      recordEwayBill(invoice.id, {
        transportMode: transport.transportMode,
        distanceKm: Number.parseInt(transport.distanceKm.trim(), 10),
        vehicleNo: blankToNull(transport.vehicleNo),
        transporterId: blankToNull(transport.transporterId),
        transporterName: blankToNull(transport.transporterName),
        ewbNo,
        ewbDate: instantOf(generatedAt),
        validUntil: instantOf(validUntil),
      }),
    invalidate: [complianceKeys.state(invoice.id)],
    savedText: 'E-way bill recorded',
    onSaved: onClose,
  });
  const download = () => {
    setDownloading(true);
    void savePortalPayload(() => fetchEwayBillPayload(invoice.id, transport), 'ewaybill', invoice, toast).finally(() =>
      setDownloading(false),
    );
  };
  return (
    <Modal
      open
      wide
      title={`E-way bill for ${invoice.documentNo ?? ''}`}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="ghost" loading={downloading} onClick={download}>
            <Download aria-hidden="true" className="size-4" />
            Download JSON
          </Button>
          <Button
            loading={save.saving}
            disabled={!isEwayBillNo(ewbNo) || transport.distanceKm.trim() === ''}
            onClick={() => void save.run(undefined)}
          >
            Record e-way bill
          </Button>
        </>
      }
    >
      <p className="mb-3 text-sm text-slate-600">
        Enter the transport details, download the JSON and generate the e-way bill on the portal; then record its number here.
      </p>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <Select label="Mode" {...field('transportMode')}>
          {TRANSPORT_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {mode}
            </option>
          ))}
        </Select>
        <Input label="Distance (km)" required inputMode="numeric" {...field('distanceKm')} />
        <Input label="Vehicle no." {...field('vehicleNo')} />
        <Input label="Transporter ID" {...field('transporterId')} />
        <Input label="Transporter name" {...field('transporterName')} />
        <div />
        <Input label="E-way bill no. (12 digits)" inputMode="numeric" value={ewbNo} onChange={(event) => setEwbNo(event.target.value)} />
        <Input label="Generated at" type="datetime-local" value={generatedAt} onChange={(event) => setGeneratedAt(event.target.value)} />
        <Input label="Valid until" type="datetime-local" value={validUntil} onChange={(event) => setValidUntil(event.target.value)} />
      </div>
    </Modal>
  );
}

export const CANCELLATION_NOTE = 'Cancel it on the portal first (within 24 hours of generation), then record it here.';

export function CancellationDialog({ invoice, record, onClose }: DialogProps & { record: 'e-invoice' | 'eway-bill' }) {
  const [reason, setReason] = useState('');
  const save = useSave({
    save: () => recordCancellation(invoice.id, record, reason.trim()),
    invalidate: [complianceKeys.state(invoice.id)],
    savedText: 'Cancellation recorded',
    onSaved: onClose,
  });
  return (
    <Modal
      open
      title={record === 'e-invoice' ? 'IRN cancelled on the portal' : 'E-way bill cancelled on the portal'}
      onClose={() => {
        if (!save.saving) onClose();
      }}
      footer={
        <>
          <Button variant="secondary" disabled={save.saving} onClick={onClose}>
            Back
          </Button>
          <Button variant="danger" loading={save.saving} disabled={reason.trim() === ''} onClick={() => void save.run(undefined)}>
            Record cancellation
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-slate-600">{CANCELLATION_NOTE}</p>
        <TextArea label="Reason" required value={reason} onChange={(event) => setReason(event.target.value)} />
      </div>
    </Modal>
  );
}
