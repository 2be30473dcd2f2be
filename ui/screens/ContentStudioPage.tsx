// The content studio: the brand list on the left; on the right the waiting approvals, then
// the selected brand's editor and workspace (or the empty editor for a new brand).
import { useCallback, useEffect, useState } from 'react';
import type { Brand } from '../backend/api';
import { Button, EmptyState, PageHead, Panel } from '../widgets';
import type { OpenUrl, StudioApi } from '../content/studio/api';
import {
  NEW_BRAND,
  brandLine,
  failureText,
  nextSelection,
  type Selection,
} from '../content/studio/studio';
import { str } from '../content/values';
import { ApprovalsPanel } from '../content/views/ApprovalsPanel';
import { BrandEditor, SAVED_TEXT } from '../content/views/BrandEditor';
import { BrandWorkspace } from '../content/views/BrandWorkspace';

export interface ContentStudioPageProps {
  api: StudioApi;
  openUrl: OpenUrl;
  openIntegrations(card: string): void;
}

export const EMPTY_STUDIO_TEXT =
  'Orvo-কে বলুন, যেমন: "আমার একটা চ্যানেল আছে, নাম …, বিষয় …, ক্যারেক্টার …, এটা আয়ের চ্যানেল, ইউটিউব @…"। Orvo নিজেই সব সাজিয়ে রাখবে।';

export function ContentStudioPage({ api, openUrl, openIntegrations }: ContentStudioPageProps) {
  const [brands, setBrands] = useState<Brand[]>([]);
  const [selection, setSelection] = useState<Selection>(null);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  // A brand just created opens with its save note (its editor is a new one).
  const [justCreated, setJustCreated] = useState<string | null>(null);

  const load = useCallback(
    async (asked?: string | null) => {
      try {
        const list = await api.brands();
        setBrands(list);
        setSelection((current) => nextSelection(list, current, asked));
        setError('');
      } catch (err) {
        setError(failureText(err));
      } finally {
        setLoaded(true);
      }
    },
    [api],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const selected = brands.find((b) => b.id === selection);
  return (
    <div className="stack" data-testid="content-studio">
      <PageHead
        label="CONTENT STUDIO"
        title="কনটেন্ট স্টুডিও"
        text="ব্র্যান্ড, চ্যানেল আর ভিডিও পরিকল্পনা। নতুন কিছু যোগ বা বদলাতে Orvo-কে বললেই হবে।"
      />
      <Panel title="STUDIO" subtitle="ব্র্যান্ড ও আইডিয়া" icon="studio">
        <div className="studio-layout">
          <nav className="studio-brands" aria-label="ব্র্যান্ড">
            <div className="studio-brands-head">BRANDS · {brands.length}</div>
            {brands.map((b) => (
              <button
                key={str(b.id)}
                type="button"
                className={
                  b.id === selection ? 'studio-brand-entry selected' : 'studio-brand-entry'
                }
                aria-current={b.id === selection}
                onClick={() => setSelection(str(b.id))}
              >
                <b>{str(b.name)}</b>
                <span>{brandLine(b)}</span>
              </button>
            ))}
            <Button
              variant="quiet"
              icon="plus"
              className={selection === NEW_BRAND ? 'selected' : undefined}
              onClick={() => setSelection(NEW_BRAND)}
            >
              হাতে যোগ করুন
            </Button>
          </nav>
          <div className="studio-main">
            {error && <div className="form-error">{error}</div>}
            <ApprovalsPanel api={api} openUrl={openUrl} />
            {loaded && brands.length === 0 && selection !== NEW_BRAND && (
              <EmptyState icon="studio" title="এখনো কোনো ব্র্যান্ড নেই" text={EMPTY_STUDIO_TEXT} />
            )}
            {selection === NEW_BRAND && (
              <BrandEditor
                key="new"
                api={api}
                brand="new"
                onSaved={(id) => {
                  setJustCreated(id);
                  void load(id);
                }}
                onDeleted={() => void load()}
              />
            )}
            {selected && (
              <>
                <BrandEditor
                  key={str(selected.id)}
                  api={api}
                  brand={selected}
                  startOpen={justCreated === selected.id}
                  initialMessage={justCreated === selected.id ? SAVED_TEXT : undefined}
                  onSaved={(id) => void load(id)}
                  onDeleted={() => void load()}
                />
                <BrandWorkspace
                  key={`ws-${str(selected.id)}`}
                  api={api}
                  brand={selected}
                  openUrl={openUrl}
                  openIntegrations={openIntegrations}
                  onBrandChanged={() => void load()}
                />
              </>
            )}
          </div>
        </div>
      </Panel>
    </div>
  );
}
