// Cache keys of the records the invoice view reads or changes besides the invoice itself.

export const SALES_RETURNS_PATH = '/sales-returns';
export const SALES_RETURNS_KEY = [SALES_RETURNS_PATH] as const;

export const RECEIPTS_PATH = '/receipts';

const CUSTOMERS = '/customers';
/** Every customer's outstanding figures start with this key. */
export const OUTSTANDING_KEY = [CUSTOMERS, 'outstanding'] as const;
export const outstandingKey = (customerId: string) => [...OUTSTANDING_KEY, customerId] as const;
export const outstandingPath = (customerId: string) => `${CUSTOMERS}/${customerId}/outstanding`;
/** Every customer's statement starts with this key. */
export const STATEMENTS_KEY = [CUSTOMERS, 'ledger'] as const;

export const whatsappKey = (invoiceId: string) => ['whatsapp', invoiceId] as const;
