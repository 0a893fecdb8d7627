import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import {
  emailField,
  gstinField,
  ifscField,
  panField,
  passwordField,
  pinField,
  stateCodeField,
  withPasswordConfirmation,
} from './validators';

type Field = z.ZodType<string, string>;

function outcome(field: Field, input: string): { value?: string; message?: string } {
  const result = field.safeParse(input);
  return result.success ? { value: result.data } : { message: result.error.issues[0]?.message ?? '' };
}

describe('field validators', () => {
  it.each<[string, Field, string, { value?: string; message?: string }]>([
    ['GSTIN in lower case passes upper-cased', gstinField(), ' 27aapfu0939f1zv ', { value: '27AAPFU0939F1ZV' }],
    ['GSTIN of 14 characters', gstinField(), '27AAPFU0939F1Z', { message: 'Invalid GSTIN' }],
    ['GSTIN without the Z', gstinField(), '27AAPFU0939F1XV', { message: 'Invalid GSTIN' }],
    ['required GSTIN left empty', gstinField(), '', { message: 'Invalid GSTIN' }],
    ['optional GSTIN left empty', gstinField({ optional: true }), '  ', { value: '' }],
    ['state code', stateCodeField(), '27', { value: '27' }],
    ['state code not chosen', stateCodeField(), '', { message: 'Select a state' }],
    ['state code of one digit', stateCodeField(), '7', { message: 'Select a state' }],
    ['PAN in lower case', panField(), 'aapfu0939f', { value: 'AAPFU0939F' }],
    ['PAN empty', panField(), '', { value: '' }],
    ['PAN with a digit too few', panField(), 'AAPFU093F', { message: 'Invalid PAN' }],
    ['IFSC', ifscField(), 'sbin0001234', { value: 'SBIN0001234' }],
    ['IFSC without the zero', ifscField(), 'SBIN1001234', { message: 'Invalid IFSC' }],
    ['IFSC empty', ifscField(), '', { value: '' }],
    ['PIN', pinField(), ' 400001 ', { value: '400001' }],
    ['PIN of five digits', pinField(), '40001', { message: 'Six-digit PIN' }],
    ['PIN with a letter', pinField(), '40000A', { message: 'Six-digit PIN' }],
    ['PIN empty', pinField(), '', { value: '' }],
    ['required PIN empty', pinField({ optional: false }), '', { message: 'Six-digit PIN' }],
    ['e-mail trimmed', emailField(), ' clerk@example.in ', { value: 'clerk@example.in' }],
    ['e-mail without domain', emailField(), 'clerk@', { message: 'Invalid email' }],
    ['e-mail with its own wording', emailField({ message: 'Enter a valid email' }), 'x', { message: 'Enter a valid email' }],
    ['password of letters and a digit', passwordField(), 'abcdefg1', { value: 'abcdefg1' }],
    ['password of 8 letters, no digit', passwordField(), 'abcdefgh', { message: 'Use 8+ characters with at least one letter and one digit' }],
    ['password of digits only', passwordField(), '12345678', { message: 'Use 8+ characters with at least one letter and one digit' }],
    ['password of 7 characters', passwordField(), 'abcdef1', { message: 'Use 8+ characters with at least one letter and one digit' }],
    ['password of 128 characters', passwordField(), `a1${'x'.repeat(126)}`, { value: `a1${'x'.repeat(126)}` }],
    ['password of 129 characters', passwordField(), `a1${'x'.repeat(127)}`, { message: 'Use 8+ characters with at least one letter and one digit' }],
    ['password is not trimmed', passwordField(), ' abcdefg1 ', { value: ' abcdefg1 ' }],
  ])('%s', (_name, field, input, expected) => {
    expect(outcome(field, input)).toEqual(expected);
  });
});

describe('password confirmation', () => {
  const schema = withPasswordConfirmation(
    z.object({ newPassword: passwordField(), confirmPassword: z.string() }),
    'newPassword',
    'confirmPassword',
  );

  it('puts the mismatch on the confirmation field', () => {
    const result = schema.safeParse({ newPassword: 'abcdefg1', confirmPassword: 'abcdefg2' });
    expect(result.success).toBe(false);
    expect(result.error?.issues).toEqual([
      expect.objectContaining({ path: ['confirmPassword'], message: 'Passwords do not match' }),
    ]);
  });

  it('accepts equal passwords', () => {
    expect(schema.safeParse({ newPassword: 'abcdefg1', confirmPassword: 'abcdefg1' }).success).toBe(true);
  });
});

describe('generic messages', () => {
  it.each<[string, z.ZodType, unknown, string]>([
    ['missing value', z.object({ name: z.string() }), {}, 'Required'],
    ['empty required text', z.string().min(1), '', 'Required'],
    ['length limit', z.string().max(3), 'abcd', 'Use at most 3 characters'],
    ['minimum length', z.string().min(3), 'ab', 'Use at least 3 characters'],
    ['number range', z.number().min(0), -1, 'Must be at least 0'],
  ])('%s', (_name, schema, input, message) => {
    expect(schema.safeParse(input).error?.issues[0]?.message).toBe(message);
  });
});
