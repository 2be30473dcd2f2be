import { resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
// @ts-expect-error plain ES module shared with the scripts
import { loadDeployment } from '../config/load.mjs';

const deployment = loadDeployment() as Record<string, unknown>;

// The microphone worklet lives at a fixed path next to the page (the host's policy allows only
// its own scripts, so no blob: or inline module). The dev server serves it from its source.
const MIC_WORKLET_PATH = '/worklets/mic-pcm.js';
const MIC_WORKLET_SOURCE = 'live/audio/micPcm.worklet.ts';

// Bundled on its own (esbuild) so that it never shares a chunk with the page and loads as one file.
function micWorklet(): Plugin {
  return {
    name: 'orvo-mic-worklet',
    configureServer(server) {
      server.middlewares.use((req, _res, next) => {
        if (req.url === MIC_WORKLET_PATH) req.url = '/' + MIC_WORKLET_SOURCE;
        next();
      });
    },
    async generateBundle() {
      const { build } = await import('esbuild');
      const out = await build({
        entryPoints: [resolve(__dirname, MIC_WORKLET_SOURCE)],
        bundle: true,
        format: 'esm',
        target: 'es2022',
        minify: true,
        write: false,
        logLevel: 'silent',
      });
      this.emitFile({
        type: 'asset',
        fileName: MIC_WORKLET_PATH.slice(1),
        source: out.outputFiles[0].text,
      });
    },
  };
}

// The page's stylesheet goes after the first frame in the body: a stylesheet in the head holds
// the first paint until it has arrived, one after the frame holds only what follows it. The
// scripts still wait for it, so no screen of the app is drawn unstyled.
export function stylesAfterFirstFrame(html: string): string {
  const links: string[] = [];
  const rest = html.replace(/[ \t]*<link rel="stylesheet"[^>]*>\n?/g, (link) => {
    links.push(link.trim());
    return '';
  });
  if (links.length === 0) return html;
  return rest.replace('</body>', `  ${links.join('\n    ')}\n  </body>`);
}

function stylesAfterFrame(): Plugin {
  return {
    name: 'orvo-styles-after-first-frame',
    transformIndexHtml: { order: 'post', handler: stylesAfterFirstFrame },
  };
}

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
  plugins: [micWorklet(), stylesAfterFrame()],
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
