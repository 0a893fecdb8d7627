import { today } from '../../core/format';
import { Card, Input, Select, WarehouseSelect } from '../../core/ui';
import { useActiveCustomers, type CustomerOption } from '../../core/pickers';
import type { EditorHeader } from './salesRequest';
import type { WhatsappPreference } from './types';

export const WHATSAPP_CHOICES: ReadonlyArray<{ value: WhatsappPreference; label: string }> = [
  { value: 'DEFAULT', label: 'Company default' },
  { value: 'AUTO', label: 'Send automatically' },
  { value: 'NEVER', label: 'Do not send automatically' },
];
export const WHATSAPP_AUTO_HINT = 'Only if the customer agreed to receive it on WhatsApp';

export interface HeaderCardProps {
  header: EditorHeader;
  onChange: (change: Partial<EditorHeader>) => void;
  /** A reopened draft's own customer, offered even when it is no longer in the active list. */
  draftCustomer: { id: string; name: string } | null;
}

function customerLabel(customer: CustomerOption): string {
  const state = customer.stateCode ? ` · state ${customer.stateCode}` : '';
  return `${customer.name} (${customer.code})${state}`;
}

function CustomerSelect({ header, onChange, draftCustomer }: HeaderCardProps) {
  const customers = useActiveCustomers();
  const options = customers.data ?? [];
  const missing =
    draftCustomer !== null && draftCustomer.id !== '' && !options.some((customer) => customer.id === draftCustomer.id)
      ? draftCustomer
      : null;
  return (
    <Select
      label="Customer"
      required
      value={header.customerId}
      onChange={(event) => onChange({ customerId: event.target.value })}
      aria-busy={customers.isLoading || undefined}
      error={customers.error?.message}
    >
      <option value="">Select…</option>
      {missing !== null && <option value={missing.id}>{missing.name}</option>}
      {options.map((customer) => (
        <option key={customer.id} value={customer.id}>
          {customerLabel(customer)}
        </option>
      ))}
    </Select>
  );
}

/** Where the bill is issued from, to whom, on which day, and whether WhatsApp sends it. */
export function HeaderCard(props: HeaderCardProps) {
  const { header, onChange } = props;
  const retail = header.invoiceType === 'RETAIL';
  const whatsapp = header.whatsappPreference === '' ? 'DEFAULT' : header.whatsappPreference;
  return (
    <Card>
      <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-4">
        <WarehouseSelect required value={header.warehouseId} onChange={(warehouseId) => onChange({ warehouseId })} />
        {retail ? (
          <>
            <Input
              label="Customer name"
              placeholder="Cash customer"
              value={header.customerName}
              onChange={(event) => onChange({ customerName: event.target.value })}
            />
            <Input
              label="Phone"
              type="tel"
              inputMode="tel"
              value={header.customerPhone}
              onChange={(event) => onChange({ customerPhone: event.target.value })}
            />
          </>
        ) : (
          <CustomerSelect {...props} />
        )}
        <Input
          label="Invoice date"
          type="date"
          max={today()}
          value={header.invoiceDate}
          onChange={(event) => onChange({ invoiceDate: event.target.value })}
        />
        <Select
          label="WhatsApp invoice"
          value={whatsapp}
          hint={whatsapp === 'AUTO' ? WHATSAPP_AUTO_HINT : undefined}
          onChange={(event) => onChange({ whatsappPreference: event.target.value as WhatsappPreference })}
        >
          {WHATSAPP_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </Select>
      </div>
    </Card>
  );
}
