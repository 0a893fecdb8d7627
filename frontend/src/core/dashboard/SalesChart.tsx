import { formatDate, formatMoney } from '../format';
import type { TrendPoint } from './api';
import {
  CHART_HEIGHT,
  CHART_WIDTH,
  DAY_LABEL_Y,
  GUIDE_FRACTIONS,
  PLOT_LEFT,
  PLOT_RIGHT,
  areaPath,
  chartPoints,
  guideY,
  linePath,
} from './chart';

const BRAND = '#f97316';
const GRADIENT_ID = 'dashboard-sales-fill';

export interface SalesChartProps {
  trend: readonly TrendPoint[];
}

/** Daily sales as a line over a faint area, in a 560 × 151 box stretched to the panel's width. */
export function SalesChart({ trend }: SalesChartProps) {
  const points = chartPoints(trend);
  return (
    <svg
      role="img"
      aria-label="Daily sales for the last 14 days"
      viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
      preserveAspectRatio="none"
      className="h-36 w-full"
    >
      <defs>
        <linearGradient id={GRADIENT_ID} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor={BRAND} stopOpacity={0.32} />
          <stop offset="100%" stopColor={BRAND} stopOpacity={0.02} />
        </linearGradient>
      </defs>
      {GUIDE_FRACTIONS.map((fraction) => (
        <line
          key={fraction}
          data-guide=""
          x1={PLOT_LEFT}
          x2={PLOT_RIGHT}
          y1={guideY(fraction)}
          y2={guideY(fraction)}
          stroke="#e2e8f0"
          strokeDasharray="3 3"
        />
      ))}
      {points.length > 0 && (
        <>
          <path data-area="" d={areaPath(points)} fill={`url(#${GRADIENT_ID})`} />
          <path
            data-line=""
            d={linePath(points)}
            fill="none"
            stroke={BRAND}
            strokeWidth={2.5}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </>
      )}
      {points.map((point) => (
        <g key={point.date}>
          <circle data-point="" cx={point.x} cy={point.y} r={3.5} fill="#ffffff" stroke={BRAND} strokeWidth={2}>
            <title>{`${formatDate(point.date)}: ${formatMoney(point.sales)}`}</title>
          </circle>
          <text x={point.x} y={DAY_LABEL_Y} textAnchor="middle" fontSize={9} fill="#94a3b8" className="tabular-nums">
            {point.day}
          </text>
        </g>
      ))}
    </svg>
  );
}
