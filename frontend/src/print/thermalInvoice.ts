import { escapeHtml } from './escape';
import { gstSummary, rowTax } from './gstSummary';
import { amountRow, code, date, hasText, isAboveZero, money, prescriberLine, quantity } from './printedValues';
import type { PrintSettings } from './printSettings';
import { documentHeading, sellerAddress, sellerName, type Seller } from './seller';
import type { PrintableInvoice, PrintableLine, PrintablePayment } from './types';

const RULE = '<hr>';

function centred(text: string): string {
  return `<div class="center">${text}</div>`;
}

function sellerHeader(seller: Seller, settings: PrintSettings): string {
  const parts = [`<h1>${escapeHtml(sellerName(seller))}</h1>`];
  const address = sellerAddress(seller);
  if (address !== '') parts.push(centred(escapeHtml(address)));
  if (seller.phone !== undefined) parts.push(centred(`Ph ${escapeHtml(seller.phone)}`));
  if (seller.gstin !== undefined) parts.push(centred(`GSTIN ${escapeHtml(seller.gstin)}`));
  // A receipt roll has room for one licence only.
  if (seller.drugLicenceNo !== undefined) parts.push(centred(`DL ${escapeHtml(seller.drugLicenceNo)}`));
  if (hasText(settings.headerNote)) parts.push(`<div class="note">${escapeHtml(settings.headerNote)}</div>`);
  return parts.join('') + RULE;
}

function billHeader(invoice: PrintableInvoice, seller: Seller): string {
  let buyer = `${date(invoice.invoiceDate)} · ${escapeHtml(invoice.customerName)}`;
  if (hasText(invoice.customerPhone)) buyer += ` ${escapeHtml(invoice.customerPhone)}`;
  const prescriber = prescriberLine(invoice);
  return (
    `<div class="center bold">${escapeHtml(documentHeading(invoice, seller))}</div>` +
    `<div>Bill ${escapeHtml(invoice.documentNo)}</div>` +
    `<div>${buyer}</div>` +
    (prescriber === null ? '' : `<div>${prescriber}</div>`) +
    RULE
  );
}

function lineBlock(line: PrintableLine, settings: PrintSettings): string {
  const title = [line.productName, line.packingLabel].filter(hasText).map(escapeHtml).join(' ');
  const parts = [`<div class="bold">${title}</div>`];
  if (settings.showBatchExpiry) {
    let batch = `B:${escapeHtml(line.batchNo)} E:${hasText(line.expiryDate) ? date(line.expiryDate) : ''}`;
    if (settings.showHsn && hasText(line.hsnCode)) batch += ` HSN:${escapeHtml(line.hsnCode)}`;
    parts.push(`<div>${batch}</div>`);
  }
  let pricing = quantity(line.quantity);
  if (isAboveZero(line.freeQuantity)) pricing += `+${quantity(line.freeQuantity)}`;
  pricing += ` x ${money(line.rate)}`;
  if (isAboveZero(line.discountPct)) pricing += ` -${quantity(line.discountPct)}%`;
  parts.push(`<table>${amountRow(pricing, money(line.lineTotal))}</table>`);
  return parts.join('');
}

function paymentsOf(invoice: PrintableInvoice): readonly PrintablePayment[] {
  return invoice.payments ?? invoice.receipts ?? [];
}

function totalsBlock(invoice: PrintableInvoice, settings: PrintSettings): string {
  const rows: string[] = [];
  if (isAboveZero(invoice.discountAmount)) rows.push(amountRow('Discount', `-${money(invoice.discountAmount)}`));
  if (settings.showGstSummary) {
    for (const row of gstSummary(invoice.items ?? [])) {
      rows.push(amountRow(`GST ${row.rate}% on ${money(row.taxable)}`, money(rowTax(row))));
    }
  }
  rows.push(amountRow('Round off', money(invoice.roundOff)), amountRow('TOTAL', money(invoice.totalAmount), 'large'));
  for (const payment of paymentsOf(invoice)) {
    const label = code(payment.mode) + (hasText(payment.referenceNo) ? ` ${escapeHtml(payment.referenceNo)}` : '');
    rows.push(amountRow(label, money(payment.amount)));
  }
  if (isAboveZero(invoice.outstanding)) rows.push(amountRow('Balance due', money(invoice.outstanding)));
  return `<table>${rows.join('')}</table>` + RULE;
}

function closing(invoice: PrintableInvoice, seller: Seller, settings: PrintSettings): string {
  const parts: string[] = [];
  if (invoice.pricesIncludeTax === true) parts.push(centred('Prices include GST'));
  if (settings.showTerms && seller.invoiceTerms !== undefined) parts.push(`<div class="note">${escapeHtml(seller.invoiceTerms)}</div>`);
  parts.push(seller.invoiceFooter !== undefined ? `<div class="note">${escapeHtml(seller.invoiceFooter)}</div>` : centred('Thank you'));
  return parts.join('');
}

/** The body of the receipt-roll invoice; payments are listed one by one. */
export function thermalInvoiceBody(invoice: PrintableInvoice, seller: Seller, settings: PrintSettings): string {
  const lines = (invoice.items ?? []).map((line) => lineBlock(line, settings)).join('');
  return (
    sellerHeader(seller, settings) +
    billHeader(invoice, seller) +
    lines +
    RULE +
    totalsBlock(invoice, settings) +
    closing(invoice, seller, settings)
  );
}
