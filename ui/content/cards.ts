// Which integrations card a key name belongs to. A needs-setup answer or a setup checklist item
// names what is missing, either as a short setup key ("meta") or as the server's variable names
// ("META_APP_ID"); both lead the owner to the one card where that key is entered.

/** Key name → integrations card id. */
export const KEY_CARDS: Readonly<Record<string, string>> = Object.freeze({
  gemini: 'gemini',
  meta: 'meta',
  google: 'google_oauth',
  tiktok: 'tiktok',
  voiceover: 'elevenlabs',
  drive: 'drive',
  GEMINI_API_KEY: 'gemini',
  ANTHROPIC_API_KEY: 'anthropic',
  OPENAI_API_KEY: 'openai',
  ELEVENLABS_API_KEY: 'elevenlabs',
  CARTESIA_API_KEY: 'cartesia',
  META_APP_ID: 'meta',
  META_APP_SECRET: 'meta',
  GOOGLE_CLIENT_ID: 'google_oauth',
  GOOGLE_CLIENT_SECRET: 'google_oauth',
  TIKTOK_CLIENT_KEY: 'tiktok',
  TIKTOK_CLIENT_SECRET: 'tiktok',
  HIGGSFIELD_API_KEY: 'higgsfield',
});

/**
 * The card for one key name or a list of them: the first name that has a card decides.
 * Anything else (no card, not text, an empty list) gives null.
 */
export function cardForKey(key: unknown): string | null {
  const names = Array.isArray(key) ? key : [key];
  for (const name of names) {
    // Own properties only: "constructor" or "__proto__" must not find anything.
    if (typeof name === 'string' && Object.hasOwn(KEY_CARDS, name)) return KEY_CARDS[name];
  }
  return null;
}
