import { defineConfig } from 'vite';
// @ts-expect-error plain ES module shared with the scripts
import { loadDeployment } from '../config/load.mjs';

const deployment = loadDeployment() as Record<string, unknown>;

export default defineConfig({
  root: __dirname,
  base: '/',
  define: {
    __ORVO_DEPLOYMENT__: JSON.stringify({
      backendUrl: deployment.backendUrl,
      anonKey: deployment.anonKey,
      liveWsBase: deployment.liveWsBase,
    }),
  },
  esbuild: { jsx: 'automatic' },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  preview: { port: 1420, strictPort: true, host: '127.0.0.1' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The host embeds every file; keep names hashed, keep worklets as separate assets.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
});
