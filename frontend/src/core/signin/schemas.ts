import { z } from 'zod';
import { organisationCode } from './signInSchema';
import { emailField, GSTIN_PATTERN, MESSAGES, passwordField, stateName, STATE_CODE_PATTERN } from '../validate';

export { signInSchema, type SignInInput, type SignInValues } from './signInSchema';

export const forgotPasswordSchema = z.object({
  tenantCode: organisationCode(),
  email: emailField({ message: 'Enter a valid email' }),
});
export type ForgotPasswordInput = z.input<typeof forgotPasswordSchema>;
export type ForgotPasswordValues = z.output<typeof forgotPasswordSchema>;

export const RESET_CODE_MIN = 20;

export const resetPasswordSchema = z
  .object({
    token: z.string().trim().min(RESET_CODE_MIN, 'Paste the reset code from the email'),
    newPassword: passwordField(),
    confirm: z.string(),
  })
  // Runs even while other fields are wrong, so every message shows on the first submit.
  .refine((values) => values.newPassword === values.confirm, {
    message: MESSAGES.passwordMismatch,
    path: ['confirm'],
    when: () => true,
  });
export type ResetPasswordInput = z.input<typeof resetPasswordSchema>;
export type ResetPasswordValues = z.output<typeof resetPasswordSchema>;

export const TENANT_CODE_PATTERN = /^[a-z0-9][a-z0-9-]{2,39}$/;
const USERNAME_PATTERN = /^[A-Za-z0-9._-]{3,100}$/;

export const REGISTRATION_MESSAGES = {
  tenantCode: '3-40 lowercase letters, digits or hyphens',
  legalName: 'Enter the registered business name',
  gstin: MESSAGES.gstin,
  stateCode: MESSAGES.stateCode,
  phone: 'Enter a contact number',
  adminFullName: 'Enter your name',
  adminEmail: 'Enter a valid email',
  adminUsername: '3+ letters, digits, dot, underscore or hyphen',
  adminPassword: MESSAGES.password,
  confirm: MESSAGES.passwordMismatch,
  gstinState: 'GSTIN state code does not match the selected state',
} as const;

function lengthBetween(min: number, max: number, message: string) {
  return z.string().trim().min(min, message).max(max, message);
}

export const registrationSchema = z
  .object({
    legalName: lengthBetween(2, 200, REGISTRATION_MESSAGES.legalName),
    tradeName: z.string().trim().max(200),
    gstin: z
      .string()
      .trim()
      .toUpperCase()
      .refine((value) => value === '' || GSTIN_PATTERN.test(value), { message: REGISTRATION_MESSAGES.gstin }),
    stateCode: z.string().trim().regex(STATE_CODE_PATTERN, REGISTRATION_MESSAGES.stateCode),
    city: z.string().trim().max(100),
    phone: lengthBetween(6, 30, REGISTRATION_MESSAGES.phone),
    tenantCode: z.string().trim().toLowerCase().regex(TENANT_CODE_PATTERN, REGISTRATION_MESSAGES.tenantCode),
    adminFullName: lengthBetween(2, 150, REGISTRATION_MESSAGES.adminFullName),
    adminEmail: emailField({ message: REGISTRATION_MESSAGES.adminEmail }),
    adminUsername: z.string().trim().regex(USERNAME_PATTERN, REGISTRATION_MESSAGES.adminUsername),
    adminPassword: passwordField(),
    confirm: z.string(),
  })
  .superRefine((values, context) => {
    if (values.adminPassword !== values.confirm) {
      context.addIssue({ code: 'custom', message: REGISTRATION_MESSAGES.confirm, path: ['confirm'] });
    }
    // Only a well-formed GSTIN and state are compared; a malformed one already has its message.
    const gstin = typeof values.gstin === 'string' ? values.gstin.trim().toUpperCase() : '';
    const state = typeof values.stateCode === 'string' ? values.stateCode.trim() : '';
    if (GSTIN_PATTERN.test(gstin) && STATE_CODE_PATTERN.test(state) && gstin.slice(0, 2) !== state) {
      context.addIssue({ code: 'custom', message: REGISTRATION_MESSAGES.gstinState, path: ['gstin'] });
    }
  }, { when: () => true });
export type RegistrationInput = z.input<typeof registrationSchema>;
export type RegistrationValues = z.output<typeof registrationSchema>;

export const EMPTY_REGISTRATION: RegistrationInput = {
  legalName: '',
  tradeName: '',
  gstin: '',
  stateCode: '',
  city: '',
  phone: '',
  tenantCode: '',
  adminFullName: '',
  adminEmail: '',
  adminUsername: '',
  adminPassword: '',
  confirm: '',
};

export interface RegistrationRequest {
  legalName: string;
  tradeName: string;
  gstin: string | null;
  stateCode: string;
  state: string;
  city: string;
  phone: string;
  tenantCode: string;
  adminFullName: string;
  adminEmail: string;
  adminUsername: string;
  adminPassword: string;
}

/** The body of the registration request: no confirmation, GSTIN null when blank, the state's name. */
export function registrationRequest(values: RegistrationValues): RegistrationRequest {
  const { confirm: _confirm, gstin, ...rest } = values;
  return { ...rest, gstin: gstin === '' ? null : gstin, state: stateName(values.stateCode) };
}
