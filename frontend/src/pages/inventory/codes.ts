/** A type code with its first underscore shown as a space ("NEAR_EXPIRY" → "NEAR EXPIRY"). */
export const firstUnderscoreText = (code: string) => code.replace('_', ' ');
