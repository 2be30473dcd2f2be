// Where each provider's developer console is. These are configuration: a deployment that
// points its owners elsewhere (a regional console, a reseller) changes only this table.
export const CONSOLE_URLS = {
  gemini: 'https://aistudio.google.com/apikey',
  anthropic: 'https://console.anthropic.com/settings/keys',
  openai: 'https://platform.openai.com/api-keys',
  elevenlabs: 'https://elevenlabs.io/app/settings/api-keys',
  cartesia: 'https://play.cartesia.ai/keys',
  meta: 'https://developers.facebook.com/apps',
  google_oauth: 'https://console.cloud.google.com/apis/credentials',
  tiktok: 'https://developers.tiktok.com/apps',
  higgsfield: 'https://cloud.higgsfield.ai',
} as const;
