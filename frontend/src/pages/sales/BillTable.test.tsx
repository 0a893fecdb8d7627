import { screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '../../core/ui/testing/renderWithProviders';
import { BillTable } from './BillTable';
import { invoice, invoiceLine } from './testFixtures';

const headers = () => screen.getAllByRole('columnheader').map((cell) => cell.textContent);
const summary = () =>
  within(screen.getByLabelText('Bill summary'))
    .getAllByRole('term')
    .map((term) => [term.textContent, term.nextElementSibling?.textContent]);

describe('BillTable', () => {
  it('shows each priced line with its pack, scheme, free quantity, discount and tax', () => {
    renderWithProviders(
      <BillTable
        bill={invoice('118.00', {
          items: [
            invoiceLine({ schemeId: 's1', freeQuantity: '2', discountPct: '5', taxAmount: '12.64' }),
            invoiceLine({ productName: 'Crocin', batchNo: 'CR9', freeQuantity: '0', discountPct: '0', cgstAmount: '0.1', sgstAmount: '0.2', cessAmount: '0.05' }),
          ],
        })}
      />,
    );
    expect(headers()).toEqual(['Product', 'Batch', 'Expiry', 'MRP', 'Qty + free', 'Rate', 'Taxable', 'GST', 'Total']);
    const [first, second] = screen.getAllByRole('row').slice(1);
    const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((cell) => cell.textContent);
    expect(cells(first!)).toEqual(['Dolo 650Stripscheme', 'DL101', '31/01/2027', '₹30.00', '1 + 2', '₹100.00 −5%', '₹105.36', '₹12.64', '₹118.00']);
    // Without a line tax the four taxes are added in paise.
    expect(cells(second!).slice(4, 8)).toEqual(['1', '₹100.00', '₹105.36', '₹0.35']);
    expect(within(first!).getByText('scheme')).toBeInTheDocument();
    expect(within(second!).queryByText('scheme')).not.toBeInTheDocument();
  });

  it.each([
    [
      'intra-state without cess',
      { isInterstate: false, cgstAmount: '9.00', sgstAmount: '9.00', cessAmount: '0.00', pricesIncludeTax: false },
      [['Gross', '₹118.00'], ['Discount', '₹0.00'], ['Taxable', '₹118.00'], ['CGST', '₹9.00'], ['SGST', '₹9.00'], ['Round off', '₹0.00'], ['Total', '₹118.00']],
      false,
    ],
    [
      'inter-state with cess, tax-inclusive',
      { isInterstate: true, igstAmount: '18.00', cessAmount: '1.50', roundOff: '-0.40', discountAmount: '5.00', pricesIncludeTax: true },
      [['Gross', '₹118.00'], ['Discount', '−₹5.00'], ['Taxable', '₹118.00'], ['IGST', '₹18.00'], ['Cess', '₹1.50'], ['Round off', '-₹0.40'], ['Total', '₹118.00']],
      true,
    ],
  ] as const)('summarises a bill %s', (_, extra, rows, inclusive) => {
    renderWithProviders(<BillTable bill={invoice('118.00', extra)} />);
    expect(summary()).toEqual(rows);
    expect(screen.queryByText('Prices include GST') !== null).toBe(inclusive);
  });

  it('shows what was returned of each line once lines carry returns', () => {
    renderWithProviders(
      <BillTable bill={invoice('118.00', { items: [invoiceLine({ baseQuantity: '10', freeBaseQuantity: '2', returnedBaseQuantity: '12' })] })} />,
    );
    expect(headers().at(-1)).toBe('Returned');
    expect(screen.getByText('1.2 / 1.2 Strip')).toBeInTheDocument();
  });
});
