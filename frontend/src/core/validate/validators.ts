import { z } from 'zod';
import './genericMessages';

export const GSTIN_PATTERN = /^[0-9]{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$/;
export const STATE_CODE_PATTERN = /^[0-9]{2}$/;
export const PAN_PATTERN = /^[A-Z]{5}[0-9]{4}[A-Z]$/;
export const IFSC_PATTERN = /^[A-Z]{4}0[A-Z0-9]{6}$/;
export const PIN_PATTERN = /^[0-9]{6}$/;
const PASSWORD_LETTER = /[A-Za-z]/;
const PASSWORD_DIGIT = /[0-9]/;
export const PASSWORD_MIN_LENGTH = 8;
export const PASSWORD_MAX_LENGTH = 128;

export const MESSAGES = {
  gstin: 'Invalid GSTIN',
  stateCode: 'Select a state',
  password: 'Use 8+ characters with at least one letter and one digit',
  pan: 'Invalid PAN',
  ifsc: 'Invalid IFSC',
  pin: 'Six-digit PIN',
  email: 'Invalid email',
  passwordMismatch: 'Passwords do not match',
} as const;

// Plain checks, for code that validates outside a form schema. Inputs are raw user text.

export function isGstin(text: string): boolean {
  return GSTIN_PATTERN.test(text.trim().toUpperCase());
}

export function isPan(text: string): boolean {
  return PAN_PATTERN.test(text.trim().toUpperCase());
}

export function isIfsc(text: string): boolean {
  return IFSC_PATTERN.test(text.trim().toUpperCase());
}

export function isPin(text: string): boolean {
  return PIN_PATTERN.test(text.trim());
}

export function isStateCode(text: string): boolean {
  return STATE_CODE_PATTERN.test(text.trim());
}

/** Passwords are checked exactly as typed: spaces count as characters. */
export function isPassword(text: string): boolean {
  return (
    text.length >= PASSWORD_MIN_LENGTH &&
    text.length <= PASSWORD_MAX_LENGTH &&
    PASSWORD_LETTER.test(text) &&
    PASSWORD_DIGIT.test(text)
  );
}

// Schema fields for react-hook-form + zod. Each trims (and upper-cases where the format is
// upper case), so the submitted value is the normalised one.

function upperCaseCode(pattern: RegExp, message: string, optional: boolean) {
  return z
    .string()
    .trim()
    .toUpperCase()
    .refine((value) => (optional && value === '') || pattern.test(value), { message });
}

export interface OptionalFlag {
  /** Empty input is accepted (and stays empty). */
  optional?: boolean;
}

export function gstinField({ optional = false }: OptionalFlag = {}) {
  return upperCaseCode(GSTIN_PATTERN, MESSAGES.gstin, optional);
}

export function panField({ optional = true }: OptionalFlag = {}) {
  return upperCaseCode(PAN_PATTERN, MESSAGES.pan, optional);
}

export function ifscField({ optional = true }: OptionalFlag = {}) {
  return upperCaseCode(IFSC_PATTERN, MESSAGES.ifsc, optional);
}

export function pinField({ optional = true }: OptionalFlag = {}) {
  return z
    .string()
    .trim()
    .refine((value) => (optional && value === '') || PIN_PATTERN.test(value), { message: MESSAGES.pin });
}

export function stateCodeField() {
  return z.string().trim().regex(STATE_CODE_PATTERN, MESSAGES.stateCode);
}

export function passwordField() {
  return z.string().refine(isPassword, { message: MESSAGES.password });
}

/** The sign-in pages word this message differently; they pass their own. */
export function emailField({ optional = false, message = MESSAGES.email }: OptionalFlag & { message?: string } = {}) {
  const email = z.email({ error: message });
  return z
    .string()
    .trim()
    .refine((value) => (optional && value === '') || email.safeParse(value).success, { message });
}

/**
 * Adds the confirmation rule to an object schema: the confirmation must equal the new password,
 * and the message sits on the confirmation field.
 */
export function withPasswordConfirmation<
  Schema extends z.ZodType<Record<string, unknown>>,
>(schema: Schema, passwordField: string, confirmationField: string) {
  return schema.refine((values) => values[passwordField] === values[confirmationField], {
    message: MESSAGES.passwordMismatch,
    path: [confirmationField],
  });
}
