import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import { loadWebFontAfterLoad } from './styles/fonts';
import { AppRoot } from './screens/AppRoot';

loadWebFontAfterLoad();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
