import { describe, expect, it } from 'vitest';
import {
  forgotPasswordSchema,
  REGISTRATION_MESSAGES as M,
  registrationRequest,
  registrationSchema,
  resetPasswordSchema,
  signInSchema,
  type RegistrationInput,
} from './schemas';

function messages(result: { success: boolean; error?: { issues: { path: PropertyKey[]; message: string }[] } }) {
  return Object.fromEntries((result.error?.issues ?? []).map((issue) => [issue.path.join('.'), issue.message]));
}

describe('sign-in and recovery forms', () => {
  it('sends the organisation code trimmed and lower-cased, the password as typed', () => {
    const parsed = signInSchema.parse({ tenantCode: '  ACME-Pharma ', username: ' asha ', password: ' pw ', remember: true });
    expect(parsed).toEqual({ tenantCode: 'acme-pharma', username: 'asha', password: ' pw ', remember: true });
  });

  it.each([
    [{ tenantCode: ' ab ', username: 'a', password: 'p' }, { tenantCode: 'Enter your organization code' }],
    [{ tenantCode: 'a'.repeat(41), username: 'a', password: 'p' }, { tenantCode: 'Use at most 40 characters' }],
    [{ tenantCode: 'abc', username: '   ', password: '' }, { username: 'Enter your username or email', password: 'Enter your password' }],
  ])('refuses sign-in %j before any request', (input, expected) => {
    expect(messages(signInSchema.safeParse({ remember: false, ...input }))).toEqual(expected);
  });

  it('asks for a code and a well-formed e-mail on the forgot-password form', () => {
    expect(messages(forgotPasswordSchema.safeParse({ tenantCode: 'x', email: 'nobody@' }))).toEqual({
      tenantCode: 'Enter your organization code',
      email: 'Enter a valid email',
    });
    expect(forgotPasswordSchema.parse({ tenantCode: ' ACME ', email: ' a@b.in ' })).toEqual({ tenantCode: 'acme', email: 'a@b.in' });
  });

  it.each([
    [{ token: 'short', newPassword: 'secret123', confirm: 'secret123' }, { token: 'Paste the reset code from the email' }],
    [{ token: 'c'.repeat(20), newPassword: 'letters', confirm: 'letters' }, { newPassword: 'Use 8+ characters with at least one letter and one digit' }],
    // The mismatch shows on the first submit, alongside the other fields' messages.
    [{ token: '', newPassword: 'secret123', confirm: 'secret124' }, { token: 'Paste the reset code from the email', confirm: 'Passwords do not match' }],
  ])('checks the reset form %j', (input, expected) => {
    expect(messages(resetPasswordSchema.safeParse(input))).toEqual(expected);
  });
});

const VALID: RegistrationInput = {
  legalName: 'Asha Pharma Distributors Pvt Ltd',
  tradeName: 'Asha Pharma',
  gstin: '29abcde1234f1z5',
  stateCode: '29',
  city: 'Bengaluru',
  phone: '+91 80 4000 1234',
  tenantCode: ' Asha-Pharma ',
  adminFullName: 'Asha Rao',
  adminEmail: 'asha@example.in',
  adminUsername: 'asha.rao',
  adminPassword: 'secret123',
  confirm: 'secret123',
};

describe('registration validation table', () => {
  it.each<[string, Partial<RegistrationInput>, Record<string, string>]>([
    ['code too short', { tenantCode: 'ab' }, { tenantCode: M.tenantCode }],
    ['code starting with a hyphen', { tenantCode: '-abc' }, { tenantCode: M.tenantCode }],
    ['code with a space inside', { tenantCode: 'ab c' }, { tenantCode: M.tenantCode }],
    ['code of 41', { tenantCode: 'a'.repeat(41) }, { tenantCode: M.tenantCode }],
    ['one-letter business name', { legalName: ' A ' }, { legalName: M.legalName }],
    ['trade name of 201', { tradeName: 't'.repeat(201) }, { tradeName: 'Use at most 200 characters' }],
    ['malformed GSTIN', { gstin: '29ABCDE1234' }, { gstin: M.gstin }],
    ['GSTIN of another state', { gstin: '29ABCDE1234F1Z5', stateCode: '27' }, { gstin: M.gstinState }],
    ['no state', { stateCode: '' }, { stateCode: M.stateCode }],
    ['city of 101', { city: 'c'.repeat(101) }, { city: 'Use at most 100 characters' }],
    ['short phone', { phone: '12345' }, { phone: M.phone }],
    ['one-letter name', { adminFullName: 'A' }, { adminFullName: M.adminFullName }],
    ['bad e-mail', { adminEmail: 'asha@' }, { adminEmail: M.adminEmail }],
    ['user name with a space', { adminUsername: 'asha rao' }, { adminUsername: M.adminUsername }],
    ['user name of 2', { adminUsername: 'as' }, { adminUsername: M.adminUsername }],
    ['password without a digit', { adminPassword: 'secretpw', confirm: 'secretpw' }, { adminPassword: M.adminPassword }],
    ['confirmation differs', { confirm: 'secret124' }, { confirm: M.confirm }],
    [
      'several at once',
      { tenantCode: 'x', phone: '', confirm: '' },
      { tenantCode: M.tenantCode, phone: M.phone, confirm: M.confirm },
    ],
  ])('%s', (_name, change, expected) => {
    expect(messages(registrationSchema.safeParse({ ...VALID, ...change }))).toEqual(expected);
  });

  it('builds the request: trimmed, code lower-cased, GSTIN upper-cased, state name added, no confirmation', () => {
    const body = registrationRequest(registrationSchema.parse(VALID));
    expect(body).toEqual({
      legalName: 'Asha Pharma Distributors Pvt Ltd',
      tradeName: 'Asha Pharma',
      gstin: '29ABCDE1234F1Z5',
      stateCode: '29',
      state: 'Karnataka',
      city: 'Bengaluru',
      phone: '+91 80 4000 1234',
      tenantCode: 'asha-pharma',
      adminFullName: 'Asha Rao',
      adminEmail: 'asha@example.in',
      adminUsername: 'asha.rao',
      adminPassword: 'secret123',
    });
  });

  it('accepts any state without a GSTIN and sends the GSTIN as null', () => {
    const body = registrationRequest(registrationSchema.parse({ ...VALID, gstin: '  ', stateCode: '27' }));
    expect(body).toMatchObject({ gstin: null, stateCode: '27', state: 'Maharashtra' });
  });
});
