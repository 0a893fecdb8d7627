import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Areas of the client. An area may use core/ and print/, and its own files; another area's
// files only through that area's public index (never its internals). core/ stands on nothing
// above it, so a page can be added or removed without touching the kit.
const AREAS = ['sales', 'masters', 'purchases', 'admin', 'offline', 'dashboard', 'gst', 'reports', 'accounting'];

const boundaryZones = [
  {
    target: './src/core',
    from: ['./src/app', './src/pages', './src/offline'],
    message: 'core/ must not depend on the app or the pages above it.',
  },
  {
    target: './src/print',
    from: ['./src/app', './src/pages', './src/offline'],
    message: 'print/ is shared by the pages; it must not depend on them.',
  },
  {
    target: './src/offline',
    from: ['./src/app', './src/pages'],
    message: 'The offline draft store must not depend on the pages above it.',
  },
  ...AREAS.map((area) => ({
    target: `./src/pages/${area}`,
    from: './src/pages',
    except: [`./${area}`, ...AREAS.filter((other) => other !== area).map((other) => `./${other}/index.ts`)],
    message: "Use core/ or the other area's index, not its internals.",
  })),
  {
    target: './src/pages',
    from: './src/app',
    message: 'Pages are registered by app/, never the other way round.',
  },
];

// Money and printed figures go through core/money: decimal text must never become a float.
const NO_FLOAT_MONEY = [
  'error',
  { selector: "CallExpression[callee.name='Number']", message: 'Parse money and quantities with core/money.' },
  { selector: "CallExpression[callee.name='parseFloat']", message: 'Parse money and quantities with core/money.' },
  {
    selector: "CallExpression[callee.object.name='Number'][callee.property.name='parseFloat']",
    message: 'Parse money and quantities with core/money.',
  },
];

export default tseslint.config(
  { ignores: ['dist', 'dist-desktop', 'node_modules', 'test-results', 'e2e'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      // The cycle rule parses the files an import leads to; they are TypeScript too.
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs'] })],
    },
    rules: {
      // The hooks rules with the compiler's checks: purity, refs read or written while rendering,
      // state set inside effects or render, and the like.
      ...reactHooks.configs['recommended-latest'].rules,
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-self-import': 'error',
      'import-x/no-restricted-paths': ['error', { zones: boundaryZones }],
    },
  },
  {
    files: ['src/core/money/**/*.ts', 'src/print/**/*.ts', 'src/pages/purchases/**/*.{ts,tsx}', 'src/pages/gst/**/*.{ts,tsx}'],
    ignores: ['**/*.test.ts'],
    rules: { 'no-restricted-syntax': NO_FLOAT_MONEY },
  },
  {
    files: ['*.config.{js,ts}', 'e2e/**/*.mjs'],
    languageOptions: { globals: { process: 'readonly', console: 'readonly', URL: 'readonly' } },
  },
);
