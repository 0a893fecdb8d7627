import { z } from 'zod';

// The client runs under a Content-Security-Policy without 'unsafe-eval': the schema library
// validates without generated code instead of probing for `new Function` (a reported violation).
z.config({ jitless: true });
