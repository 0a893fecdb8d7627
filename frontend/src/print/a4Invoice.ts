import { escapeHtml } from './escape';
import { gstSummary } from './gstSummary';
import { amountRow, date, hasText, isAboveZero, money, prescriberLine, quantity } from './printedValues';
import type { PrintSettings } from './printSettings';
import { documentHeading, sellerAddress, sellerName, type Seller } from './seller';
import { amountInWords } from './amountInWords';
import type { PrintableInvoice, PrintableLine } from './types';

function sellerBlock(seller: Seller): string {
  const name = sellerName(seller);
  const parts = [`<h1>${escapeHtml(name)}</h1>`];
  if (seller.tradeName !== undefined && seller.legalName !== undefined && seller.legalName !== seller.tradeName) {
    parts.push(`<div>${escapeHtml(seller.legalName)}</div>`);
  }
  const address = sellerAddress(seller);
  if (address !== '') parts.push(`<div>${escapeHtml(address)}</div>`);

  const contact = (seller.phone !== undefined ? `Ph ${escapeHtml(seller.phone)} ` : '') + escapeHtml(seller.email ?? '');
  if (contact !== '') parts.push(`<div>${contact}</div>`);

  let registration = seller.gstin !== undefined ? `GSTIN ${escapeHtml(seller.gstin)} ` : '';
  if (seller.drugLicenceNo !== undefined) {
    registration += `· DL ${escapeHtml(seller.drugLicenceNo)}`;
    if (seller.drugLicenceNo2 !== undefined) registration += `, ${escapeHtml(seller.drugLicenceNo2)}`;
  }
  if (registration !== '') parts.push(`<div>${registration}</div>`);
  return `<div>${parts.join('')}</div>`;
}

function documentBlock(invoice: PrintableInvoice, seller: Seller): string {
  const parts = [
    `<div class="title">${escapeHtml(documentHeading(invoice, seller))}</div>`,
    `<div>No. <b>${escapeHtml(invoice.documentNo)}</b></div>`,
    `<div>Date ${date(invoice.invoiceDate)}</div>`,
  ];
  if (hasText(invoice.dueDate)) parts.push(`<div>Due ${date(invoice.dueDate)}</div>`);
  return `<div>${parts.join('')}</div>`;
}

function buyerBlock(invoice: PrintableInvoice): string {
  let first = `<b>Bill to:</b> ${escapeHtml(invoice.customerName)}`;
  if (hasText(invoice.customerGstin)) first += ` · GSTIN ${escapeHtml(invoice.customerGstin)}`;
  if (hasText(invoice.customerDlNo)) first += ` · DL ${escapeHtml(invoice.customerDlNo)}`;
  const parts = [`<div>${first}</div>`];
  if (hasText(invoice.customerAddress)) parts.push(`<div>${escapeHtml(invoice.customerAddress)}</div>`);
  if (hasText(invoice.customerPhone)) parts.push(`<div>Ph ${escapeHtml(invoice.customerPhone)}</div>`);
  const prescriber = prescriberLine(invoice);
  if (prescriber !== null) parts.push(`<div>${prescriber}</div>`);
  parts.push(
    `<div class="muted">Place of supply: ${escapeHtml(invoice.customerState)} (${escapeHtml(invoice.customerStateCode)})</div>`,
  );
  return `<div class="bill-to">${parts.join('')}</div>`;
}

interface LineColumn {
  header: string;
  numeric?: boolean;
  cell: (line: PrintableLine, index: number) => string;
}

function lineColumns(interstate: boolean, settings: PrintSettings): LineColumn[] {
  const columns: LineColumn[] = [
    { header: '#', cell: (_line, index) => String(index + 1) },
    {
      header: 'Product',
      cell: (line) =>
        escapeHtml(line.productName) + (hasText(line.packingLabel) ? ` <span class="muted">${escapeHtml(line.packingLabel)}</span>` : ''),
    },
  ];
  if (settings.showHsn) columns.push({ header: 'HSN', cell: (line) => escapeHtml(line.hsnCode) });
  if (settings.showBatchExpiry) {
    // A batch number is read as one word: it never breaks across lines.
    columns.push({ header: 'Batch', cell: (line) => `<span class="nobreak">${escapeHtml(line.batchNo)}</span>` });
    columns.push({ header: 'Expiry', cell: (line) => (hasText(line.expiryDate) ? date(line.expiryDate) : '') });
  }
  columns.push(
    { header: 'MRP', numeric: true, cell: (line) => money(line.mrp) },
    {
      header: 'Qty',
      numeric: true,
      cell: (line) => quantity(line.quantity) + (isAboveZero(line.freeQuantity) ? ` + ${quantity(line.freeQuantity)}` : ''),
    },
    { header: 'Rate', numeric: true, cell: (line) => money(line.rate) },
    { header: 'Disc', numeric: true, cell: (line) => (isAboveZero(line.discountPct) ? `${quantity(line.discountPct)}%` : '') },
    { header: 'Taxable', numeric: true, cell: (line) => money(line.taxableAmount) },
  );
  if (interstate) {
    columns.push({ header: 'IGST', numeric: true, cell: (line) => money(line.igstAmount) });
  } else {
    columns.push(
      { header: 'CGST', numeric: true, cell: (line) => money(line.cgstAmount) },
      { header: 'SGST', numeric: true, cell: (line) => money(line.sgstAmount) },
    );
  }
  columns.push({ header: 'Amount', numeric: true, cell: (line) => money(line.lineTotal) });
  return columns;
}

