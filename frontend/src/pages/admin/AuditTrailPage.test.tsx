import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { startApp, stopApp } from '../../test/startApp';
import type { Answer, ReceivedRequest } from '../../test/loopbackService';
import { pathOf, queryOf } from '../../test/loopbackService';
import type { AuditEvent, ChainCheck } from './audit/api';

afterEach(stopApp);

function event(seq: number, extra: Partial<AuditEvent>): AuditEvent {
  return {
    id: `e-${seq}`,
    seq,
    occurredAt: '2027-01-04T09:30:00Z',
    userId: 'u-1',
    userName: 'asha',
    userFullName: 'Asha Rao',
    address: '192.168.1.20',
    action: 'SIGNED_IN',
    entityType: 'USER',
    entityId: 'u-1',
    entityNo: 'asha',
    detail: null,
    ...extra,
  };
}

const EVENTS: AuditEvent[] = [
  event(3, { action: 'POSTED', entityType: 'SALES_INVOICE', entityNo: 'INV/HO/26-27/000007', detail: 'SALES voucher JV/HO/26-27/000012' }),
  event(2, { action: 'SIGN_IN_FAILED', userId: null, userFullName: null, userName: 'nobody', address: null, entityNo: 'nobody', detail: 'No such user' }),
  event(1, {}),
];

async function openAudit({ permissions = ['AUDIT_VIEW'], check }: { permissions?: string[]; check?: Answer } = {}) {
  const started = await startApp({
    path: '/settings/audit',
    permissions,
    answer: (request) => {
      const path = pathOf(request);
      if (path === '/audit-events') return { status: 200, body: { items: EVENTS, page: 0, totalPages: 1, totalItems: EVENTS.length } };
      if (path === '/audit-events/verify') return check ?? { status: 200, body: { intact: true, checked: 3, brokenAt: null, problem: null } };
      if (path === '/users') return { status: 200, body: { items: [{ id: 'u-1', fullName: 'Asha Rao', username: 'asha' }], page: 0, totalPages: 1, totalItems: 1 } };
      return undefined;
    },
  });
  const table = await screen.findByRole('table', {}, { timeout: 5_000 });
  const reads = () => started.service.received.filter((request) => pathOf(request) === '/audit-events');
  const lastQuery = () => queryOf(reads().at(-1) as ReceivedRequest);
  return { ...started, user: userEvent.setup(), table, reads, lastQuery };
}

describe('audit trail', () => {
  it('lists who, when, from where and what, newest first, with a dash for what is unknown', async () => {
    const { table, lastQuery } = await openAudit();
    expect(screen.getByRole('heading', { level: 1, name: 'Audit trail' })).toBeInTheDocument();
    expect(within(table).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['When', 'User', 'Address', 'Action', 'Record', 'Number', 'Detail']);
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows[0]).toHaveTextContent('Asha Rao (asha)');
    expect(rows[0]).toHaveTextContent('POSTED');
    expect(rows[0]).toHaveTextContent('SALES INVOICE');
    expect(rows[0]).toHaveTextContent('INV/HO/26-27/000007');
    expect(rows[1]).toHaveTextContent('nobody');
    expect(rows[1]).toHaveTextContent('SIGN IN FAILED');
    expect(rows[1]).toHaveTextContent('—');
    expect(lastQuery()).toMatchObject({ sort: 'occurredAt,desc', page: '0' });
  });

  it('sends the dates, user, action and record chosen, and leaves out what is cleared', async () => {
    const { user, lastQuery } = await openAudit({ permissions: ['AUDIT_VIEW', 'USER_VIEW'] });
    await user.type(screen.getByLabelText('From'), '2027-01-01');
    await user.type(screen.getByLabelText('To'), '2027-01-31');
    await user.selectOptions(await screen.findByLabelText('User'), 'Asha Rao');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Action filter' }), 'SIGN IN FAILED');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Record filter' }), 'USER');
    await waitFor(() =>
      expect(lastQuery()).toMatchObject({ from: '2027-01-01', to: '2027-01-31', userId: 'u-1', action: 'SIGN_IN_FAILED', entityType: 'USER' }),
    );
    await user.selectOptions(screen.getByRole('combobox', { name: 'Action filter' }), 'Action: all');
    await waitFor(() => expect(lastQuery()).not.toHaveProperty('action'));
  });

  it('offers no user filter to a reader who may not see users', async () => {
    await openAudit();
    expect(screen.queryByLabelText('User')).not.toBeInTheDocument();
  });

  it.each<{ answer: ChainCheck; text: string }>([
    { answer: { intact: true, checked: 3, brokenAt: null, problem: null }, text: 'The audit trail is intact: 3 events checked.' },
    {
      answer: { intact: false, checked: 2, brokenAt: 2, problem: 'Event 2 was changed after it was recorded.' },
      text: 'The audit trail has been changed outside the application. Event 2 was changed after it was recorded.',
    },
  ])('shows the check: $text', async ({ answer, text }) => {
    const { user } = await openAudit({ check: { status: 200, body: answer } });
    await user.click(screen.getByRole('button', { name: 'Check the trail' }));
    expect(await screen.findByRole('status')).toHaveTextContent(text);
  });

  it('toasts a check that fails', async () => {
    const { user } = await openAudit({ check: { status: 403, body: { detail: 'You do not have permission to do this.' } } });
    await user.click(screen.getByRole('button', { name: 'Check the trail' }));
    expect(await screen.findByText('You do not have permission to do this.')).toBeInTheDocument();
  });
});
