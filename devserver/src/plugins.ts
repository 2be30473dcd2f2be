// Feature modules loaded by the stand-in, in order. Each adds functions, tables, raw routes,
// WebSocket endpoints or test routes through the extension points of ./plugin.
import { businessPlugin } from './business/index';
import { chatPlugin } from './chat/index';
import { contentPlugin } from './content/index';
import { integrationsPlugin } from './integrations/index';
import { livePlugin } from './live/index';
import { phonePlugin } from './phone/index';
import type { PluginFactory } from './plugin';
import { setupPlugin } from './setup/index';

export const plugins: PluginFactory[] = [
  livePlugin,
  chatPlugin,
  contentPlugin,
  phonePlugin,
  setupPlugin,
  businessPlugin,
  integrationsPlugin,
];
