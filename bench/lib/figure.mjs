// Reports one figure to bench/run-all (see cvlbench.py's figure for the fields).
import { appendFileSync } from 'node:fs';

export function figure(name, value, unit, target = null, better = 'lower') {
  const path = process.env.CVL_BENCH_FIGURES;
  if (!path) return;
  const line = JSON.stringify({ name, value: Math.round(value * 1000) / 1000, unit, target, better });
  appendFileSync(path, `${line}\n`);
}
