import { defineConfig } from 'vitest/config';

export default defineConfig({
  define: {
    __ORVO_DEPLOYMENT__: JSON.stringify({
      backendUrl: 'http://127.0.0.1:54321',
      anonKey: 'test-anon-key',
      liveWsBase: 'ws://127.0.0.1:54321',
    }),
  },
  esbuild: { jsx: 'automatic' },
  test: {
    root: __dirname,
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
