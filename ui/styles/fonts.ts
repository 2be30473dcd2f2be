// The Bangla face comes from the public font service. It is added only after the page has
// loaded, so an offline start never waits for it; until it arrives (or when it never does)
// the stylesheet's system fallbacks draw the text.
export const FONT_STYLESHEET =
  'https://fonts.googleapis.com/css2?family=Hind+Siliguri:wght@400;500;600&display=swap';

export function loadWebFont(doc: Document = document): void {
  if (doc.querySelector('link[data-webfont]')) return;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = FONT_STYLESHEET;
  link.dataset.webfont = 'hind-siliguri';
  doc.head.append(link);
}

export function loadWebFontAfterLoad(win: Window = window): void {
  if (win.document.readyState === 'complete') loadWebFont(win.document);
  else win.addEventListener('load', () => loadWebFont(win.document), { once: true });
}
