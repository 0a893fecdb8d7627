// Cache keys and paths of receipts and of the customer figures that a receipt changes.

export const RECEIPTS_PATH = '/receipts';
export const receiptPath = (id: string) => `${RECEIPTS_PATH}/${id}`;

const CUSTOMERS = '/customers';
/** Every customer's outstanding figures start with this key. */
export const OUTSTANDING_KEY = [CUSTOMERS, 'outstanding'] as const;
export const outstandingKey = (customerId: string) => [...OUTSTANDING_KEY, customerId] as const;
export const outstandingPath = (customerId: string) => `${CUSTOMERS}/${customerId}/outstanding`;
/** Every customer's statement starts with this key. */
export const STATEMENTS_KEY = [CUSTOMERS, 'ledger'] as const;
export const statementPath = (customerId: string) => `${CUSTOMERS}/${customerId}/ledger`;
