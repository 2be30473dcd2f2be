import { afterEach, describe, expect, it, vi } from 'vitest';

interface Processor {
  port: { postMessage: ReturnType<typeof vi.fn> };
  process(inputs: Float32Array[][]): boolean;
}

const g = globalThis as unknown as Record<string, unknown>;

afterEach(() => {
  for (const k of ['AudioWorkletProcessor', 'registerProcessor', 'sampleRate', 'currentFrame'])
    delete g[k];
  vi.resetModules();
});

/** Loads the processor file in a stand-in worklet scope; returns the registered class. */
async function loadProcessor(rate: number) {
  const registered: [string, new () => Processor][] = [];
  g.sampleRate = rate;
  g.currentFrame = 0;
  g.AudioWorkletProcessor = class {
    port = { postMessage: vi.fn() };
  };
  g.registerProcessor = (name: string, ctor: new () => Processor) => registered.push([name, ctor]);
  await import('./micPcm.worklet');
  return registered;
}

describe('the microphone processor', () => {
  it('registers as "mic-pcm", stays alive without input and transfers each piece', async () => {
    const registered = await loadProcessor(48000);
    expect(registered.map(([name]) => name)).toEqual(['mic-pcm']);
    const proc = new registered[0][1]();
    expect(proc.process([])).toBe(true);
    expect(proc.process([[]])).toBe(true);
    for (let b = 0; b < 15; b++) {
      g.currentFrame = b * 128;
      expect(proc.process([[new Float32Array(128).fill(0.05)]])).toBe(true);
    }
    expect(proc.port.postMessage).toHaveBeenCalledTimes(1);
    const [msg, transfer] = proc.port.postMessage.mock.calls[0] as [
      { pcm: ArrayBuffer; level: number; frame: number },
      ArrayBuffer[],
    ];
    expect(msg.pcm.byteLength).toBe(1280);
    // Handed over, not copied: the very buffer posted is in the transfer list.
    expect(transfer).toEqual([msg.pcm]);
    expect(transfer[0]).toBe(msg.pcm);
    expect(msg.level).toBeCloseTo(0.4, 5);
    expect(msg.frame).toBe(1919);
  });
});
