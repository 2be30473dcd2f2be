import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { INSTALL_FAILED_TEXT } from './engine';
import { FakeUpdaterHost, flush, makeEngine, release } from './testHost';
import { INSTALLING_TEXT, INSTALL_NOW_TEXT, LATER_TEXT, UpdateBanner } from './UpdateBanner';
import { CHECK_BUTTON_TEXT, SEARCHING_TEXT, UP_TO_DATE_TEXT, VersionLine } from './VersionLine';

afterEach(cleanup);

/** The application root's banner and the settings page's version line on one window. */
async function renderApp(version = '0.1.58') {
  const host = new FakeUpdaterHost();
  const events = new EventTarget();
  const engine = makeEngine(host, events);
  engine.start();
  const getVersion = () => Promise.resolve(version);
  render(
    <>
      <UpdateBanner engine={engine} />
      <VersionLine getVersion={getVersion} events={events} />
    </>,
  );
  await act(flush);
  return { host, engine, events };
}

const answer = async (host: FakeUpdaterHost, result: Parameters<FakeUpdaterHost['answer']>[0]) => {
  await act(async () => {
    host.answer(result);
    await flush();
  });
};

const versionLine = () => screen.getByTestId('version-line').textContent;

describe('update banner and version line', () => {
  it('a manifest equal to the running version shows no banner; a requested check says so', async () => {
    const { host } = await renderApp();
    await answer(host, null);
    expect(screen.queryByTestId('update-banner')).toBeNull();
    expect(versionLine()).toBe('ভার্সন 0.1.58');

    fireEvent.click(screen.getByText(CHECK_BUTTON_TEXT));
    expect(versionLine()).toBe(`ভার্সন 0.1.58 · ${SEARCHING_TEXT}`);
    await answer(host, null);
    expect(versionLine()).toBe(`ভার্সন 0.1.58 · ${UP_TO_DATE_TEXT}`);
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });

  it('a failed requested check is reported on the version line only', async () => {
    const { host } = await renderApp();
    await answer(host, null);
    fireEvent.click(screen.getByText(CHECK_BUTTON_TEXT));
    await answer(host, new Error('offline'));
    expect(versionLine()).toBe('ভার্সন 0.1.58 · আপডেট খোঁজা যায়নি, ইন্টারনেট দেখুন।');
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });

  it('"later" then a manual check brings the banner back, the message staying on searching', async () => {
    const { host } = await renderApp();
    await answer(host, release('0.1.60'));
    expect(screen.getByTestId('update-banner').textContent).toContain('🎉 নতুন ভার্সন 0.1.60 এসেছে');

    fireEvent.click(screen.getByText(LATER_TEXT));
    expect(screen.queryByTestId('update-banner')).toBeNull();

    fireEvent.click(screen.getByText(CHECK_BUTTON_TEXT));
    await answer(host, release('0.1.60'));
    expect(screen.getByTestId('update-banner')).toBeTruthy();
    expect(versionLine()).toBe(`ভার্সন 0.1.58 · ${SEARCHING_TEXT}`);
  });

  it('shows download progress, then the installing text at Finished', async () => {
    const { host } = await renderApp();
    await answer(host, release());
    fireEvent.click(screen.getByText(INSTALL_NOW_TEXT));
    const banner = () => screen.getByTestId('update-banner').textContent ?? '';
    expect(banner()).toContain('নামানো হচ্ছে… 0%');
    expect(screen.queryByText(INSTALL_NOW_TEXT)).toBeNull();
    expect(screen.queryByText(LATER_TEXT)).toBeNull();

    const { progress } = host.lastInstall;
    act(() => progress({ event: 'Started', contentLength: 10 * 1024 * 1024 }));
    act(() => progress({ event: 'Progress', chunkLength: 10 * 1024 * 1024 - 1 }));
    expect(banner()).toContain('নামানো হচ্ছে… 99%');
    act(() => progress({ event: 'Progress', chunkLength: 1 }));
    expect(banner()).toContain('নামানো হচ্ছে… 99%');
    act(() => progress({ event: 'Finished' }));
    expect(banner()).toContain(INSTALLING_TEXT);
    expect(banner()).not.toContain('%');
    await act(async () => {
      host.lastInstall.done.resolve();
      await flush();
    });
    expect(host.relaunches).toBe(1);
  });

  it('a failed install shows the failure text and the install button again', async () => {
    const { host } = await renderApp();
    await answer(host, release());
    fireEvent.click(screen.getByText(INSTALL_NOW_TEXT));
    await act(async () => {
      host.lastInstall.done.reject('installer signature does not verify');
      await flush();
    });
    expect(screen.getByText(INSTALL_FAILED_TEXT)).toBeTruthy();
    expect(screen.getByText(INSTALL_NOW_TEXT)).toBeTruthy();
    expect(host.relaunches).toBe(0);

    fireEvent.click(screen.getByText(INSTALL_NOW_TEXT));
    expect(screen.queryByText(INSTALL_FAILED_TEXT)).toBeNull();
  });
});

describe('version line', () => {
  it('shows "…" until the version is known, and "web" outside the installed program', async () => {
    let resolve: (v: string) => void = () => {};
    const getVersion = () => new Promise<string>((r) => (resolve = r));
    render(<VersionLine getVersion={getVersion} events={new EventTarget()} />);
    expect(versionLine()).toBe('ভার্সন …');
    await act(async () => resolve('web'));
    expect(versionLine()).toBe('ভার্সন web');
  });

  it('asks the root for a check with ov:check-update', () => {
    const events = new EventTarget();
    let asked = 0;
    events.addEventListener('ov:check-update', () => asked++);
    render(<VersionLine getVersion={() => Promise.resolve('0.1.58')} events={events} />);
    fireEvent.click(screen.getByText(CHECK_BUTTON_TEXT));
    expect(asked).toBe(1);
  });
});
