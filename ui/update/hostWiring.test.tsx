// The banner and version line on the real host binding (window.__ORVO__), as the app mounts them.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { OrvoHostBridge } from '../host/contract';
import { createHostUpdateEngine } from './hostUpdateEngine';
import { flush } from './testHost';
import { UpdateBanner } from './UpdateBanner';
import { VersionLine } from './VersionLine';

class FakeBridge implements OrvoHostBridge {
  calls: string[] = [];
  handlers = new Map<string, (p: unknown) => void>();
  checkResult: unknown = null;
  async invoke(command: string): Promise<unknown> {
    this.calls.push(command);
    switch (command) {
      case 'app.version':
        return '0.1.58';
      case 'updater.check':
        return this.checkResult;
      case 'updater.downloadAndInstall': {
        const emit = this.handlers.get('updater.progress');
        emit?.({ event: 'Started' });
        emit?.({ event: 'Progress', chunkLength: 100 });
        emit?.({ event: 'Finished' });
        return null;
      }
      case 'process.relaunch':
        return null;
      default:
        throw `unknown command ${command}`;
    }
  }
  listen(event: string, handler: (p: unknown) => void) {
    this.handlers.set(event, handler);
    return () => this.handlers.delete(event);
  }
}

let stopChecks: () => void = () => {};

/** The banner and the version line as the program mounts them, with its checks started. */
function mountUpdateUi() {
  const engine = createHostUpdateEngine();
  stopChecks = engine.start();
  render(
    <>
      <UpdateBanner engine={engine} />
      <VersionLine />
    </>,
  );
}

afterEach(() => {
  stopChecks();
  cleanup();
  delete window.__ORVO__;
});

describe('update UI on the host binding', () => {
  it('outside the installed program: no check, "web", and a request answers up to date', async () => {
    mountUpdateUi();
    await act(flush);
    expect(screen.getByTestId('version-line').textContent).toBe('ভার্সন web');
    fireEvent.click(screen.getByText('আপডেট খুঁজুন'));
    await act(flush);
    expect(screen.getByTestId('version-line').textContent).toBe(
      'ভার্সন web · আপনি সর্বশেষ ভার্সন ব্যবহার করছেন।',
    );
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });

  it('inside it: checks through the bridge, installs with progress events and relaunches', async () => {
    const bridge = new FakeBridge();
    bridge.checkResult = { version: '0.1.59', notes: null, pubDate: null };
    window.__ORVO__ = bridge;
    mountUpdateUi();
    await act(flush);
    expect(screen.getByTestId('version-line').textContent).toBe('ভার্সন 0.1.58');
    expect(screen.getByText('🎉 নতুন ভার্সন 0.1.59 এসেছে')).toBeTruthy();

    fireEvent.click(screen.getByText('এখনই আপডেট করুন'));
    await act(flush);
    expect(bridge.calls.filter((c) => c !== 'app.version')).toEqual([
      'updater.check',
      'updater.downloadAndInstall',
      'process.relaunch',
    ]);
    expect(screen.getByText('বসানো হচ্ছে, অ্যাপ আবার খুলবে…')).toBeTruthy();
    expect(bridge.handlers.has('updater.progress')).toBe(false);
  });
});
