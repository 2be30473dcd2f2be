#!/usr/bin/env node
// Syntax check of the PowerShell texts with the grammar that tree-sitter-powershell ships as
// WebAssembly (PowerShell itself does not run on the build machines).
// Usage: node host/pc/check-scripts.mjs [file.ps1 ...]   (default: every host/pc/scripts/*.ps1)
// Exits 1 when any file has a syntax error or a missing token.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setFlagsFromString } from 'node:v8';
import { Language, Parser } from 'web-tree-sitter';

// The baseline WebAssembly compiler is plenty for a few small files; the optimising tier costs
// seconds of CPU at exit.
setFlagsFromString('--liftoff-only');

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

export async function loadParser() {
  await Parser.init();
  const wasm = join(
    dirname(require.resolve('tree-sitter-powershell/package.json')),
    'tree-sitter-powershell.wasm',
  );
  const language = await Language.load(wasm);
  const parser = new Parser();
  parser.setLanguage(language);
  return parser;
}

// Every ERROR or MISSING node as "line:column what".
export function syntaxProblems(parser, text) {
  const tree = parser.parse(text);
  const problems = [];
  const walk = (node) => {
    if (node.isError || node.type === 'ERROR') {
      const snippet = text
        .slice(node.startIndex, Math.min(node.endIndex, node.startIndex + 40))
        .replace(/\s+/g, ' ');
      problems.push(
        `${node.startPosition.row + 1}:${node.startPosition.column + 1} syntax error near "${snippet}"`,
      );
    } else if (node.isMissing) {
      problems.push(
        `${node.startPosition.row + 1}:${node.startPosition.column + 1} missing ${node.type}`,
      );
    }
    for (const child of node.children) walk(child);
  };
  walk(tree.rootNode);
  tree.delete();
  return problems;
}

async function main(args) {
  const files = args.length
    ? args
    : readdirSync(join(here, 'scripts'))
        .filter((f) => f.endsWith('.ps1'))
        .sort()
        .map((f) => join(here, 'scripts', f));
  if (files.length === 0) {
    console.error('no PowerShell files to check');
    return 1;
  }
  const parser = await loadParser();
  let failed = 0;
  for (const file of files) {
    const problems = syntaxProblems(parser, readFileSync(file, 'utf8'));
    if (problems.length) {
      failed++;
      for (const p of problems) console.error(`${file}:${p}`);
    }
  }
  console.log(`${files.length - failed} of ${files.length} PowerShell files parse cleanly`);
  return failed ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  process.exitCode = await main(process.argv.slice(2));
}
