import type { LucideIcon } from 'lucide-react';
import { AlertTriangle, CalendarDays, HandCoins, IndianRupee, Package, ShoppingCart, TrendingUp, Wallet } from 'lucide-react';
import { formatMoney } from '../format';
import type { Dashboard } from './api';
import type { Tone } from './FigureCard';

export interface Figure {
  label: string;
  value: string;
  sub?: string;
  to?: string;
  tone: Tone;
  icon: LucideIcon;
  chevron?: boolean;
  accent?: boolean;
}

function marginSub(margin: Dashboard['margin']): string {
  const base = `${margin.marginPct}% of ${formatMoney(margin.revenue)} net sales`;
  return margin.linesWithoutCost > 0 ? `${base} · ${margin.linesWithoutCost} line(s) without cost` : base;
}

/** The eight cards, in their order. */
export function figureCards(d: Dashboard): Figure[] {
  return [
    {
      label: 'Sales today',
      value: formatMoney(d.sales.today),
      sub: `${d.sales.todayCount} invoice(s)`,
      to: '/sales/invoices',
      tone: 'orange',
      icon: IndianRupee,
    },
    {
      label: 'Sales this month',
      value: formatMoney(d.sales.month),
      sub: `${d.sales.monthCount} invoice(s) · returns ${formatMoney(d.salesReturns.month)}`,
      tone: 'violet',
      icon: CalendarDays,
    },
    {
      label: 'Purchases today',
      value: formatMoney(d.purchases.today),
      sub: `This month ${formatMoney(d.purchases.month)}`,
      to: '/purchases/invoices',
      tone: 'sky',
      icon: ShoppingCart,
    },
    {
      label: 'Gross margin (month)',
      value: formatMoney(d.margin.grossMargin),
      sub: marginSub(d.margin),
      tone: 'emerald',
      icon: TrendingUp,
    },
    {
      label: 'Receivables',
      value: formatMoney(d.receivables.outstanding),
      sub: `Overdue ${formatMoney(d.receivables.overdue)} (${d.receivables.overdueCount})`,
      to: '/sales/accounts',
      tone: 'amber',
      icon: HandCoins,
      chevron: true,
    },
    {
      label: 'Payables',
      value: formatMoney(d.payables.outstanding),
      sub: `Overdue ${formatMoney(d.payables.overdue)}`,
      to: '/purchases/payments',
      tone: 'rose',
      icon: Wallet,
      chevron: true,
    },
    {
      label: 'Stock value (cost)',
      value: formatMoney(d.stock.value),
      to: '/inventory/stock',
      tone: 'teal',
      icon: Package,
      chevron: true,
    },
    {
      label: 'Stock alerts',
      value: `${d.alerts.expired} expired · ${d.alerts.nearExpiry} near`,
      sub: `${d.alerts.lowStock} product(s) below reorder level · near = ${d.alerts.nearExpiryDays} days`,
      to: '/inventory/expiry',
      tone: 'red',
      icon: AlertTriangle,
      chevron: true,
      accent: true,
    },
  ];
}
