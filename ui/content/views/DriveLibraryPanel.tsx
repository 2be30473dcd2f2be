// A brand's Drive library: whether Drive is linked, the brand's folder, and how many files of
// each kind were found there, with a rescan.
import { useEffect, useState } from 'react';
import type { Brand } from '../../backend/api';
import { Button } from '../../widgets';
import type { StudioApi } from '../studio/api';
import { linkStateText } from '../studio/panels';
import { actionError, bn, bnDateTime, isMissingOperation, num, rec } from '../studio/studio';
import { isRecord, str, type Rec } from '../values';
import { ASSET_KINDS } from '../vocab';
import { MessageLine, badMsg, okMsg, useAlive, type Msg } from './common';

export interface DriveLibraryPanelProps {
  api: StudioApi;
  brand: Brand;
  openIntegrations(card: string): void;
}

export const NO_FOLDER_TEXT =
  'ব্র্যান্ড এডিট করে "Google Drive ফোল্ডারের লিংক" দিন। ফোল্ডারের ভেতরে: লোগো, ক্যারেক্টার, সাউন্ড, মিম, মিউজিক, কণ্ঠ (আর দরকার হলে ফুটেজ, ছবি)।';

export function DriveLibraryPanel({ api, brand, openIntegrations }: DriveLibraryPanelProps) {
  const alive = useAlive();
  const brandId = str(brand.id);
  const [library, setLibrary] = useState<Rec | null>(null);
  const [busy, setBusy] = useState(false);
  const [msg, setMsg] = useState<Msg | null>(null);

  useEffect(() => {
    let current = true;
    api.driveLibrary(brandId, false).then(
      (reply) => {
        if (current && isRecord(reply)) setLibrary(reply);
      },
      (err: unknown) => {
        // A backend without the library says nothing on this silent read.
        if (current && !isMissingOperation(err)) setMsg(badMsg(actionError(err, '')));
      },
    );
    return () => {
      current = false;
    };
  }, [api, brandId]);

  const rescan = async (): Promise<void> => {
    setBusy(true);
    setMsg(null);
    try {
      const reply = await api.driveLibrary(brandId, true);
      if (!alive()) return;
      if (isRecord(reply)) setLibrary(reply);
      setMsg(okMsg(`${bn(num(rec(reply).total))}টা ফাইল পাওয়া গেছে ✓`));
    } catch (err) {
      if (alive()) setMsg(badMsg(actionError(err, 'সার্ভার আপডেট হলে Drive দেখা যাবে।')));
    } finally {
      if (alive()) setBusy(false);
    }
  };

  const drive = rec(library?.drive);
  const connected = drive.connected === true;
  const folder = str(library?.folder);
  const counts = rec(library?.counts);
  return (
    <section className="studio-section" data-testid="drive-panel">
      <div className="studio-section-head">
        <h3>ব্র্যান্ডের লাইব্রেরি (Google Drive)</h3>
        <span className="studio-muted">
          লোগো, উপস্থাপকের ছবি, সাউন্ড ইফেক্ট, মিম আর মিউজিক প্রতিটা ভিডিওতে মানুষের ছোঁয়া দেয়
          {str(brand.footage_source) !== '' && brand.footage_source !== 'ai' && '; ফুটেজও এখান থেকে'}
        </span>
      </div>
      <div className="studio-row">
        <span className="studio-row-label">Google Drive</span>
        <span>{linkStateText(drive)}</span>
        <Button variant="link" onClick={() => openIntegrations('drive')}>
          {connected ? 'ইন্টিগ্রেশনে দেখুন →' : 'ইন্টিগ্রেশনে যুক্ত করুন →'}
        </Button>
      </div>
      {library && folder === '' && <p className="studio-note">{NO_FOLDER_TEXT}</p>}
      <div className="studio-row">
        <span className="studio-row-label">লাইব্রেরি</span>
        <span data-testid="drive-counts">
          {ASSET_KINDS.map((k) => `${k.label} ${bn(num(counts[k.id]))}`).join(' · ')}
        </span>
        <Button
          variant="quiet"
          disabled={busy || !connected || folder === ''}
          title={library?.scanned_at ? `শেষ দেখা: ${bnDateTime(library.scanned_at)}` : undefined}
          onClick={() => void rescan()}
        >
          {busy ? 'দেখছি…' : 'আবার দেখো'}
        </Button>
      </div>
      <MessageLine msg={msg} />
    </section>
  );
}
