import { useState } from 'react';
import { Button, Input, Modal, Select, useSave } from '../../core/ui';
import { recordStop, RUN_CHANGED, uploadProof, type StopRecord } from './api';
import type { DeliveryStop, StopOutcome } from './types';

export const PROOF_LIMIT_BYTES = 2 * 1024 * 1024;
const PROOF_TYPES = ['image/jpeg', 'image/png', 'image/webp'];

export interface RecordStopDialogProps {
  orderId: string;
  stop: DeliveryStop;
  onClose: () => void;
}

const orNull = (value: string) => (value.trim() === '' ? null : value);

/** Why a chosen proof file cannot be sent, or null when it can. */
export function proofProblem(file: File | null): string | null {
  if (file === null) return null;
  if (!PROOF_TYPES.includes(file.type)) return 'Choose a JPEG, PNG or WebP image';
  if (file.size > PROOF_LIMIT_BYTES) return 'The image is larger than 2 MB';
  return null;
}

/** Whether every shown required field holds more than blanks. */
export function canSave(outcome: StopOutcome, receivedBy: string, reason: string): boolean {
  if (outcome !== 'FAILED' && receivedBy.trim() === '') return false;
  if (outcome !== 'DELIVERED' && reason.trim() === '') return false;
  return true;
}

interface Recorded {
  record: StopRecord;
  proof: File | null;
}

/** The outcome of one stop, as the agent records it at the door (it fits a phone's screen). */
export function RecordStopDialog({ orderId, stop, onClose }: RecordStopDialogProps) {
  const [outcome, setOutcome] = useState<StopOutcome>('DELIVERED');
  const [receivedBy, setReceivedBy] = useState('');
  const [proofNote, setProofNote] = useState('');
  const [reason, setReason] = useState('');
  const [proof, setProof] = useState<File | null>(null);
  const save = useSave({
    // The image goes first: a refused upload leaves the stop pending, with nothing half kept.
    save: async ({ record, proof: file }: Recorded) => {
      if (file !== null) await uploadProof(orderId, stop.id, file);
      await recordStop(orderId, stop.id, record);
    },
    invalidate: RUN_CHANGED,
    savedText: 'Stop recorded',
    onSaved: onClose,
  });
  const problem = proofProblem(proof);

  const submit = () =>
    void save.run({
      record: { status: outcome, receivedBy: orNull(receivedBy), proofNote: orNull(proofNote), failureReason: orNull(reason) },
      proof,
    });

  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={!canSave(outcome, receivedBy, reason) || problem !== null} loading={save.saving} onClick={submit}>
        Save
      </Button>
    </>
  );

  return (
    <Modal open title={`Stop ${stop.sequence}: ${stop.invoiceNo}`} onClose={onClose} footer={footer}>
      <div className="flex flex-col gap-3">
        <Select label="Outcome" value={outcome} onChange={(event) => setOutcome(event.target.value as StopOutcome)}>
          <option value="DELIVERED">Delivered in full</option>
          <option value="PARTIAL">Partly delivered</option>
          <option value="FAILED">Not delivered</option>
        </Select>
        {outcome !== 'FAILED' && (
          <>
            <Input label="Received by" required value={receivedBy} onChange={(event) => setReceivedBy(event.target.value)} />
            <Input
              label="Proof of delivery"
              hint="Signed challan, OTP or photo reference"
              value={proofNote}
              onChange={(event) => setProofNote(event.target.value)}
            />
          </>
        )}
        {outcome !== 'DELIVERED' && (
          <Input
            label={outcome === 'FAILED' ? 'Why it was not delivered' : 'What was not delivered and why'}
            required
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
        )}
        <Input
          label="Photo or signature"
          type="file"
          accept={PROOF_TYPES.join(',')}
          capture="environment"
          hint="JPEG, PNG or WebP, up to 2 MB"
          error={problem ?? undefined}
          onChange={(event) => setProof(event.target.files?.[0] ?? null)}
          controlClassName="py-2 h-auto"
        />
      </div>
    </Modal>
  );
}
