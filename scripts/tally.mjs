// Reads one suite's result file and prints "passed failed" for the test script's total.
// Usage: node scripts/tally.mjs vitest FILE | junit FILE
import { readFileSync, existsSync } from 'node:fs';

const [kind, file] = process.argv.slice(2);
if (!existsSync(file)) {
  console.log('0 1');
  process.exit(0);
}
const text = readFileSync(file, 'utf8');
if (kind === 'vitest') {
  const r = JSON.parse(text);
  // A file that failed outside its tests (it did not load, or its set-up threw and its tests
  // were skipped) counts as one failure.
  const brokenFiles = (r.testResults ?? []).filter(
    (f) => f.status === 'failed' && !(f.assertionResults ?? []).some((a) => a.status === 'failed'),
  ).length;
  console.log(`${r.numPassedTests ?? 0} ${(r.numFailedTests ?? 0) + brokenFiles}`);
} else if (kind === 'junit') {
  let passed = 0;
  let failed = 0;
  for (const m of text.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = m[2] ?? '';
    if (/<skipped/.test(body)) continue;
    if (/<failure|<error/.test(body)) failed++;
    else passed++;
  }
  console.log(`${passed} ${failed}`);
} else {
  console.error(`unknown kind ${kind}`);
  process.exit(2);
}
