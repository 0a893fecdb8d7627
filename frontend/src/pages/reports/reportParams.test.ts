import { describe, expect, it } from 'vitest';
import type { ReportDefinition } from './api';
import { appliedFilters, cell, exportFileName, groupedReports, reportParams, summaryItems } from './reportParams';

const salesRegister: ReportDefinition = {
  code: 'sales-register',
  title: 'Sales register',
  group: 'Sales',
  filters: ['from', 'to', 'customerId', 'productId'],
};

describe('reportParams', () => {
  it('sends the declared filters that are set, in the report order, and nothing of other reports', () => {
    const params = reportParams(
      salesRegister,
      { to: '2025-03-31', from: ' 2025-03-01 ', customerId: '', supplierId: 's1', productId: 'typed text' },
      { id: 'p9' },
    );
    expect(Object.entries(params)).toEqual([
      ['from', '2025-03-01'],
      ['to', '2025-03-31'],
      ['productId', 'p9'],
    ]);
    expect(reportParams(salesRegister, {}, null)).toEqual({});
  });
});

describe('cell', () => {
  it.each([
    ['money', '1234567.5', '₹12,34,567.50'],
    ['number', '2.500', '2.5'],
    ['number', 7, '7'],
    ['date', '2025-03-05', '05/03/2025'],
    ['text', 'INV/HO/1', 'INV/HO/1'],
    ['boolean', false, 'No'],
    ['text', true, 'Yes'],
    ['money', null, ''],
    ['text', undefined, ''],
    ['money', '', ''],
  ] as const)('a %s column shows %j as %j', (type, value, shown) => {
    expect(cell({ type }, value)).toBe(shown);
  });
});

describe('the texts around a result', () => {
  it('names the export after the code and the UTC date', () => {
    expect(exportFileName('daily-sales', 'xlsx', '2025-03-05')).toBe('daily-sales-2025-03-05.xlsx');
  });

  it('lists applied filters, or says all data', () => {
    expect(appliedFilters({})).toBe('All data');
    expect(appliedFilters({ From: '2025-03-01', Branch: 'Head office' })).toBe('From: 2025-03-01 · Branch: Head office');
  });

  it('shows the summary figures only when the totals hold one of them', () => {
    expect(summaryItems({ totalAmount: '10.00' })).toBeNull();
    expect(summaryItems({ totalIncome: '50.00', netProfit: '-2.50', balanced: false })).toEqual([
      'total income: ₹50.00',
      'net profit: -₹2.50',
      'balanced: No',
    ]);
  });

  it('groups reports in the order their groups first occur', () => {
    const report = (code: string, group: string): ReportDefinition => ({ code, title: code, group, filters: [] });
    const grouped = groupedReports([report('a', 'Sales'), report('b', 'Stock'), report('c', 'Sales')]);
    expect(grouped.map(([group, reports]) => [group, reports.map((r) => r.code)])).toEqual([
      ['Sales', ['a', 'c']],
      ['Stock', ['b']],
    ]);
  });
});
