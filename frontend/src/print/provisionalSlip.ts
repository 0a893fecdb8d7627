import { escapeHtml } from './escape';
import { htmlDocument } from './htmlDocument';
import { isThermal, type PaperFormat } from './paperFormats';
import { amountRow, dateTime, hasText, money, quantity } from './printedValues';
import { MONEY_SCALE, multiply, QUANTITY_SCALE, thousandthsOf, toUnits, unitsToPlainText, unitsToText } from '../core/money';
import { paperStyle, SLIP_STYLE } from './styles';
import type { SlipDraft } from './types';

export const SLIP_DISCLAIMER =
  'This order has not been validated or finalized by Corvandel. Stock, batch availability, pricing and GST are subject to server validation.' +
  ' Amounts are estimates at the MRP last downloaded to this device; stock is not confirmed.';

/** "OD-" and the draft's first eight characters: what the buyer quotes when the bill is made. */
export function slipReference(draftId: string): string {
  return `OD-${draftId.slice(0, 8).toUpperCase()}`;
}

export interface SlipLineEstimate {
  name: string;
  /** Decimal text; a quantity that is not a number counts as 0. */
  quantity: string;
  mrp: string | null;
  /** Decimal text in rupees; null without a cached MRP. */
  amount: string | null;
}

export interface SlipEstimate {
  lines: SlipLineEstimate[];
  /** Decimal text in rupees; null when no line has an amount. */
  total: string | null;
  /** Some line had no cached MRP. */
  partial: boolean;
}

// Prices are kept to four decimals, as the service keeps them.
const PRICE_SCALE = 4;

/** MRP × quantity per line rounded to the paisa, added in paise; a line without a cached MRP makes the total partial. */
export function slipEstimate(draft: SlipDraft): SlipEstimate {
  let totalPaise = 0n;
  let priced = 0;
  let partial = false;
  const lines = draft.lines.map((line): SlipLineEstimate => {
    const count = thousandthsOf(line.quantity);
    const quantity = unitsToPlainText(count, QUANTITY_SCALE);
    const mrp = toUnits(line.mrp, PRICE_SCALE);
    if (mrp === null) {
      partial = true;
      return { name: line.name ?? '', quantity, mrp: null, amount: null };
    }
    const paise = multiply(mrp, PRICE_SCALE, count, QUANTITY_SCALE, MONEY_SCALE);
    totalPaise += paise;
    priced += 1;
    return {
      name: line.name ?? '',
      quantity,
      mrp: unitsToPlainText(mrp, PRICE_SCALE),
      amount: unitsToText(paise, MONEY_SCALE),
    };
  });
  return { lines, total: priced > 0 ? unitsToText(totalPaise, MONEY_SCALE) : null, partial };
}

export function slipTotalLabel(estimate: SlipEstimate): string {
  return estimate.partial ? 'Estimated total (some prices unknown)' : 'Estimated total';
}

const WARNING_BOX =
  '<div class="warning"><div class="first">PROVISIONAL ORDER SLIP</div><div class="second">NOT A TAX INVOICE — NOT FINALIZED</div></div>';
const DISCLAIMER = `<div class="disclaimer">${escapeHtml(SLIP_DISCLAIMER)}</div>`;
const RULE = '<hr>';

function reprintMark(copy: number): string {
  return copy > 1 ? `<div class="reprint">REPRINT · copy ${escapeHtml(copy)}</div>` : '';
}

function customerText(draft: SlipDraft): string {
  return [draft.customerName, draft.customerPhone].filter(hasText).map((text) => text.trim()).join(' · ');
}

const amountOrDash = (amount: string | null): string => (amount === null ? '—' : money(amount));

function thermalBody(draft: SlipDraft, companyName: string, copy: number, estimate: SlipEstimate): string {
  const customer = customerText(draft);
  const lines = estimate.lines
    .map((line) => {
      const price = line.mrp === null ? 'price n/a' : `est. ${money(line.mrp)}`;
      return (
        `<div class="bold">${escapeHtml(line.name)}</div>` +
        `<table>${amountRow(`${quantity(line.quantity)} sale pack × ${price}`, amountOrDash(line.amount))}</table>`
      );
    })
    .join('');
  return [
    '<div class="center bold">Corvandel</div>',
    `<div class="center bold">${escapeHtml(companyName)}</div>`,
    RULE,
    WARNING_BOX,
    RULE,
    `<div>Ref <b>${escapeHtml(slipReference(draft.id))}</b></div>`,
    `<div>Prepared ${dateTime(draft.createdAt)}</div>`,
    customer === '' ? '' : `<div>${escapeHtml(customer)}</div>`,
    reprintMark(copy),
    RULE,
    lines,
    RULE,
    `<table>${amountRow(escapeHtml(slipTotalLabel(estimate)), amountOrDash(estimate.total), 'large')}</table>`,
    RULE,
    DISCLAIMER,
    RULE,
    WARNING_BOX,
  ].join('');
}

function a4Body(draft: SlipDraft, companyName: string, copy: number, estimate: SlipEstimate): string {
  const customer = customerText(draft);
  const rows = estimate.lines
    .map(
      (line, index) =>
        `<tr><td>${index + 1}</td><td>${escapeHtml(line.name)}</td><td class="num">${quantity(line.quantity)}</td>` +
        `<td class="num">${line.mrp === null ? 'n/a' : money(line.mrp)}</td><td class="num">${amountOrDash(line.amount)}</td></tr>`,
    )
    .join('');
  return [
    '<div class="head">',
    `<div><div class="muted">Corvandel</div><h1>${escapeHtml(companyName)}</h1></div>`,
    `<div><div>Ref <b>${escapeHtml(slipReference(draft.id))}</b></div><div>Prepared ${dateTime(draft.createdAt)}</div>${reprintMark(copy)}</div>`,
    '</div>',
    WARNING_BOX,
    customer === '' ? '' : `<div class="bill-to"><b>Customer:</b> ${escapeHtml(customer)}</div>`,
    '<table class="lines"><thead><tr><th>#</th><th>Product</th><th class="num">Qty (sale pack)</th>' +
      '<th class="num">Est. price per pack</th><th class="num">Est. amount</th></tr></thead>' +
      `<tbody>${rows}</tbody></table>`,
    `<table class="totals">${amountRow(escapeHtml(slipTotalLabel(estimate)), amountOrDash(estimate.total), 'grand')}</table>`,
    DISCLAIMER,
  ].join('');
}

/**
 * The slip handed to a buyer for an offline draft: plainly not an invoice, with amounts only
 * estimated from the MRP cached on this device.
 */
export function provisionalSlipDocument(draft: SlipDraft, companyName: string, format: PaperFormat, copy = 1): string {
  const estimate = slipEstimate(draft);
  const body = isThermal(format) ? thermalBody(draft, companyName, copy, estimate) : a4Body(draft, companyName, copy, estimate);
  return htmlDocument(`${slipReference(draft.id)} provisional`, paperStyle(format) + SLIP_STYLE, body);
}
