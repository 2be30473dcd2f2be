// The banner of an available update, on the application root so that it shows on every screen.
// It only shows the update state; the checks run on their own from the program's start.
import { Button } from '../widgets/Button';
import type { UpdateEngine } from './engine';
import { useUpdater } from './hooks/useUpdater';

export const bannerTitle = (version: string) => `🎉 নতুন ভার্সন ${version} এসেছে`;
export const INSTALL_NOW_TEXT = 'এখনই আপডেট করুন';
export const LATER_TEXT = 'পরে';
export const downloadingText = (percent: number) => `নামানো হচ্ছে… ${percent}%`;
export const INSTALLING_TEXT = 'বসানো হচ্ছে, অ্যাপ আবার খুলবে…';

export function UpdateBanner({ engine }: { engine?: UpdateEngine }) {
  const { state, engine: updater } = useUpdater(engine);
  if (!state.available) return null;
  return (
    <div className="update-banner" role="status" data-testid="update-banner">
      <span className="update-banner-title">{bannerTitle(state.available.version)}</span>
      {state.progress === null ? (
        <span className="update-banner-actions">
          <Button variant="primary" onClick={() => void updater.install()}>
            {INSTALL_NOW_TEXT}
          </Button>
          <Button variant="link" onClick={() => updater.later()}>
            {LATER_TEXT}
          </Button>
        </span>
      ) : (
        <span className="update-banner-progress">
          {state.progress < 100 ? downloadingText(state.progress) : INSTALLING_TEXT}
        </span>
      )}
      {state.error && <span className="update-banner-error">{state.error}</span>}
    </div>
  );
}
