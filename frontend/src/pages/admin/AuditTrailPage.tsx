import { ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../core/auth';
import { codeText, formatDateTime } from '../../core/format';
import {
  Button,
  FilterSelect,
  Input,
  ListPage,
  Select,
  codeFilterOptions,
  useList,
  useToast,
  type Column,
} from '../../core/ui';
import {
  AUDIT_ACTIONS,
  AUDIT_ENTITY_TYPES,
  AUDIT_EVENTS_PATH,
  useAuditUsers,
  verifyAuditTrail,
  type AuditEvent,
  type ChainCheck,
} from './audit/api';

const ACTION_OPTIONS = codeFilterOptions('Action', AUDIT_ACTIONS);
const ENTITY_OPTIONS = codeFilterOptions('Record', AUDIT_ENTITY_TYPES);

const dash = (text: string | null) => (text === null || text === '' ? '—' : text);

function who(row: AuditEvent): string {
  if (row.userFullName !== null && row.userName !== null) return `${row.userFullName} (${row.userName})`;
  return dash(row.userFullName ?? row.userName);
}

const COLUMNS: Column<AuditEvent>[] = [
  { key: 'occurredAt', header: 'When', render: (row) => formatDateTime(row.occurredAt) },
  { key: 'user', header: 'User', render: who },
  { key: 'address', header: 'Address', render: (row) => dash(row.address) },
  { key: 'action', header: 'Action', render: (row) => <span className="font-semibold">{codeText(row.action)}</span> },
  { key: 'entity', header: 'Record', render: (row) => codeText(row.entityType) },
  { key: 'entityNo', header: 'Number', render: (row) => dash(row.entityNo) },
  { key: 'detail', header: 'Detail', render: (row) => dash(row.detail) },
];

function checkText(check: ChainCheck): string {
  if (check.intact) return `The audit trail is intact: ${check.checked} events checked.`;
  return `The audit trail has been changed outside the application. ${check.problem ?? ''}`.trim();
}

/** Who did what, when and from where: sign-ins, changes of users, roles and settings, postings. */
export function AuditTrailPage() {
  const { can } = useAuth();
  const toast = useToast();
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [userId, setUserId] = useState('');
  const [action, setAction] = useState<'' | (typeof AUDIT_ACTIONS)[number]>('');
  const [entityType, setEntityType] = useState<'' | (typeof AUDIT_ENTITY_TYPES)[number]>('');
  const list = useList<AuditEvent>(AUDIT_EVENTS_PATH, { field: 'occurredAt', dir: 'desc' }, { from, to, userId, action, entityType });
  const users = useAuditUsers(can('USER_VIEW'));
  const [check, setCheck] = useState<ChainCheck | null>(null);
  const [checking, setChecking] = useState(false);

  const runCheck = async () => {
    setChecking(true);
    try {
      setCheck(await verifyAuditTrail());
    } catch (failure) {
      toast.error(failure);
    } finally {
      setChecking(false);
    }
  };

  return (
    <ListPage
      title="Audit trail"
      description="Sign-ins, changes of users, roles and settings, and every posting: who, when and from where."
      list={{ query: list.query, setPage: list.setPage }}
      columns={COLUMNS}
      rowKey={(row) => row.id}
      filters={
        <>
          <Input label="From" type="date" value={from} max={to || undefined} onChange={(event) => setFrom(event.target.value)} />
          <Input label="To" type="date" value={to} min={from || undefined} onChange={(event) => setTo(event.target.value)} />
          {users.data !== undefined && (
            <Select label="User" value={userId} onChange={(event) => setUserId(event.target.value)}>
              <option value="">All users</option>
              {users.data.map((user) => (
                <option key={user.id} value={user.id}>
                  {user.fullName}
                </option>
              ))}
            </Select>
          )}
          <FilterSelect label="Action filter" options={ACTION_OPTIONS} value={action} onChange={setAction} />
          <FilterSelect label="Record filter" options={ENTITY_OPTIONS} value={entityType} onChange={setEntityType} />
          {check !== null && (
            <p role="status" className={check.intact ? 'w-full text-sm text-green-700' : 'w-full text-sm font-semibold text-red-700'}>
              {checkText(check)}
            </p>
          )}
        </>
      }
      actions={
        <Button variant="secondary" disabled={checking} onClick={() => void runCheck()}>
          <ShieldCheck aria-hidden="true" className="size-4" />
          Check the trail
        </Button>
      }
      emptyTitle="No events"
    />
  );
}
