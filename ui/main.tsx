import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import { loadWebFontAfterLoad } from './styles/fonts';
import { AppRoot } from './screens/AppRoot';
import { UpdateBanner } from './update';

loadWebFontAfterLoad();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot updateBanner={<UpdateBanner />} />
    </StrictMode>,
  );
}
