import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Engines (everything in ui/ that is not a screen or widget) stay free of React.
const engineFolders = [
  'ui/host',
  'ui/pc',
  'ui/live',
  'ui/camera',
  'ui/backend',
  'ui/content',
  'ui/business',
  'ui/update',
];

export default tseslint.config(
  { ignores: ['**/node_modules/**', '**/dist/**', 'build/**', '.orvo-dev/**', '**/*.js', '**/*.mjs'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['ui/**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  {
    files: ['devserver/**/*.ts', 'ui/e2e/**/*.ts', 'ui/*.config.ts'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: engineFolders.map((f) => `${f}/**/*.ts`),
    // React reaches the engines only through hooks folders and .tsx views.
    ignores: ['**/*.test.ts', '**/*.tsx', 'ui/live/views/**', 'ui/*/hooks/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['react', 'react-dom', 'react/*', 'react-dom/*'], message: 'engines do not import React' }] },
      ],
    },
  },
  {
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/no-explicit-any': 'error',
    },
  },
);
