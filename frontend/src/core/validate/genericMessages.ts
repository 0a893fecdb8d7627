import { z } from 'zod';

/**
 * Plain-language texts for rules that carry no message of their own (a required field, a length
 * limit, a number range). Anything not covered here keeps the validation library's own text.
 */
export function genericMessage(issue: z.core.$ZodRawIssue): string | undefined {
  switch (issue.code) {
    case 'invalid_type':
      return issue.input === undefined || issue.input === null || issue.input === ''
        ? 'Required'
        : `Expected ${issue.expected}`;
    case 'too_small': {
      const minimum = Number(issue.minimum);
      if (issue.origin === 'string') return minimum <= 1 ? 'Required' : `Use at least ${minimum} characters`;
      if (issue.origin === 'array' || issue.origin === 'set') {
        return minimum <= 1 ? 'Add at least one' : `Add at least ${minimum}`;
      }
      return issue.inclusive ? `Must be at least ${minimum}` : `Must be more than ${minimum}`;
    }
    case 'too_big': {
      const maximum = Number(issue.maximum);
      if (issue.origin === 'string') return `Use at most ${maximum} characters`;
      if (issue.origin === 'array' || issue.origin === 'set') return `At most ${maximum} allowed`;
      return issue.inclusive ? `Must be at most ${maximum}` : `Must be less than ${maximum}`;
    }
    case 'invalid_format':
      return 'Invalid format';
    default:
      return undefined;
  }
}

z.config({ customError: genericMessage });