function tableHtml(className: string, headers: string[], rows: string[][], numeric: boolean[]): string {
  const cls = (index: number) => (numeric[index] ? ' class="num"' : '');
  const head = headers.map((header, index) => `<th${cls(index)}>${header}</th>`).join('');
  const body = rows.map((cells) => `<tr>${cells.map((cell, index) => `<td${cls(index)}>${cell}</td>`).join('')}</tr>`).join('');
  return `<table class="${className}"><thead><tr>${head}</tr></thead><tbody>${body}</tbody></table>`;
}

function lineTable(lines: readonly PrintableLine[], interstate: boolean, settings: PrintSettings): string {
  const columns = lineColumns(interstate, settings);
  return tableHtml(
    'lines',
    columns.map((column) => column.header),
    lines.map((line, index) => columns.map((column) => column.cell(line, index))),
    columns.map((column) => column.numeric === true),
  );
}

function gstSummaryTable(lines: readonly PrintableLine[], interstate: boolean): string {
  const rows = gstSummary(lines);
  if (rows.length === 0) return '';
  const headers = interstate ? ['GST %', 'Taxable', 'IGST'] : ['GST %', 'Taxable', 'CGST', 'SGST'];
  const cells = rows.map((row) =>
    interstate
      ? [`${row.rate}%`, money(row.taxable), money(row.igst)]
      : [`${row.rate}%`, money(row.taxable), money(row.cgst), money(row.sgst)],
  );
  return tableHtml('gst', headers, cells, headers.map((_header, index) => index > 0));
}

function totalsTable(invoice: PrintableInvoice, interstate: boolean): string {
  const rows = [amountRow('Taxable', money(invoice.taxableAmount))];
  if (interstate) rows.push(amountRow('IGST', money(invoice.igstAmount)));
  else rows.push(amountRow('CGST', money(invoice.cgstAmount)), amountRow('SGST', money(invoice.sgstAmount)));
  if (isAboveZero(invoice.cessAmount)) rows.push(amountRow('Cess', money(invoice.cessAmount)));
  rows.push(
    amountRow('Round off', money(invoice.roundOff)),
    amountRow('Total', money(invoice.totalAmount), 'grand'),
    amountRow('Paid', money(invoice.amountPaid)),
  );
  if (isAboveZero(invoice.outstanding)) rows.push(amountRow('Balance due', money(invoice.outstanding)));
  return `<table class="totals">${rows.join('')}</table>`;
}

function bankLine(seller: Seller): string {
  if (seller.bankName === undefined) return '';
  const parts = [`Bank: ${escapeHtml(seller.bankName)}`];
  if (seller.bankAccountNo !== undefined) parts.push(`A/c ${escapeHtml(seller.bankAccountNo)}`);
  if (seller.bankIfsc !== undefined) parts.push(`IFSC ${escapeHtml(seller.bankIfsc)}`);
  return `<div class="muted note">${parts.join(' · ')}</div>`;
}

/** The body of the A4 invoice: header, buyer, lines, GST summary, totals and signature. */
export function a4InvoiceBody(invoice: PrintableInvoice, seller: Seller, settings: PrintSettings): string {
  const interstate = invoice.isInterstate === true;
  const lines = invoice.items ?? [];
  const parts = [`<div class="head">${sellerBlock(seller)}${documentBlock(invoice, seller)}</div>`];
  if (hasText(settings.headerNote)) parts.push(`<div class="note">${escapeHtml(settings.headerNote)}</div>`);
  parts.push(buyerBlock(invoice), lineTable(lines, interstate, settings));
  if (settings.showGstSummary) parts.push(gstSummaryTable(lines, interstate));
  parts.push(totalsTable(invoice, interstate));
  const words = amountInWords(invoice.totalAmount);
  if (words !== '') parts.push(`<div class="words"><b>Amount in words:</b> ${escapeHtml(words)}</div>`);
  parts.push(bankLine(seller));
  if (settings.showTerms && seller.invoiceTerms !== undefined) {
    parts.push(`<div class="note"><b>Terms:</b> ${escapeHtml(seller.invoiceTerms)}</div>`);
  }
  if (seller.invoiceFooter !== undefined) parts.push(`<div class="note">${escapeHtml(seller.invoiceFooter)}</div>`);
  parts.push(`<div class="sign">For ${escapeHtml(sellerName(seller))}<br><br>Authorised signatory</div>`);
  return parts.join('');
}
