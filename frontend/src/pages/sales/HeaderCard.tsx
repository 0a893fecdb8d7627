import { today } from '../../core/format';
import { Card, Input, Select, WarehouseSelect } from '../../core/ui';
import { CustomerPicker } from '../../core/pickers';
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

function CustomerSelect({ header, onChange, draftCustomer }: HeaderCardProps) {
  return (
    <CustomerPicker
      label="Customer"
      required
      value={header.customerId}
      chosenName={draftCustomer?.id === header.customerId ? draftCustomer.name : undefined}
      onChange={(customer) => onChange({ customerId: customer?.id ?? '' })}
    />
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
