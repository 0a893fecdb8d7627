import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PERMISSION_CODES } from './permissionCodes';

// Vitest runs from the web client's folder, beside the service's sources.
const CATALOGUE = resolve(process.cwd(), '../service/src/tenancy/permissions.cpp');

describe('permission codes', () => {
  it("match the service's catalogue, code for code and in order", () => {
    const source = readFileSync(CATALOGUE, 'utf8');
    const serviceCodes = [...source.matchAll(/Permission\{"([A-Z_]+)"/g)].map((match) => match[1]);
    expect(serviceCodes.length).toBeGreaterThan(40);
    expect([...PERMISSION_CODES]).toEqual(serviceCodes);
  });
});
