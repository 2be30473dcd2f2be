// Main-thread lag benchmark in Debian's Chromium: a scripted live call of the given length on the
// command page (the stand-in hears, answers and speaks in turns while the fake microphone feeds
// the call), once with the orb and once without it (its canvas gets no context and is hidden, so
// nothing is stepped or drawn). Prints the median and p95 time between display frames, the
// longest task and the worst lateness of a 50 ms timer; not a timed test.
// Usage: npx tsx scripts/bench/main-lag.ts [seconds, default 60]
import type { Page } from 'playwright-core';
import { startStack, type Stack } from '../../ui/e2e/harness';
import { signInWithPin, waitFor } from '../../ui/e2e/support';

const seconds = Number(process.argv[2] ?? 60);
const PIN = '482915';

/** Frame and lag probes, installed before the page's own scripts. */
const PROBES = `(() => {
  const probe = { frames: [], lateness: [], tasks: [], states: [], on: false };
  window.__lagProbe = probe;
  let last = 0;
  const frame = (t) => {
    if (probe.on && last) probe.frames.push(t - last);
    last = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  let due = performance.now() + 50;
  setInterval(() => {
    const now = performance.now();
    if (probe.on) {
      probe.lateness.push(Math.max(0, now - due));
      // The states the call went through, so a call that never spoke shows.
      const word = document.querySelector('[data-testid="state-word"]')?.textContent ?? '';
      if (!probe.states.includes(word)) probe.states.push(word);
    }
    due = now + 50;
  }, 50);
  new PerformanceObserver((list) => {
    if (probe.on) for (const e of list.getEntries()) probe.tasks.push(e.duration);
  }).observe({ type: 'longtask', buffered: false });
})();`;

/**
 * Leaves the orb canvas without a drawing context and unable to go to the orb worker, so no loop
 * starts anywhere, and hides it.
 */
const NO_ORB = `(() => {
  const inner = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    return this.dataset.testid === 'orb' ? null : inner.apply(this, args);
  };
  const handOver = HTMLCanvasElement.prototype.transferControlToOffscreen;
  HTMLCanvasElement.prototype.transferControlToOffscreen = function () {
    if (this.dataset.testid === 'orb') throw new Error('no orb in this run');
    return handOver.call(this);
  };
  document.addEventListener('DOMContentLoaded', () => {
    const style = document.createElement('style');
    style.textContent = '.orb-canvas { visibility: hidden; }';
    document.head.append(style);
  });
})();`;

interface Probe {
  frames: number[];
  lateness: number[];
  tasks: number[];
  states: string[];
}

const q = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : NaN;
};

/** One turn of the call, about ten seconds: the user speaks, the assistant answers aloud. */
const TURN = [
  { type: 'wait', ms: 2500 },
  { type: 'heard', text: 'আজকের আবহাওয়া কেমন?' },
  { type: 'said', text: 'আজ রোদ থাকবে, বিকেলে হালকা বৃষ্টি হতে পারে।' },
  { type: 'audio', ms: 5000, pace: true },
  { type: 'turn_done' },
  { type: 'wait', ms: 2500 },
];

async function oneCall(stack: Stack, phone: string, withOrb: boolean): Promise<Probe> {
  await stack.standIn.createAccount(phone, PIN);
  const context = await stack.browser.newContext({
    viewport: { width: 1440, height: 900 },
    reducedMotion: 'no-preference',
  });
  try {
    await context.addInitScript(withOrb ? PROBES : PROBES + NO_ORB);
    const page: Page = await context.newPage();
    await signInWithPin(page, stack.appUrl, phone, PIN);
    const stateWord = () => page.getByTestId('state-word').innerText();
    await page.getByTestId('live-button').click();
    await waitFor('the call', async () => (await stateWord()) === '● LISTENING');
    const turns = Math.ceil(seconds / 10);
    // LISTENING can show a moment before the stand-in has the call's socket.
    await waitFor('the stand-in to take the script', () =>
      stack.standIn
        .control('live-send', { steps: Array.from({ length: turns }, () => TURN).flat() })
        .then(
          () => true,
          () => false,
        ),
    );
    await page.evaluate(() => {
      (window as unknown as { __lagProbe: { on: boolean } }).__lagProbe.on = true;
    });
    await page.waitForTimeout(seconds * 1000);
    const probe = await page.evaluate(() => {
      const p = (window as unknown as { __lagProbe: Probe & { on: boolean } }).__lagProbe;
      p.on = false;
      return { frames: p.frames, lateness: p.lateness, tasks: p.tasks, states: p.states };
    });
    await page.getByTestId('live-button').click();
    return probe;
  } finally {
    await context.close();
  }
}

function report(label: string, p: Probe): number {
  const worst = Math.max(0, ...p.lateness, ...p.tasks);
  console.log(
    `  ${label.padEnd(12)} frame median ${q(p.frames, 0.5).toFixed(1)} ms, p95 ${q(p.frames, 0.95).toFixed(1)} ms (${p.frames.length} frames); worst lag ${worst.toFixed(0)} ms (longest task ${Math.max(0, ...p.tasks).toFixed(0)} ms, ${p.tasks.length} over 50 ms; timer late by ${Math.max(0, ...p.lateness).toFixed(0)} ms at worst); states: ${p.states.join(', ')}`,
  );
  return worst;
}

async function main() {
  const stack = await startStack();
  try {
    await stack.standIn.control('reset');
    const withOrb = await oneCall(stack, '01961900001', true);
    const without = await oneCall(stack, '01961900002', false);
    console.log(`live call of ${seconds} s on the command page, Chromium:`);
    const worst = report('with orb', withOrb);
    report('without orb', without);
    console.log(`  worst lag with the orb: ${worst.toFixed(0)} ms (target under 50 ms)`);
  } finally {
    await stack.close();
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
