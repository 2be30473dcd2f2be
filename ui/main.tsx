import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import { loadWebFontAfterLoad } from './styles/fonts';
import { api } from './backend/client';
import { AppRoot } from './screens/AppRoot';
import { MainScreen } from './screens/main/MainScreen';
import { appUpdater, UpdateBanner } from './update';

loadWebFontAfterLoad();

// Update checks belong to the program, not to a screen: once now, then every 6 hours.
const updater = appUpdater();
updater.start();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot
        updateBanner={<UpdateBanner engine={updater} />}
        renderMain={({ signOut }) => <MainScreen api={api} signOut={signOut} />}
      />
    </StrictMode>,
  );
}
