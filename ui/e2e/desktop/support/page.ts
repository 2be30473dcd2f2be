// Page helpers over the DevTools protocol: reading texts and clicking like a user.
import type { Cdp } from '../harness';

/** Clicks the visible button with exactly this text through real mouse events. */
export async function clickButton(cdp: Cdp, text: string): Promise<void> {
  const rect = await cdp.eval<{ x: number; y: number } | null>(`(() => {
    const b = [...document.querySelectorAll('button')].find(
      (el) => el.textContent.trim() === ${JSON.stringify(text)} && el.offsetParent !== null,
    );
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  if (!rect) throw new Error(`no button "${text}" on the page`);
  const base = { x: rect.x, y: rect.y, button: 'left', clickCount: 1 };
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: rect.x, y: rect.y });
  await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...base });
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...base });
}

/** The text of the element matching `selector`, or null when there is none. */
export function textOf(cdp: Cdp, selector: string): Promise<string | null> {
  return cdp.eval<string | null>(
    `document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`,
  );
}

/** The font faces the engine drew the first element matching `selector` with. */
export async function platformFonts(cdp: Cdp, selector: string): Promise<string[]> {
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = (await cdp.send('DOM.getDocument', { depth: -1 })) as {
    root: { nodeId: number };
  };
  const { nodeId } = (await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })) as {
    nodeId: number;
  };
  if (!nodeId) throw new Error(`nothing matches ${selector}`);
  const { fonts } = (await cdp.send('CSS.getPlatformFontsForNode', { nodeId })) as {
    fonts: { familyName: string }[];
  };
  return fonts.map((f) => f.familyName);
}
