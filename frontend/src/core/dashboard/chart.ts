import type { TrendPoint } from './api';

/** The chart's coordinate box: 560 × 151, the plot from x 16 to 544 and y 14 (max) to 121 (zero). */
export const CHART_WIDTH = 560;
export const CHART_HEIGHT = 151;
export const PLOT_LEFT = 16;
export const PLOT_RIGHT = 544;
export const PLOT_TOP = 14;
export const BASELINE = 121;
export const DAY_LABEL_Y = 147;
const PLOT_HEIGHT = BASELINE - PLOT_TOP;
const PLOT_WIDTH = PLOT_RIGHT - PLOT_LEFT;

/** The dashed guides' heights: a quarter, half, three quarters and all of the largest day. */
export const GUIDE_FRACTIONS = [0.25, 0.5, 0.75, 1] as const;

export interface ChartPoint {
  x: number;
  y: number;
  date: string;
  sales: string;
  /** The day of the month, the ninth and tenth characters of the date. */
  day: string;
}

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

/** Drawn amounts only: the chart needs a position, never a sum. */
const amount = (text: string) => {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
};

export function guideY(fraction: number): number {
  return BASELINE - fraction * PLOT_HEIGHT;
}

/** Point i of n: x 280 for a single day, else spread from 16 to 544; y from the day's share of max. */
export function chartPoints(trend: readonly TrendPoint[]): ChartPoint[] {
  const max = Math.max(1, ...trend.map((point) => amount(point.sales)));
  const n = trend.length;
  return trend.map((point, i) => ({
    x: oneDecimal(n <= 1 ? CHART_WIDTH / 2 : PLOT_LEFT + (i / (n - 1)) * PLOT_WIDTH),
    y: oneDecimal(BASELINE - (amount(point.sales) / max) * PLOT_HEIGHT),
    date: point.date,
    sales: point.sales,
    day: point.date.slice(8, 10),
  }));
}

/** The line through the points in order; empty without points. */
export function linePath(points: readonly ChartPoint[]): string {
  return points.map((point, i) => `${i === 0 ? 'M' : 'L'}${point.x} ${point.y}`).join(' ');
}

/** The area under the line, closed down to the baseline at the last and the first point. */
export function areaPath(points: readonly ChartPoint[]): string {
  if (points.length === 0) return '';
  const first = points[0]!;
  const last = points[points.length - 1]!;
  return `${linePath(points)} L${last.x} ${BASELINE} L${first.x} ${BASELINE} Z`;
}
