import { defineConfig } from 'vitest/config';

// Browser and desktop tests: real Chromium / the real host, run one file at a time.
export default defineConfig({
  test: {
    root: __dirname,
    environment: 'node',
    include: process.env.ORVO_E2E_ONLY ? process.env.ORVO_E2E_ONLY.split(',') : ['e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
