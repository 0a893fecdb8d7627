import { describe, expect, it } from 'vitest';
import { BASELINE, areaPath, chartPoints, guideY, linePath } from './chart';

const day = (date: string, sales: string) => ({ date, sales });

describe('sales chart geometry', () => {
  it.each([
    {
      name: 'one day sits at the centre, at the top',
      trend: [day('2027-01-15', '500.00')],
      points: [{ x: 280, y: 14, day: '15' }],
    },
    {
      name: 'all zero: max is 1 and the line lies on the baseline',
      trend: [day('2027-01-14', '0.00'), day('2027-01-15', '0.00')],
      points: [
        { x: 16, y: 121, day: '14' },
        { x: 544, y: 121, day: '15' },
      ],
    },
    {
      name: 'a half day and a third point spread evenly, rounded to one decimal',
      trend: [day('2027-01-13', '300.00'), day('2027-01-14', '100.00'), day('2027-01-15', '0.00')],
      points: [
        { x: 16, y: 14, day: '13' },
        { x: 280, y: 85.3, day: '14' },
        { x: 544, y: 121, day: '15' },
      ],
    },
  ])('$name', ({ trend, points }) => {
    expect(chartPoints(trend)).toMatchObject(points);
  });

  it('spreads fourteen days from x 16 to 544 and closes the area down to the baseline', () => {
    const trend = Array.from({ length: 14 }, (_, i) => day(`2027-01-${String(i + 2).padStart(2, '0')}`, String(i * 10)));
    const points = chartPoints(trend);
    expect(points.map((point) => point.x)).toEqual([
      16, 56.6, 97.2, 137.8, 178.5, 219.1, 259.7, 300.3, 340.9, 381.5, 422.2, 462.8, 503.4, 544,
    ]);
    expect(points[13]!.y).toBe(14);
    expect(linePath(points).startsWith('M16 121 L56.6 ')).toBe(true);
    expect(areaPath(points).endsWith(`L544 ${BASELINE} L16 ${BASELINE} Z`)).toBe(true);
  });

  it('draws neither line nor area for an empty trend', () => {
    expect(linePath(chartPoints([]))).toBe('');
    expect(areaPath(chartPoints([]))).toBe('');
  });

  it('puts the four guides at a quarter, half, three quarters and all of the plot', () => {
    expect([0.25, 0.5, 0.75, 1].map(guideY)).toEqual([94.25, 67.5, 40.75, 14]);
  });
});
