import { useState, type ReactNode } from 'react';
import { Button, Input, Modal, Select, useSave } from '../../core/ui';
import { AGENTS_PATH, deliveryKeys, saveSetup, useUserOptions, VEHICLES_PATH } from './api';
import type { DeliveryAgent, RecordStatus, Vehicle } from './types';

/** Text as typed; null when it is only blanks. */
const orNull = (value: string) => (value.trim() === '' ? null : value);

interface DialogFrameProps {
  title: string;
  canSave: boolean;
  saving: boolean;
  onSave: () => void;
  onClose: () => void;
  children: ReactNode;
}

function DialogFrame({ title, canSave, saving, onSave, onClose, children }: DialogFrameProps) {
  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={!canSave} loading={saving} onClick={onSave}>
        Save
      </Button>
    </>
  );
  return (
    <Modal open title={title} onClose={onClose} footer={footer}>
      <div className="flex flex-col gap-3">{children}</div>
    </Modal>
  );
}

function StatusSelect({ value, onChange }: { value: RecordStatus; onChange: (status: RecordStatus) => void }) {
  return (
    <Select label="Status" value={value} onChange={(event) => onChange(event.target.value as RecordStatus)}>
      <option value="ACTIVE">ACTIVE</option>
      <option value="INACTIVE">INACTIVE</option>
    </Select>
  );
}

export function AgentDialog({ agent, onClose }: { agent: DeliveryAgent | null; onClose: () => void }) {
  const users = useUserOptions(true);
  const [name, setName] = useState(agent?.name ?? '');
  const [phone, setPhone] = useState(agent?.phone ?? '');
  const [userId, setUserId] = useState(agent?.userId ?? '');
  const [licenseNo, setLicenseNo] = useState(agent?.licenseNo ?? '');
  const [status, setStatus] = useState<RecordStatus>(agent?.status ?? 'ACTIVE');
  const save = useSave({
    save: () =>
      saveSetup(AGENTS_PATH, agent?.id ?? null, {
        name,
        phone: orNull(phone),
        userId: userId === '' ? null : userId,
        licenseNo: orNull(licenseNo),
        status,
        ...(agent?.version !== undefined && { version: agent.version }),
      }),
    invalidate: [deliveryKeys.agents],
    savedText: 'Agent saved',
    onSaved: onClose,
  });
  return (
    <DialogFrame
      title={agent === null ? 'New delivery agent' : `Agent ${agent.name}`}
      canSave={name.trim() !== ''}
      saving={save.saving}
      onSave={() => void save.run(undefined)}
      onClose={onClose}
    >
      <Input label="Name" required value={name} onChange={(event) => setName(event.target.value)} />
      <Input label="Phone" type="tel" value={phone} onChange={(event) => setPhone(event.target.value)} />
      <Select label="Login (optional)" hint="Lets the agent record their own stops" value={userId} onChange={(event) => setUserId(event.target.value)}>
        <option value="">No login</option>
        {(users.data ?? []).map((user) => (
          <option key={user.id} value={user.id}>
            {`${user.fullName} (${user.username})`}
          </option>
        ))}
      </Select>
      <Input label="Licence no." value={licenseNo} onChange={(event) => setLicenseNo(event.target.value)} />
      <StatusSelect value={status} onChange={setStatus} />
    </DialogFrame>
  );
}

export function VehicleDialog({ vehicle, onClose }: { vehicle: Vehicle | null; onClose: () => void }) {
  const [registrationNo, setRegistrationNo] = useState(vehicle?.registrationNo ?? '');
  const [description, setDescription] = useState(vehicle?.description ?? '');
  const [capacityNote, setCapacityNote] = useState(vehicle?.capacityNote ?? '');
  const [status, setStatus] = useState<RecordStatus>(vehicle?.status ?? 'ACTIVE');
  const save = useSave({
    save: () =>
      saveSetup(VEHICLES_PATH, vehicle?.id ?? null, {
        registrationNo,
        description: orNull(description),
        capacityNote: orNull(capacityNote),
        status,
        ...(vehicle?.version !== undefined && { version: vehicle.version }),
      }),
    invalidate: [deliveryKeys.vehicles],
    savedText: 'Vehicle saved',
    onSaved: onClose,
  });
  return (
    <DialogFrame
      title={vehicle === null ? 'New vehicle' : `Vehicle ${vehicle.registrationNo}`}
      canSave={registrationNo.trim() !== ''}
      saving={save.saving}
      onSave={() => void save.run(undefined)}
      onClose={onClose}
    >
      <Input label="Registration no." required value={registrationNo} onChange={(event) => setRegistrationNo(event.target.value)} />
      <Input label="Description" value={description} onChange={(event) => setDescription(event.target.value)} />
      <Input label="Capacity" value={capacityNote} onChange={(event) => setCapacityNote(event.target.value)} />
      <StatusSelect value={status} onChange={setStatus} />
    </DialogFrame>
  );
}
