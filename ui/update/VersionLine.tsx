// The settings page's version line: the running version and a button that asks the update state
// (on the application root) for a check, with the answer as a short status message.
import { useEffect, useState } from 'react';
import { appVersion } from '../host/version';
import { Button } from '../widgets/Button';
import { CHECK_UPDATE_EVENT, UP_TO_DATE_EVENT, UPDATE_FAILED_EVENT } from './engine';

export const VERSION_PREFIX = 'ভার্সন ';
export const VERSION_UNKNOWN = '…';
export const CHECK_BUTTON_TEXT = 'আপডেট খুঁজুন';
export const SEARCHING_TEXT = 'খোঁজা হচ্ছে…';
export const UP_TO_DATE_TEXT = 'আপনি সর্বশেষ ভার্সন ব্যবহার করছেন।';
export const CHECK_FAILED_TEXT = 'আপডেট খোঁজা যায়নি, ইন্টারনেট দেখুন।';

export interface VersionLineProps {
  /** The running version ("web" outside the installed program). */
  getVersion?: () => Promise<string>;
  events?: Pick<EventTarget, 'addEventListener' | 'removeEventListener' | 'dispatchEvent'>;
}

export function VersionLine({ getVersion = appVersion, events = window }: VersionLineProps) {
  const [version, setVersion] = useState<string | null>(null);
  const [message, setMessage] = useState('');

  useEffect(() => {
    let current = true;
    getVersion().then(
      (v) => {
        if (current) setVersion(v);
      },
      () => {
        // Without an answer the line keeps showing "…".
      },
    );
    return () => {
      current = false;
    };
  }, [getVersion]);

  useEffect(() => {
    const upToDate = () => setMessage(UP_TO_DATE_TEXT);
    const failed = () => setMessage(CHECK_FAILED_TEXT);
    events.addEventListener(UP_TO_DATE_EVENT, upToDate);
    events.addEventListener(UPDATE_FAILED_EVENT, failed);
    return () => {
      events.removeEventListener(UP_TO_DATE_EVENT, upToDate);
      events.removeEventListener(UPDATE_FAILED_EVENT, failed);
    };
  }, [events]);

  const check = () => {
    setMessage(SEARCHING_TEXT);
    events.dispatchEvent(new Event(CHECK_UPDATE_EVENT));
  };

  const text = VERSION_PREFIX + (version ?? VERSION_UNKNOWN) + (message ? ` · ${message}` : '');
  return (
    <div className="version-line">
      <span className="version-line-text" data-testid="version-line">
        {text}
      </span>
      <Button variant="ghost" onClick={check}>
        {CHECK_BUTTON_TEXT}
      </Button>
    </div>
  );
}
