// node --test host/pc/check-scripts.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { loadParser, syntaxProblems } from './check-scripts.mjs';

const checker = join(dirname(fileURLToPath(import.meta.url)), 'check-scripts.mjs');
const parser = await loadParser();

const broken = [
  ['unclosed block', 'if ($x) {\n  "a"\n'],
  ['unclosed call', "$null = [OvUser32]::SetCursorPos(1, 2\n'done'\n"],
  ['unterminated string', '"opened $p\n'],
  ['here-string without end', "Add-Type -TypeDefinition @'\npublic class A {}\n"],
];

for (const [name, text] of broken) {
  test(`finds the fault: ${name}`, () => {
    assert.notDeepEqual(syntaxProblems(parser, text), []);
  });
}

test('accepts sound text', () => {
  const text =
    '$p = Resolve-OvPath $env:OV_PATH\nif (-not (Test-Path -LiteralPath $p)) { throw "folder not found: $p" }\n\'ok\'\n';
  assert.deepEqual(syntaxProblems(parser, text), []);
});

test('the command exits non-zero for a broken file and zero for the shipped scripts', () => {
  const dir = mkdtempSync(join(tmpdir(), 'ps-grammar-'));
  const bad = join(dir, 'bad.ps1');
  writeFileSync(bad, 'foreach ($i in 1..3 {\n  $i\n}\n');
  const failed = spawnSync(process.execPath, [checker, bad], { encoding: 'utf8' });
  assert.equal(failed.status, 1);
  assert.match(failed.stderr, /bad\.ps1:1:/);
  const shipped = spawnSync(process.execPath, [checker], { encoding: 'utf8' });
  assert.equal(shipped.status, 0, shipped.stderr);
});
