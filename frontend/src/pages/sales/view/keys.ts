// Cache keys of the records the invoice view reads or changes besides the invoice itself.

export const SALES_RETURNS_PATH = '/sales-returns';
export const SALES_RETURNS_KEY = [SALES_RETURNS_PATH] as const;

export const whatsappKey = (invoiceId: string) => ['whatsapp', invoiceId] as const;
