import { z } from 'zod/mini';

// The sign-in page is in the entry module, so its form is checked with the small build of the
// schema library; the other forms use the full one from their own modules.

// Every sign-in form trims and lower-cases the organisation code before it is sent.
const CODE_REQUIRED = 'Enter your organization code';
const CODE_MIN = 3;
const CODE_MAX = 40;

export function organisationCode() {
  return z.string().check(z.trim(), z.minLength(CODE_MIN, CODE_REQUIRED), z.maxLength(CODE_MAX), z.toLowerCase());
}

export const signInSchema = z.object({
  tenantCode: organisationCode(),
  username: z.string().check(z.trim(), z.minLength(1, 'Enter your username or email')),
  // Sent as typed: spaces in a password are the user's.
  password: z.string().check(z.minLength(1, 'Enter your password')),
  remember: z.boolean(),
});
export type SignInInput = z.input<typeof signInSchema>;
export type SignInValues = z.output<typeof signInSchema>;
