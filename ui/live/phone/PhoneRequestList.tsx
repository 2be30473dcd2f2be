// The devices page's list of recent phone requests: read at once and every 8 s; read failures
// leave the list as it was.
import { useEffect, useState } from 'react';
import type { PcTask } from '../../backend/api';
import { valueText } from '../../pc/args';
import { Panel } from '../../widgets';
import './phone.css';

export const LIST_TITLE = 'PHONE LINK';
export const LIST_SUBTITLE = 'মোবাইল থেকে কাজ';
export const LIST_EMPTY = 'মোবাইলের 💻 বোতাম বা "পিসিতে …" বলে কাজ পাঠালে এখানে দেখাবে।';
export const LIST_SIZE = 15;
export const LIST_REFRESH_MS = 8000;

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  queued: 'অপেক্ষায়',
  running: 'চলছে',
  confirm: 'আপনার অনুমতি চাইছে',
  done: 'শেষ',
  failed: 'হয়নি',
  cancelled: 'বাতিল',
};

/** The dot's colour: neon for done, rose for failed, amber for everything else. */
export function dotTone(status: unknown): 'neon' | 'rose' | 'amber' {
  if (status === 'done') return 'neon';
  return status === 'failed' ? 'rose' : 'amber';
}

export interface PhoneRequestListProps {
  api: { pcTasks(limit: number): Promise<PcTask[]> };
  refreshMs?: number;
}

export function PhoneRequestList({ api, refreshMs = LIST_REFRESH_MS }: PhoneRequestListProps) {
  const [rows, setRows] = useState<PcTask[]>([]);
  useEffect(() => {
    let live = true;
    const read = (): void => {
      api.pcTasks(LIST_SIZE).then(
        (list) => {
          if (live && Array.isArray(list)) setRows(list);
        },
        () => undefined,
      );
    };
    read();
    const timer = setInterval(read, refreshMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [api, refreshMs]);

  return (
    <Panel title={LIST_TITLE} subtitle={LIST_SUBTITLE} icon="phone" tone="cyan">
      {rows.length === 0 ? (
        <p className="phone-empty">{LIST_EMPTY}</p>
      ) : (
        <ul className="phone-list">
          {rows.map((r, i) => {
            const status = valueText(r?.status);
            const result = valueText(r?.result);
            return (
              <li key={valueText(r?.id) || i} className="phone-row">
                <span className={`phone-dot tone-${dotTone(status)}`} aria-hidden="true" />
                <span className="phone-text">
                  {valueText(r?.text)}
                  {result !== '' && <span className="phone-result"> — {result}</span>}
                </span>
                <span className="phone-status">{STATUS_LABELS[status] ?? status}</span>
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}
