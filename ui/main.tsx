import { StrictMode, Suspense, lazy } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import { loadWebFontAfterLoad } from './styles/fonts';
import { api } from './backend/client';
import { AppRoot } from './screens/AppRoot';
import { BootFrame } from './screens/BootFrame';
import { appUpdater, UpdateBanner } from './update';

loadWebFontAfterLoad();

// The signed-in screen and its pages load on their own, so the first screen (login, or the
// frame of a stored session) paints without waiting for them.
const MainScreen = lazy(() =>
  import('./screens/main/MainScreen').then((m) => ({ default: m.MainScreen })),
);

// Update checks belong to the program, not to a screen: once the page has loaded (nothing
// before the first paint that can wait), then every 6 hours.
const updater = appUpdater();
if (document.readyState === 'complete') updater.start();
else window.addEventListener('load', () => updater.start(), { once: true });

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot
        updateBanner={<UpdateBanner engine={updater} />}
        renderMain={({ signOut }) => (
          <Suspense fallback={<BootFrame testId="signed-in" />}>
            <MainScreen api={api} signOut={signOut} />
          </Suspense>
        )}
      />
    </StrictMode>,
  );
}
