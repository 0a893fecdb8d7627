/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Set by vite.config.ts from the build setting of the same name; see core/config.ts. */
  readonly VITE_SERVICE_BASE_URL: string;
  /** The maker's public web site (legal pages); see core/site.ts. */
  readonly VITE_SITE_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
