// The small and the full build share this setting; the entry module loads only the small one.
import { z } from 'zod/mini';

// The client runs under a Content-Security-Policy without 'unsafe-eval': the schema library
// validates without generated code instead of probing for `new Function` (a reported violation).
z.config({ jitless: true });
